// A client's burst as matrixsim meets it: n small requests in one buffer, cut into
// messages by the wire's MessageReader, beside a reader that erases each message from the
// front of its buffer once taken. The cost per message should stay flat as n grows for
// MessageReader; for the front-erasing reader it grows with n (every erase moves the rest).
//   relaydesk_wire_bench [largest burst]      (default 160000 messages)

#include "relaydeskwire.h"

#include "benchtiming.h"

#include <QJsonDocument>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace relaydesk;

namespace {

double millisecondsOf(const std::function<int()>& work, int* messages)
{
    return bench::timed([&] { *messages = work(); });
}

int readWithMessageReader(const QByteArray& burst)
{
    MessageReader reader;
    reader.append(burst.constData(), burst.size());
    QJsonObject message;
    int count = 0;
    while (reader.next(&message) == MessageReader::Result::Message)
        ++count;
    return count;
}

// The same framing and parsing, with the taken message erased from the buffer's front.
int readErasingFromFront(const QByteArray& burst)
{
    QByteArray buffer = burst;
    int count = 0;
    while (buffer.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(buffer.constData());
        if (quint32(buffer.size()) < 4 + length)
            break;
        const QJsonDocument document = QJsonDocument::fromJson(buffer.mid(4, int(length)));
        buffer.remove(0, int(4 + length));
        count += document.isObject() ? 1 : 0;
    }
    return count;
}

} // namespace

int main(int argc, char* argv[])
{
    const int largest = argc > 1 ? std::atoi(argv[1]) : 160000;
    const QByteArray request = encodeMessage(QJsonObject{{QStringLiteral("op"), QStringLiteral("requestLayout")}});
    std::printf("%10s %10s | %16s %12s | %16s %12s\n", "messages", "KiB", "MessageReader ms", "us/message",
                "erase-front ms", "us/message");
    for (int n = 10000; n <= largest; n *= 4) {
        const QByteArray burst = request.repeated(n);
        int ours = 0;
        int theirs = 0;
        const double oursMs = millisecondsOf([&] { return readWithMessageReader(burst); }, &ours);
        const double theirsMs = millisecondsOf([&] { return readErasingFromFront(burst); }, &theirs);
        if (ours != n || theirs != n) {
            std::fprintf(stderr, "relaydesk_wire_bench: read %d and %d of %d messages\n", ours, theirs, n);
            return 1;
        }
        std::printf("%10d %10d | %16.1f %12.2f | %16.1f %12.2f\n", n, burst.size() / 1024, oursMs,
                    oursMs * 1000.0 / n, theirsMs, theirsMs * 1000.0 / n);
    }
    return 0;
}
