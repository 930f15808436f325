// matrixsim over its wire: answers, logs, keeps its wall across restarts, and drops
// clients that break the protocol while serving the others.
#include "matrixsimprocess.h"
#include "relaydeskwire.h"

#include <QJsonArray>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>

using namespace relaydesk;
using relaydesk_testing::MatrixSimProcess;
using relaydesk_testing::freeLoopbackPort;

namespace {

// A client on the wire, speaking through a plain socket.
class WireClient
{
public:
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
        send(QJsonObject{{QStringLiteral("op"), QStringLiteral("requestLayout")}});
        return nextMessage();
    }
    bool waitForDisconnected()
    {
        return m_socket.state() == QAbstractSocket::UnconnectedState
               || m_socket.waitForDisconnected(3000);
    }

private:
    QTcpSocket m_socket;
    MessageReader m_reader;
};

QJsonObject op(const char* name, const QJsonObject& members = {})
{
    QJsonObject message = members;
    message.insert(QStringLiteral("op"), QLatin1String(name));
    return message;
}

QByteArray frame(quint32 length, const QByteArray& body)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(length, bytes.data());
    return bytes + body;
}

QList<int> screensOf(const QJsonObject& layout, const char* key)
{
    QList<int> values;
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
    void dumpsStateOnRequest();
    void dropsBadClientAndServesOthers_data();
    void dropsBadClientAndServesOthers();
    void refusesBadStateFile();

private:
    QTemporaryDir m_dir;
    QString stateFile() const { return m_dir.filePath(QStringLiteral("wall.json")); }
};

void TestMatrixSim::init()
{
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
    QCOMPARE(screensOf(layout, "split"), (QList<int>{4, 4, 4, 4, 4, 4, 16, 4, 4, 4, 4, 4}));
    client.send(op("setScreenOrder", {{"order", QJsonArray{3, 1}}})); // the rest follow in order
    QCOMPARE(screensOf(client.layout(), "screen"), (QList<int>{3, 1, 0, 2, 4, 5, 6, 7, 8, 9, 10, 11}));
    QVERIFY(sim.waitForOutput(QStringLiteral("splitScreen screen=2 split=9")));
    QVERIFY(sim.output().contains(QLatin1String("setWallSize columns=6 rows=2")));
    QVERIFY(sim.output().contains(QLatin1String("setArrangeMode on=true")));
}

void TestMatrixSim::keepsWallAcrossRestarts()
{
    const quint16 port = freeLoopbackPort();
    {
        MatrixSimProcess sim(stateFile());
        QVERIFY(sim.start(port));
        WireClient client;
        QVERIFY(client.connectTo(port));
        client.send(op("setWallSize", {{"rows", 1}, {"columns", 12}}));
        client.send(op("splitScreen", {{"screen", 0}, {"split", 36}}));
        client.send(op("setScreenChannels",
                       {{"screen", 0},
                        {"channels", QJsonArray{QJsonObject{{"name", QStringLiteral("大门")},
                                                            {"deviceId", "DEV-1"},
                                                            {"channel", 3},
                                                            {"position", 1},
                                                            {"stream", 1},
                                                            {"invoker", "alarmclient"}}}}}));
        QVERIFY(!client.layout().isEmpty()); // all of the above has been applied
        sim.kill(); // no chance to save on the way out: the file must already be there
    }
    MatrixSimProcess again(stateFile());
    QVERIFY(again.start(port, {QStringLiteral("--screens"), QStringLiteral("4")})); // the file wins
    WireClient client;
    QVERIFY(client.connectTo(port));
    const QJsonObject layout = client.layout();
    QCOMPARE(layout.value(QStringLiteral("screenTotal")).toInt(), 12);
    QCOMPARE(layout.value(QStringLiteral("rows")).toInt(), 1);
    QCOMPARE(layout.value(QStringLiteral("columns")).toInt(), 12);
    QCOMPARE(screensOf(layout, "split").first(), 36);
    QCOMPARE(screensOf(layout, "channels").first(), 1);
    const QJsonObject channel = again.state().value(QStringLiteral("screens")).toArray().first()
                                    .toObject().value(QStringLiteral("channels")).toArray().first().toObject();
    QCOMPARE(channel.value(QStringLiteral("name")).toString(), QStringLiteral("大门"));
    QCOMPARE(channel.value(QStringLiteral("channel")).toInt(), 3);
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
    dump.start(QStringLiteral(MATRIXSIM_BINARY), {QStringLiteral("--dump"), QStringLiteral("--port"), QString::number(sim.port())});
    QVERIFY(dump.waitForFinished(10000));
    QCOMPARE(dump.exitCode(), 0);
    const QJsonObject state = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    QCOMPARE(state.value(QStringLiteral("identify")).toBool(), true);
    QCOMPARE(state, sim.state());
}

void TestMatrixSim::dropsBadClientAndServesOthers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("greet");
    QTest::addColumn<QString>("reason");

    auto message = [](const QJsonObject& o) { return encodeMessage(o); };
    QJsonArray tooManyChannels;
    for (int i = 0; i < 109; ++i)
        tooManyChannels.append(QJsonObject());
    QTest::newRow("http request") << QByteArray("GET / HTTP/1.1\r\n\r\n") << false << "length";
    QTest::newRow("zero length") << frame(0, QByteArray()) << true << "length 0";
    QTest::newRow("oversized") << frame(kMaxMessageBytes + 1, QByteArray(1000, ' ')) << true << "out of range";
    QTest::newRow("bad json") << frame(5, "{op:1") << true << "bad JSON";
    QTest::newRow("not an object") << frame(3, "[1]") << true << "not a JSON object";
    QTest::newRow("no op") << message({{"screen", 1}}) << true << "without \"op\"";
    QTest::newRow("no hello") << message(op("requestLayout")) << false << "must be \"hello\"";
    QTest::newRow("other protocol") << message(op("hello", {{"protocol", 2}})) << false << "protocol 2";
    QTest::newRow("unknown op") << message(op("formatDisk")) << true << "unknown operation";
    QTest::newRow("split 7") << message(op("splitScreen", {{"screen", 0}, {"split", 7}})) << true << "split 7";
    QTest::newRow("screen 12") << message(op("splitScreen", {{"screen", 12}, {"split", 4}})) << true << "\"screen\"";
    QTest::newRow("fraction") << message(op("splitScreen", {{"screen", 0.5}, {"split", 4}})) << true << "\"screen\"";
    QTest::newRow("wall 5x5") << message(op("setWallSize", {{"rows", 5}, {"columns", 5}})) << true << "5 x 5";
    QTest::newRow("order of 13") << message(op("setScreenOrder", {{"order", QJsonArray{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}}))
                                 << true << "at most 12";
    QTest::newRow("order twice") << message(op("setScreenOrder", {{"order", QJsonArray{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}))
                                 << true << "each screen once";
    QTest::newRow("109 channels") << message(op("setScreenChannels", {{"screen", 0}, {"channels", tooManyChannels}}))
                                  << true << "at most 108";
    QTest::newRow("channel without name") << message(op("setScreenChannels", {{"screen", 0}, {"channels", QJsonArray{QJsonObject{{"channel", 1}}}}}))
                                          << true << "channel 1";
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
    QVERIFY2(sim.waitForOutput(QStringLiteral("client#2 dropped:")), qPrintable(sim.output()));
    const QString line = sim.output().section(QStringLiteral("client#2 dropped:"), 1).section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(line.contains(reason), qPrintable(line));

    QVERIFY(sim.isRunning());
    QCOMPARE(good.layout(), before); // still served, wall untouched
    WireClient newcomer;
    QVERIFY(newcomer.connectTo(sim.port()));
}

void TestMatrixSim::refusesBadStateFile()
{
    QFile file(stateFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"screenCount\": 12, \"rows\": 5, \"columns\": 5}");
    file.close();
    MatrixSimProcess sim(stateFile());
    QVERIFY(!sim.start(freeLoopbackPort()));
    QCOMPARE(sim.state().value(QStringLiteral("rows")).toInt(), 5); // left as it was
}

QTEST_GUILESS_MAIN(TestMatrixSim)
#include "tst_matrixsim.moc"
