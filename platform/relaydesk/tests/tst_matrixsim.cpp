// matrixsim over its wire: answers, logs, keeps its wall across restarts, refuses bad
// operations, drops clients that break the protocol or hog it while serving the others,
// and its command line.
#include "matrixsimprocess.h"
#include "relaydeskwire.h"

#include <QJsonArray>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace relaydesk;
using relaydesk_testing::MatrixSimProcess;
using relaydesk_testing::freeLoopbackPort;

namespace {

// A client on the wire, speaking through a plain socket.
class WireClient
{
public:
    // Succeeds only when the first message read back is a hello. With greet false the client sends
    // nothing itself, yet the tests still expect the server's hello, so the test's next bytes are
    // the client's first message.
    bool connectTo(quint16 port, bool greet = true)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        if (!m_socket.waitForConnected(3000))
            return false;
        if (greet)
            send(helloMessage(QStringLiteral("test")));
        return nextMessage().value(QStringLiteral("op")).toString() == QLatin1String("hello");
    }
    void send(const QJsonObject& message) { sendRaw(encodeMessage(message)); }
    void sendRaw(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // The next message from the server; empty on time-out or close.
    QJsonObject nextMessage(int timeoutMs = 3000)
    {
        QJsonObject message;
        for (;;) {
            // The reader may still hold a whole message from an earlier read, so it is asked
            // before waiting. Waiting first would stall for the full time-out on a second message
            // that came in the same chunk.
            if (m_reader.next(&message) == MessageReader::Result::Message)
                return message;
            if (!m_socket.waitForReadyRead(timeoutMs))
                return QJsonObject();
            const QByteArray bytes = m_socket.readAll();
            m_reader.append(bytes.constData(), bytes.size());
        }
    }
    QJsonObject layout()
    {
        // Operations that succeed get no answer, so the next message is normally this layout.
        // Tests use the round trip as proof that everything sent before it has been applied; a
        // refused operation's answer would arrive here instead.
        send(QJsonObject{{QStringLiteral("op"), QStringLiteral("requestLayout")}});
        return nextMessage();
    }
    bool waitForDisconnected(int timeoutMs = 3000)
    {
        // QAbstractSocket's waitForDisconnected returns false at once on a socket that is already
        // unconnected, so a server that has already closed the connection is checked for first.
        return m_socket.state() == QAbstractSocket::UnconnectedState
               || m_socket.waitForDisconnected(timeoutMs);
    }

private:
    QTcpSocket m_socket;
    MessageReader m_reader;
};

QJsonObject op(const char* name, const QJsonObject& members = {})
{
    // The op name is inserted last, so it replaces any "op" among the members.
    QJsonObject message = members;
    message.insert(QStringLiteral("op"), QLatin1String(name));
    return message;
}

QByteArray frame(quint32 length, const QByteArray& body)
{
    QByteArray bytes(4, '\0');
    // The length is given apart from the body, so tests can announce more bytes than follow:
    // frame(100, twelve bytes) leaves the server waiting for 88 more.
    qToBigEndian(length, bytes.data());
    return bytes + body;
}

// A client that writes the same frames over and over from its own thread and never reads
// a byte, until it is stopped or the server cuts it off.
class Flooder
{
public:
    ~Flooder() { stop(); }

    bool start(quint16 port, const QByteArray& frames)
    {
        // A blocking socket on its own thread keeps the flood going while the main thread runs its
        // client. Once the server stops reading, it is this send that blocks, not the test.
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed socket() leaves m_fd negative, and a failed connect leaves it open; in both
        // cases stop() from the destructor tidies up.
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
            return false;
        // frames is captured by value, so the caller's array may go away while the thread is still
        // sending it.
        m_thread = std::thread([this, frames] {
            const QByteArray hello = encodeMessage(helloMessage(QStringLiteral("flooder")));
            if (!sendAll(hello))
                return;
            while (!m_stopping && sendAll(frames)) {
            }
            // A failed send with no stop asked for means the server closed the connection, and
            // that is what wasCutOff() reports. A stop during the flood also makes the send fail,
            // but leaves the flag false.
            m_cutOff = !m_stopping;
        });
        return true;
    }
    void stop()
    {
        m_stopping = true;
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR); // wakes a blocked send
        // Joining before close keeps the thread from sending on a descriptor number the process
        // may already have reused.
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool wasCutOff() const { return m_cutOff; }

private:
    bool sendAll(const QByteArray& bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            // MSG_NOSIGNAL turns a write to a connection the server has closed into an error
            // return, instead of a SIGPIPE that would end the whole test process. Partial sends
            // carry on from where they stopped.
            const ssize_t sent = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            done += sent;
        }
        return true;
    }

    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_cutOff{false};
};

// Peak resident memory of a process, in KiB (0 when unknown).
qint64 peakMemoryKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Processor time a process has used so far, in seconds (-1 when unknown).
double processorSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // After the name in parentheses: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    if (fields.size() < 13)
        return -1;
    // Both are counted in clock ticks, so 250 ticks at 100 ticks per second give 2.5 s.
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// A state file of the largest wall: 64 screens as 8 x 8, each with 108 named channels.
bool writeFullWall(const QString& fileName)
{
    QJsonArray channels;
    // Positions run from 1 to 108 while each screen is split into 36, so most channels sit beyond
    // the windows. Device ids are zero-padded to six digits, as in DEV-000007.
    for (int i = 1; i <= 108; ++i)
        channels.append(QJsonObject{{"name", QStringLiteral("Channel %1 at the north gate").arg(i)},
                                    {"deviceId", QStringLiteral("DEV-%1").arg(i, 6, 10, QLatin1Char('0'))},
                                    {"channel", i}, {"position", i}, {"stream", 1}, {"invoker", "alarmclient"}});
    QJsonArray screens;
    QJsonArray order;
    for (int i = 0; i < 64; ++i) {
        // The same channels array goes into every screen, giving 64 x 108 channel entries in the
        // file.
        screens.append(QJsonObject{{"screen", i}, {"split", 36}, {"channels", channels}});
        order.append(i);
    }
    const QJsonObject wall{{"screenCount", 64}, {"rows", 8}, {"columns", 8}, {"order", order},
                           {"arrangeMode", false}, {"enabled", true}, {"batchMode", false},
                           {"identify", false}, {"screens", screens}};
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(wall).toJson()) > 0;
}

QList<int> screensOf(const QJsonObject& layout, const char* key)
{
    QList<int> values;
    // A screen without the key, or with a non-numeric value, counts as 0.
    for (const QJsonValue& screen : layout.value(QStringLiteral("screens")).toArray())
        values << screen.toObject().value(QLatin1String(key)).toInt();
    return values;
}

} // namespace

class TestMatrixSim : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void reportsItsWall();
    void appliesAndLogsOperations();
    void keepsWallAcrossRestarts();
    void stopSignalWritesTheLastChange_data();
    void stopSignalWritesTheLastChange();
    void dumpsStateOnRequest();
    void dumpsTheLargestWall();
    void dropsBadClientAndServesOthers_data();
    void dropsBadClientAndServesOthers();
    void refusesBadOperationAndKeepsClient_data();
    void refusesBadOperationAndKeepsClient();
    void floodingClientDoesNotStarveOthers_data();
    void floodingClientDoesNotStarveOthers();
    void clientStoppedMidMessageIsDropped();
    void clientLeavingInArrangeModeIsLogged_data();
    void clientLeavingInArrangeModeIsLogged();
    void idleClientsDoNotLockOthersOut_data();
    void idleClientsDoNotLockOthersOut();
    void refusesBadStateFile();
    void commandLine_data();
    void commandLine();

private:
    QTemporaryDir m_dir;
    QString stateFile() const { return m_dir.filePath(QStringLiteral("wall.json")); }
};

void TestMatrixSim::init()
{
    // QtTest runs init before every test function and every data row. Each test therefore starts
    // the simulator without a file, on the default wall the other tests assume: 12 screens split
    // into 4.
    QFile::remove(stateFile());
}

void TestMatrixSim::reportsItsWall()
{
    MatrixSimProcess sim(stateFile());
    QVERIFY(sim.start(freeLoopbackPort(), {QStringLiteral("--screens"), QStringLiteral("6")}));
    WireClient client;
    QVERIFY(client.connectTo(sim.port()));
    const QJsonObject layout = client.layout();
    QCOMPARE(layout.value(QStringLiteral("op")).toString(), QStringLiteral("layout"));
    QCOMPARE(layout.value(QStringLiteral("screenTotal")).toInt(), 6);
    // Six screens stand as 2 x 3, the squarest grid, and each starts at split 4.
    QCOMPARE(layout.value(QStringLiteral("rows")).toInt(), 2);
    QCOMPARE(layout.value(QStringLiteral("columns")).toInt(), 3);
    QCOMPARE(layout.value(QStringLiteral("arrangeMode")).toBool(), false);
    QCOMPARE(screensOf(layout, "screen"), (QList<int>{0, 1, 2, 3, 4, 5}));
    QCOMPARE(screensOf(layout, "split"), (QList<int>{4, 4, 4, 4, 4, 4}));
}

void TestMatrixSim::appliesAndLogsOperations()
{
    MatrixSimProcess sim(stateFile());
    QVERIFY(sim.start(freeLoopbackPort()));
    WireClient client;
    QVERIFY(client.connectTo(sim.port()));
    client.send(op("splitScreen", {{"screen", 2}, {"split", 9}}));
    client.send(op("setWallSize", {{"rows", 2}, {"columns", 6}})); // every screen back to 4
    client.send(op("splitScreen", {{"screen", 5}, {"split", 16}}));
    client.send(op("setScreenOrder", {{"order", QJsonArray{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}}}));
    client.send(op("setArrangeMode", {{"on", true}}));
    const QJsonObject layout = client.layout();
    QCOMPARE(layout.value(QStringLiteral("rows")).toInt(), 2);
    QCOMPARE(layout.value(QStringLiteral("columns")).toInt(), 6);
    QCOMPARE(layout.value(QStringLiteral("arrangeMode")).toBool(), true);
    QCOMPARE(screensOf(layout, "screen"), (QList<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    // Position 6 of the reversed order holds screen 5, so its split of 16 shows there; setWallSize
    // had already undone screen 2's earlier split of 9.
    QCOMPARE(screensOf(layout, "split"), (QList<int>{4, 4, 4, 4, 4, 4, 16, 4, 4, 4, 4, 4}));
    client.send(op("setScreenOrder", {{"order", QJsonArray{3, 1}}})); // the rest follow in order
    // The listed screens come first and the others follow in ascending index, so {3, 1} gives 3,
    // 1, 0, 2, 4 and so on.
    QCOMPARE(screensOf(client.layout(), "screen"), (QList<int>{3, 1, 0, 2, 4, 5, 6, 7, 8, 9, 10, 11}));
    QVERIFY(sim.waitForOutput(QStringLiteral("splitScreen screen=2 split=9")));
    // Logged members come in key order, so columns precedes rows although rows was sent first.
    QVERIFY(sim.output().contains(QLatin1String("setWallSize columns=6 rows=2")));
    QVERIFY(sim.output().contains(QLatin1String("setArrangeMode on=true")));
}

void TestMatrixSim::keepsWallAcrossRestarts()
{
    // One port serves both runs, so the second simulator is reached at the same port as the first.
    const quint16 port = freeLoopbackPort();
    {
        MatrixSimProcess sim(stateFile());
        QVERIFY(sim.start(port));
        WireClient client;
        QVERIFY(client.connectTo(port));
        client.send(op("setWallSize", {{"rows", 1}, {"columns", 12}}));
        client.send(op("splitScreen", {{"screen", 0}, {"split", 36}}));
        // A non-ASCII name checks that the text comes through the wire and the file unchanged.
        client.send(op("setScreenChannels",
                       {{"screen", 0},
                        {"channels", QJsonArray{QJsonObject{{"name", QStringLiteral("大门")},
                                                            {"deviceId", "DEV-1"},
                                                            {"channel", 3},
                                                            {"position", 1},
                                                            {"stream", 1},
                                                            {"invoker", "alarmclient"}}}}}));
        QVERIFY(!client.layout().isEmpty()); // all of the above has been applied
        // Written in the background, soon after the change.
        QTRY_COMPARE_WITH_TIMEOUT(sim.state().value(QStringLiteral("screens")).toArray().first().toObject()
                                      .value(QStringLiteral("channels")).toArray().size(), 1, 5000);
        sim.kill(); // no chance to save on the way out: the file must already be there
    }
    MatrixSimProcess again(stateFile());
    QVERIFY(again.start(port, {QStringLiteral("--screens"), QStringLiteral("4")})); // the file wins
    WireClient client;
    QVERIFY(client.connectTo(port));
    const QJsonObject layout = client.layout();
    // The restarted wall is the 1 x 12 one from the file, not the 4 screens asked for.
    QCOMPARE(layout.value(QStringLiteral("screenTotal")).toInt(), 12);
    QCOMPARE(layout.value(QStringLiteral("rows")).toInt(), 1);
    QCOMPARE(layout.value(QStringLiteral("columns")).toInt(), 12);
    QCOMPARE(screensOf(layout, "split").first(), 36);
    // Here screensOf reads the layout's channel count, not the channels themselves; the name and
    // channel number are checked in the file.
    QCOMPARE(screensOf(layout, "channels").first(), 1);
    const QJsonObject channel = again.state().value(QStringLiteral("screens")).toArray().first()
                                    .toObject().value(QStringLiteral("channels")).toArray().first().toObject();
    QCOMPARE(channel.value(QStringLiteral("name")).toString(), QStringLiteral("大门"));
    QCOMPARE(channel.value(QStringLiteral("channel")).toInt(), 3);
}

void TestMatrixSim::stopSignalWritesTheLastChange_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestMatrixSim::stopSignalWritesTheLastChange()
{
    QFETCH(int, signalNumber);
    MatrixSimProcess sim(stateFile());
    QVERIFY(sim.start(freeLoopbackPort()));
    WireClient client;
    QVERIFY(client.connectTo(sim.port()));
    client.send(op("splitScreen", {{"screen", 5}, {"split", 25}}));
    QVERIFY(!client.layout().isEmpty()); // applied; its write may still be on the way
    // Exit code 0 for either signal means a normal shutdown. The file read afterwards must already
    // hold the split sent just before.
    QCOMPARE(sim.exitCodeAfter(signalNumber), 0);
    QCOMPARE(sim.state().value(QStringLiteral("screens")).toArray().at(5).toObject()
                 .value(QStringLiteral("split")).toInt(), 25);
}

void TestMatrixSim::dumpsStateOnRequest()
{
    MatrixSimProcess sim(stateFile());
    QVERIFY(sim.start(freeLoopbackPort()));
    WireClient client;
    QVERIFY(client.connectTo(sim.port()));
    client.send(op("identifyScreens", {{"on", true}}));
    QVERIFY(!client.layout().isEmpty());

    QProcess dump;
    // --dump runs matrixsim as a client of the running one and prints the wall on stdout. That
    // output must match the state file exactly.
    dump.start(QStringLiteral(MATRIXSIM_BINARY), {QStringLiteral("--dump"), QStringLiteral("--port"), QString::number(sim.port())});
    QVERIFY(dump.waitForFinished(10000));
    QCOMPARE(dump.exitCode(), 0);
    const QJsonObject state = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    QCOMPARE(state.value(QStringLiteral("identify")).toBool(), true);
    QCOMPARE(state, sim.state());
}

void TestMatrixSim::dumpsTheLargestWall()
{
    // The wall comes from a file written beforehand, so the dump must carry all 64 screens of 108
    // channels each across the wire.
    QVERIFY(writeFullWall(stateFile()));
    MatrixSimProcess sim(stateFile());
    QVERIFY(sim.start(freeLoopbackPort()));
    QProcess dump;
    dump.start(QStringLiteral(MATRIXSIM_BINARY), {QStringLiteral("--dump"), QStringLiteral("--port"), QString::number(sim.port())});
    QVERIFY(dump.waitForFinished(10000));
    QVERIFY2(dump.exitCode() == 0, dump.readAllStandardError().constData());
    const QJsonObject state = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    QCOMPARE(state.value(QStringLiteral("screens")).toArray().size(), 64);
    QCOMPARE(state, sim.state());
}

void TestMatrixSim::dropsBadClientAndServesOthers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("greet");
    QTest::addColumn<QString>("reason");

    auto message = [](const QJsonObject& o) { return encodeMessage(o); };
    // An HTTP request has no frame header, so its first four bytes stand as a length, and the drop
    // reason must name the length.
    QTest::newRow("http request") << QByteArray("GET / HTTP/1.1\r\n\r\n") << false << "length";
    QTest::newRow("zero length") << frame(0, QByteArray()) << true << "length 0";
    // The announced length is one past kMaxMessageBytes while only 1000 bytes follow, so the drop
    // must come from the header alone.
    QTest::newRow("oversized") << frame(kMaxMessageBytes + 1, QByteArray(1000, ' ')) << true << "out of range";
    QTest::newRow("bad json") << frame(5, "{op:1") << true << "bad JSON";
    QTest::newRow("not an object") << frame(3, "[1]") << true << "not a JSON object";
    QTest::newRow("no op") << message({{"screen", 1}}) << true << "without \"op\"";
    // The last two rows do not greet first, because their message is itself the first one the
    // server reads.
    QTest::newRow("no hello") << message(op("requestLayout")) << false << "must be \"hello\"";
    QTest::newRow("other protocol") << message(op("hello", {{"protocol", 2}})) << false << "protocol 2";
}

void TestMatrixSim::dropsBadClientAndServesOthers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, greet);
    QFETCH(QString, reason);

    MatrixSimProcess sim(stateFile());
    QVERIFY(sim.start(freeLoopbackPort()));
    WireClient good;
    QVERIFY(good.connectTo(sim.port()));
    const QJsonObject before = good.layout();

    WireClient bad;
    QVERIFY(bad.connectTo(sim.port(), greet));
    bad.sendRaw(bytes);
    QVERIFY(bad.waitForDisconnected());
    // The good client connected first and is client#1, so the bad one is logged as client#2.
    // section keeps only the rest of that log line.
    QVERIFY2(sim.waitForOutput(QStringLiteral("client#2 dropped:")), qPrintable(sim.output()));
    const QString line = sim.output().section(QStringLiteral("client#2 dropped:"), 1).section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(line.contains(reason), qPrintable(line));

    QVERIFY(sim.isRunning());
    // Matching the layout taken before proves the bad bytes changed nothing and that the first
    // client still gets answers.
    QCOMPARE(good.layout(), before); // still served, wall untouched
    WireClient newcomer;
    // A new connection still succeeds, so the drop left the listener working.
    QVERIFY(newcomer.connectTo(sim.port()));
}

void TestMatrixSim::refusesBadOperationAndKeepsClient_data()
{
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<QString>("reason");

    QJsonArray tooManyChannels;
    // This is one past the 108-channel limit. The empty objects show that the count is refused
    // before any channel's content is looked at.
    for (int i = 0; i < 109; ++i)
        tooManyChannels.append(QJsonObject());
    const QJsonObject channel{{"name", "gate"}, {"deviceId", "DEV-1"}, {"channel", -4},
                              {"position", 1}, {"stream", 1}, {"invoker", "alarmclient"}};
    QTest::newRow("unknown op") << op("formatDisk") << "unknown operation";
    QTest::newRow("split 7") << op("splitScreen", {{"screen", 0}, {"split", 7}}) << "split 7";
    // On the default wall screens run from 0 to 11, so 12 and -1 are out of range and 0.5 is not
    // an integer. A 5 x 5 wall gives 25 positions for 12 screens.
    QTest::newRow("screen 12") << op("splitScreen", {{"screen", 12}, {"split", 4}}) << "\"screen\"";
    QTest::newRow("screen -1") << op("clearScreenChannels", {{"screen", -1}, {"flags", 0}}) << "\"screen\"";
    QTest::newRow("fraction") << op("splitScreen", {{"screen", 0.5}, {"split", 4}}) << "\"screen\"";
    QTest::newRow("wall 5x5") << op("setWallSize", {{"rows", 5}, {"columns", 5}}) << "5 x 5";
    QTest::newRow("order of 13") << op("setScreenOrder", {{"order", QJsonArray{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}})
                                 << "at most 12";
    QTest::newRow("order twice") << op("setScreenOrder", {{"order", QJsonArray{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}})
                                 << "each screen once";
    QTest::newRow("109 channels") << op("setScreenChannels", {{"screen", 0}, {"channels", tooManyChannels}})
                                  << "at most 108";
    QTest::newRow("channel without name") << op("setScreenChannels", {{"screen", 0}, {"channels", QJsonArray{QJsonObject{{"channel", 1}}}}})
                                          << "channel 1";
    QTest::newRow("channel -4") << op("setScreenChannels", {{"screen", 0}, {"channels", QJsonArray{channel}}})
                                << "\"channel\" must be an integer from 1";
}

void TestMatrixSim::refusesBadOperationAndKeepsClient()
{
    QFETCH(QJsonObject, message);
    QFETCH(QString, reason);

    MatrixSimProcess sim(stateFile());
    QVERIFY(sim.start(freeLoopbackPort()));
    WireClient client;
    QVERIFY(client.connectTo(sim.port()));
    const QJsonObject before = client.layout();

    client.send(message);
    const QJsonObject refusal = client.nextMessage();
    QCOMPARE(refusal.value(QStringLiteral("op")).toString(), QStringLiteral("refused"));
    // The refusal names the refused op under "request", so a client can match it to what it sent.
    QCOMPARE(refusal.value(QStringLiteral("request")), message.value(QStringLiteral("op")));
    QVERIFY2(refusal.value(QStringLiteral("reason")).toString().contains(reason), qPrintable(refusal.value(QStringLiteral("reason")).toString()));
    QVERIFY(sim.waitForOutput(QStringLiteral("client#1 refused: ")));
    QVERIFY2(sim.output().contains(reason), qPrintable(sim.output()));
    // A refusal must not also be logged as a drop.
    QVERIFY(!sim.output().contains(QLatin1String("dropped")));

    QCOMPARE(client.layout(), before); // still served on the same connection, wall untouched
    client.send(op("splitScreen", {{"screen", 0}, {"split", 9}}));
    // The same connection then applies a valid operation, which proves the refusal left it usable.
    QCOMPARE(screensOf(client.layout(), "split").first(), 9);
}

void TestMatrixSim::floodingClientDoesNotStarveOthers_data()
{
    QTest::addColumn<QJsonObject>("request");
    QTest::addColumn<bool>("fullWall");
    QTest::addColumn<bool>("cutOff");

    // Each layout request has an answer 40 times its size that the flooder never takes.
    QTest::newRow("layout requests, answers never read") << op("requestLayout") << false << true;
    // No answers, but every one changes the wall and its state file.
    QTest::newRow("operations") << op("splitScreen", {{"screen", 1}, {"split", 9}}) << false << false;
    // The same on the largest wall: 64 screens with 108 channels each, a 1 MB state file.
    QTest::newRow("operations, full wall") << op("splitScreen", {{"screen", 1}, {"split", 9}}) << true << false;
}

void TestMatrixSim::floodingClientDoesNotStarveOthers()
{
    QFETCH(QJsonObject, request);
    QFETCH(bool, fullWall);
    QFETCH(bool, cutOff);

    // Written before start, so the simulator loads the full wall instead of its default one.
    if (fullWall)
        QVERIFY(writeFullWall(stateFile()));
    MatrixSimProcess sim(stateFile());
    QVERIFY(sim.start(freeLoopbackPort()));
    WireClient good;
    QVERIFY(good.connectTo(sim.port()));

    QByteArray frames;
    // The 2000 frames form one block that the flooder sends over and over until it is stopped or
    // cut off.
    for (int i = 0; i < 2000; ++i) {
        QJsonObject message = request;
        if (message.contains(QStringLiteral("split"))) // alternate, so that each one is a change
            message.insert(QStringLiteral("split"), i % 2 ? 4 : 9);
        frames += encodeMessage(message);
    }
    Flooder flooder;
    QVERIFY(flooder.start(sim.port(), frames));

    QList<qint64> roundTrips;
    QElapsedTimer flooding;
    flooding.start();
    // The good client polls for at least 3 s. When a cut-off is expected it goes on, for up to 20
    // s, until the flooder has been cut off.
    while (flooding.elapsed() < 3000 || (cutOff && !flooder.wasCutOff() && flooding.elapsed() < 20000)) {
        QElapsedTimer roundTrip;
        roundTrip.start();
        const QJsonObject layout = good.layout();
        roundTrips << roundTrip.elapsed();
        QCOMPARE(layout.value(QStringLiteral("op")).toString(), QStringLiteral("layout"));
        QTest::qSleep(20);
    }
    std::sort(roundTrips.begin(), roundTrips.end());
    // The middle of the sorted round trips: with 101 samples, index 50.
    const qint64 median = roundTrips.at(roundTrips.size() / 2);
    const qint64 slowest = roundTrips.last();
    qInfo("%d round trips beside the flooder, median %lld ms, slowest %lld ms; simulator's peak memory %lld KiB",
          int(roundTrips.size()), median, slowest, peakMemoryKiB(sim.processId()));
    // A starved client waits seconds; the slowest bound leaves room for a machine busy with
    // other tests, which can hold any single round trip back for a few hundred ms.
    const QString figures = QStringLiteral("%1 round trips: median %2 ms, slowest %3 ms")
                                .arg(roundTrips.size()).arg(median).arg(slowest);
    QVERIFY2(median < 100, qPrintable(figures));
    QVERIFY2(slowest < 1500, qPrintable(figures));
    QCOMPARE(flooder.wasCutOff(), cutOff);
    if (cutOff)
        QVERIFY2(sim.output().contains(QLatin1String("client#2 dropped: not reading")), qPrintable(sim.output().right(500)));
    const qint64 peakKiB = peakMemoryKiB(sim.processId());
    // Peak resident memory must stay under 64 MiB, so neither unread answers nor repeated state
    // writes may pile up. A value of 0 means /proc could not be read, and that fails too.
    QVERIFY2(peakKiB > 0 && peakKiB < 64 * 1024, qPrintable(QString::number(peakKiB)));
    flooder.stop();
    // After the flood stops, the good client must still be answered.
    QCOMPARE(good.layout().value(QStringLiteral("op")).toString(), QStringLiteral("layout"));
}

void TestMatrixSim::clientStoppedMidMessageIsDropped()
{
    MatrixSimProcess sim(stateFile());
    QVERIFY(sim.start(freeLoopbackPort()));
    WireClient idle;
    QVERIFY(idle.connectTo(sim.port()));
    WireClient stalled;
    QVERIFY(stalled.connectTo(sim.port()));
    // The header announces 100 bytes but only 12 follow, so the message stays unfinished.
    stalled.sendRaw(frame(100, "{\"op\":\"split")); // and then nothing

    // The wait is 10 s, longer than the client default, to leave time for the simulator's own
    // time-out to drop the client.
    QVERIFY(stalled.waitForDisconnected(10000));
    QVERIFY2(sim.output().contains(QLatin1String("client#2 dropped: stopped in the middle of a message")),
             qPrintable(sim.output()));
    // Quiet between messages is fine.
    QCOMPARE(idle.layout().value(QStringLiteral("op")).toString(), QStringLiteral("layout"));
}

void TestMatrixSim::clientLeavingInArrangeModeIsLogged_data()
{
    QTest::addColumn<bool>("endsArrangeMode");
    QTest::addColumn<QByteArray>("lastBytes");
    QTest::addColumn<QString>("leaving"); // how the log tells it went
    QTest::newRow("hangs up in arrange mode") << false << QByteArray() << QStringLiteral("client#2 disconnected");
    QTest::newRow("dropped in arrange mode") << false << frame(3, "xyz") << QStringLiteral("client#2 dropped");
    QTest::newRow("ends arrange mode, then hangs up") << true << QByteArray() << QStringLiteral("client#2 disconnected");
}

// As a Wallgrid killed while the operator arranges the screens: the wall stays in arrange
// mode, as a real server's may, and the log says who left it so.
void TestMatrixSim::clientLeavingInArrangeModeIsLogged()
{
    QFETCH(bool, endsArrangeMode);
    QFETCH(QByteArray, lastBytes);
    QFETCH(QString, leaving);

    MatrixSimProcess sim(stateFile());
    QVERIFY(sim.start(freeLoopbackPort()));
    WireClient observer;
    QVERIFY(observer.connectTo(sim.port()));
    {
        WireClient arranger;
        QVERIFY(arranger.connectTo(sim.port()));
        arranger.send(op("setArrangeMode", {{"on", true}}));
        if (endsArrangeMode)
            arranger.send(op("setArrangeMode", {{"on", false}}));
        // The layout answer proves the mode changes were applied before the client leaves.
        QCOMPARE(arranger.layout().value(QStringLiteral("arrangeMode")).toBool(), !endsArrangeMode);
        if (!lastBytes.isEmpty())
            arranger.sendRaw(lastBytes);
    }
    // Leaving the block destroys the arranger's socket, which closes its connection. In the second
    // row the three-byte frame is not JSON, so that client is dropped instead.
    QVERIFY2(sim.waitForOutput(leaving), qPrintable(sim.output()));
    QCOMPARE(observer.layout().value(QStringLiteral("arrangeMode")).toBool(), !endsArrangeMode);
    // The arrange-mode line appears only when the leaving client left the wall in that mode.
    QCOMPARE(sim.output().contains(QLatin1String("client#2 left the wall in arrange mode")), !endsArrangeMode);
}

void TestMatrixSim::idleClientsDoNotLockOthersOut_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("descriptors");
    QTest::addColumn<QString>("turnedAway"); // the log line of a client beyond what it serves
    QTest::newRow("client cap below the descriptor limit") << QStringList{QStringLiteral("--max-clients"), QStringLiteral("16")}
                                                           << 100 << QStringLiteral("refused: 16 clients connected");
    // Out of descriptors, every accept would fail at once, again and again.
    QTest::newRow("descriptor limit below the client cap") << QStringList() << 40
                                                           << QStringLiteral("clients connected, the most it serves");
}

void TestMatrixSim::idleClientsDoNotLockOthersOut()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, descriptors);
    QFETCH(QString, turnedAway);

    MatrixSimProcess sim(stateFile());
    // The limit applies to the next start, so it has to be set before start.
    sim.setDescriptorLimit(rlim_t(descriptors));
    // arguments is a local copy, so appending the 2 s idle time-out leaves the data row as it was.
    QVERIFY(sim.start(freeLoopbackPort(), arguments << QStringLiteral("--idle-timeout") << QStringLiteral("2")));
    // Taken before the flood, so only the flood's processor time is counted. A -1 here fails the
    // final check.
    const double processorBefore = processorSeconds(sim.processId());
    QElapsedTimer flood;
    flood.start();

    // Greeted clients that then say nothing, more than it can hold, one after another as
    // clients come (the simulator empties its queue between them).
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // 48 clients are more than the 16-client cap and more than 40 descriptors leave room for.
    for (int i = 0; i < 48; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, sim.port());
        QVERIFY(idle.back()->waitForConnected(3000));
        idle.back()->write(encodeMessage(helloMessage(QStringLiteral("idle"))));
        idle.back()->flush(); // one turned away may be gone already
        QThread::msleep(20);
    }
    // The client beyond the limit must be turned away and logged with that row's own line.
    QVERIFY2(sim.waitForOutput(turnedAway), qPrintable(sim.output().right(500)));
    // The 2 s idle time-out must free places so that a fresh client can get in.
    QVERIFY2(sim.waitForOutput(QStringLiteral("dropped: sent nothing for 2000 ms"), 10000), qPrintable(sim.output().right(500)));

    WireClient fresh;
    QVERIFY2(fresh.connectTo(sim.port()), qPrintable(sim.output().right(500)));
    QCOMPARE(fresh.layout().value(QStringLiteral("op")).toString(), QStringLiteral("layout"));
    const double processor = processorSeconds(sim.processId()) - processorBefore;
    const double wall = flood.elapsed() / 1000.0;
    qInfo("the simulator used %.2f s of processor time over the %.2f s of the flood", processor, wall);
    // Retrying a failing accept at once would keep a core busy.
    QVERIFY2(processorBefore >= 0 && processor < wall / 4, qPrintable(QString::number(processor)));
}

void TestMatrixSim::refusesBadStateFile()
{
    QFile file(stateFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 12 screens cannot stand as 5 x 5, so the simulator must refuse the file.
    file.write("{\"screenCount\": 12, \"rows\": 5, \"columns\": 5}");
    file.close();
    MatrixSimProcess sim(stateFile());
    // start() returns false because the simulator ends or never reports that it listens.
    QVERIFY(!sim.start(freeLoopbackPort()));
    QCOMPARE(sim.state().value(QStringLiteral("rows")).toInt(), 5); // left as it was
}

void TestMatrixSim::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text"); // on stdout for exit code 0, else on stderr

    // The port is chosen when the rows are built. Rows that would otherwise go on to listen
    // include it, so that the only fault is the option under test.
    const QString port = QString::number(freeLoopbackPort());
    // A folder that does not exist makes the state file unwritable, which ends with exit code 1
    // rather than 2.
    const QString missingDirectory = m_dir.filePath(QStringLiteral("missing/wall.json"));
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage:";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "bogus";
    QTest::newRow("stray argument") << QStringList{"12"} << 2 << "12";
    QTest::newRow("port not a number") << QStringList{"--port", "abc"} << 2 << "--port";
    QTest::newRow("port 0") << QStringList{"--port", "0"} << 2 << "--port";
    QTest::newRow("port 65536") << QStringList{"--port", "65536"} << 2 << "--port";
    QTest::newRow("address") << QStringList{"--address", "nowhere"} << 2 << "--address";
    QTest::newRow("no screens") << QStringList{"--screens", "0", "--port", port} << 2 << "--screens";
    QTest::newRow("rows without columns") << QStringList{"--rows", "x"} << 2 << "--rows";
    QTest::newRow("wall 5x5") << QStringList{"--rows", "5", "--columns", "5", "--port", port} << 2 << "--rows";
    QTest::newRow("no clients") << QStringList{"--max-clients", "0", "--port", port} << 2 << "--max-clients";
    QTest::newRow("idle time-out not a number") << QStringList{"--idle-timeout", "soon", "--port", port} << 2 << "--idle-timeout";
    QTest::newRow("unwritable state file") << QStringList{"--port", port, "--state", missingDirectory} << 1
                                           << "cannot write state file";
}

void TestMatrixSim::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, text);

    QProcess process;
    process.start(QStringLiteral(MATRIXSIM_BINARY), arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    if (exitCode == 0) {
        QVERIFY2(out.contains(text), qPrintable(out));
        QVERIFY(err.isEmpty());
        return;
    }
    QVERIFY2(err.contains(text), qPrintable(err));
    // Every failure goes to stderr with the program name in front, and a usage error with exit
    // code 2 is exactly one line.
    QVERIFY2(err.startsWith(QLatin1String("matrixsim: ")), qPrintable(err));
    if (exitCode == 2)
        QCOMPARE(err.count(QLatin1Char('\n')), 1); // one line
}

// The test needs no GUI because it drives matrixsim as a separate process; the moc include
// supplies the Q_OBJECT code for the class defined in this file.
QTEST_GUILESS_MAIN(TestMatrixSim)
#include "tst_matrixsim.moc"
