// libFuzzer target: bytes from a client, as matrixsim handles them. Whatever arrives, the
// simulator must not crash, must tell a change exactly when its state file would change,
// and every wall it accepts must survive its own state file.
// The stand-in's layout parser reads the simulator's answers on the way.
#include "networkwall.h"
#include "relaydeskwire.h"
#include "wallstate.h"

#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

using namespace relaydesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(4 * kMaxMessageBytes))
        return 0;
    static const WallState fresh(12, 3, 4);
    WallState wall = fresh;
    MessageReader reader;
    reader.append(reinterpret_cast<const char*>(data), int(size));
    QJsonObject message;
    while (reader.next(&message) == MessageReader::Result::Message) {
        checkHello(message);
        const QJsonObject before = wall.toJson();
        bool changed = false;
        wall.apply(message, &changed);
        if (changed != (wall.toJson() != before))
            std::abort(); // a change the state file would miss, or a write for nothing

        WallState reloaded(1, 1, 1);
        if (!reloaded.fromJson(wall.toJson()).isEmpty() || reloaded.toJson() != wall.toJson())
            std::abort(); // a state the simulator could not load back

        RelaydeskLayoutReport report;
        if (!layoutFromMessage(wall.layoutMessage(), &report) || report.entryCount != wall.screenCount())
            std::abort(); // an answer the SDK would refuse
        layoutFromMessage(message, &report); // the SDK's parser on arbitrary input
    }
    return 0;
}
