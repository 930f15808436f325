// The business object with the real Relaydesk SDK stand-in and a real matrixsim over
// loopback: connection states and layout reports arrive on the GUI thread through the hub.
#include "matrixsimprocess.h"
#include "business.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"
#include "hubreceiver.h"
#include "invokedtest.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <mutex>

using namespace WALLGRID;
using relaydesk_testing::MatrixSimProcess;
using relaydesk_testing::freeLoopbackPort;

namespace {

// Returns the one WallgridSignals instance the business object emits on; EmitterThreads connects
// to this same instance, so it sees every connection state the tests trigger.
WallgridSignals& hub()
{
    return ZOCOMMON::ZoSingleton<WallgridSignals>::_instance();
}

// The store keeps addresses unique: each server gets its own loopback address.
bool addServer(const QString& name, const QHostAddress& address, quint16 port)
{
    MatrixServerInfo server;
    server.serverUid = QUuid::createUuid().toString();
    server.serverName = name;
    server.serverIp = address.toString();
    server.serverPort = port;
    business().addServer(server);
    // Success means that looking the name up again yields the uid just created, so a server the
    // store rejected or replaced makes initTestCase fail.
    return business().serverByName(name).serverUid == server.serverUid;
}


// Notes the threads the connection state is emitted on (the SDK's own, as the callback
// runs there; layout reports are handed over to the GUI thread before they are emitted,
// so that only the newest waits). Lives as long as the test program, so no emission can
// meet it half destroyed.
class EmitterThreads : public QObject
{
public:
    EmitterThreads()
    {
        // The connection is direct, so this runs on whichever thread emits. The mutex guards both
        // fields against noneOnGuiThread reading them from the test thread. The flag only ever
        // turns true: one emission on the GUI thread marks it for good.
        auto note = [this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_emittedOnGuiThread = m_emittedOnGuiThread || QThread::currentThread() == qApp->thread();
            ++m_count;
        };
        // Qt::DirectConnection keeps the call on the emitting thread. A queued connection would
        // run the lambda on this object's thread instead, which would hide where the signal came
        // from.
        connect(&hub(), &WallgridSignals::signalServerConnectState, this, note, Qt::DirectConnection);
    }
    bool noneOnGuiThread() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // True only if at least one state was emitted and none of them on the GUI thread. With no
        // emissions yet it is false, so a check cannot pass before anything arrived.
        return m_count > 0 && !m_emittedOnGuiThread;
    }

private:
    // mutable so the const reader can still lock it.
    mutable std::mutex m_mutex;
    int m_count = 0;
    bool m_emittedOnGuiThread = false;
};

QList<int> splitCounts(const MatrixCellsLayoutInfo& info)
{
    // Gives the split count of each screen in the order screenSplits lists them. For example,
    // twelve screens each split into four give twelve 4s.
    QList<int> counts;
    for (const ScreenSplitInfo& split : info.screenSplits)
        counts << split.splitCount;
    return counts;
}

} // namespace

class TestWallgridConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectReportsStateThenLayout();
    void arrangeModeShowsAsNumberingPage();
    void savedArrangementShowsInNextReport();
    void unreachableServerFailsWithinFiveSeconds_data();
    void unreachableServerFailsWithinFiveSeconds();
    void refusedOperationKeepsConnection();
    void frozenSimulatorIsLostConnection();
    void killedSimulatorIsLostConnection();

private:
    // Connects (again) to the simulator and returns its fresh report.
    MatrixCellsLayoutInfo reconnect();

    // Made the working directory in initTestCase, so relative paths used by the business object
    // land here. wall.json in it is the simulator's state file.
    QTemporaryDir m_programDir;
    std::unique_ptr<MatrixSimProcess> m_sim;
    QTcpServer m_silentServer; // accepts connections and never says a word
    // Created in initTestCase and never deleted.
    EmitterThreads* m_emitterThreads = nullptr;
};

void TestWallgridConnection::initTestCase()
{
    // Switched before the simulator starts and servers are stored, so every relative path resolves
    // inside the temporary directory.
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    m_emitterThreads = new EmitterThreads; // never deleted: see the class
    m_sim = std::make_unique<MatrixSimProcess>(m_programDir.filePath(QStringLiteral("wall.json")));
    QVERIFY(m_sim->start(freeLoopbackPort()));
    const QHostAddress silentAddress(QStringLiteral("127.0.0.3"));
    QVERIFY(m_silentServer.listen(silentAddress, 0));
    // It keeps listening but takes up no connections, so a client reaching it gets no answer and
    // must give up by its own timeout.
    m_silentServer.pauseAccepting();

    QVERIFY(addServer(QStringLiteral("sim"), QHostAddress::LocalHost, m_sim->port()));
    QVERIFY(addServer(QStringLiteral("closed"), QHostAddress(QStringLiteral("127.0.0.2")), freeLoopbackPort()));
    QVERIFY(addServer(QStringLiteral("silent"), silentAddress, m_silentServer.serverPort()));
}

MatrixCellsLayoutInfo TestWallgridConnection::reconnect()
{
    business().disconnectServer();
    // Created only after disconnectServer has returned, so it records from this connection attempt
    // on.
    HubReceiver receiver;
    business().connectServer(QStringLiteral("sim"));
    // After 5 s without a report, a default-constructed info is returned, so the caller's
    // comparisons fail instead of the test hanging.
    if (!QTest::qWaitFor([&] { return !receiver.layouts.isEmpty(); }, 5000))
        return MatrixCellsLayoutInfo();
    return receiver.layouts.first();
}

void TestWallgridConnection::connectReportsStateThenLayout()
{
    HubReceiver receiver;
    business().connectServer(QStringLiteral("sim"));
    // Waits for the layout. By then the state must already have arrived, exactly once and as true.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.layouts.size(), 1, 5000);
    QCOMPARE(receiver.states, (QList<QPair<QString, bool>>{{QStringLiteral("sim"), true}}));
    // Both slots ran on the GUI thread, while the state signal itself was emitted off it, as
    // EmitterThreads records.
    QVERIFY(receiver.allOnGuiThread());
    QVERIFY(m_emitterThreads->noneOnGuiThread());

    const MatrixCellsLayoutInfo info = receiver.layouts.first();
    // The simulator's starting wall is 12 screens in 3 x 4, reported on page 1. Arrange mode
    // reports page 2, as the next test shows.
    QCOMPARE(info.screenCount, 12);
    QCOMPARE(info.layoutPage, 1);
    QCOMPARE(info.rows, 3);
    QCOMPARE(info.columns, 4);
    QCOMPARE(info.screenNumbers, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // QVector<int>(12, 4) is twelve 4s: every screen split into four windows.
    QCOMPARE(splitCounts(info), QVector<int>(12, 4).toList());
    // The simulator logged a layout request, so the report answered the client's request.
    QVERIFY(m_sim->waitForOutput(QStringLiteral("requestLayout")));
}

void TestWallgridConnection::arrangeModeShowsAsNumberingPage()
{
    business().setArrangeMode(true);
    // Waits until the simulator itself shows arrange mode, so the report taken by reconnect comes
    // after the change.
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->state().value(QStringLiteral("arrangeMode")).toBool(), 5000);
    QCOMPARE(reconnect().layoutPage, 2);
}

void TestWallgridConnection::savedArrangementShowsInNextReport()
{
    // What the workspace sends when the operator saves an arrangement, then splits screen
    // 3 and gives it two channels.
    business().setArrangeMode(false);
    business().setWallSize(2, 6);
    // The order lists screen numbers by wall position: position 0 shows screen 12, and position 11
    // shows screen 1.
    business().setScreenOrder({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
    // Under that order, screen 3 sits at position 9. That is where the 9 appears in the expected
    // split counts below.
    business().splitScreen(3, 9);
    business().setScreenChannels(3, {{QStringLiteral("DEV-7"), 0, QStringLiteral("Gate east"), QStringLiteral("{g}")},
                                     {QStringLiteral("DEV-7"), 1, QStringLiteral("大门"), QStringLiteral("{g}")}});
    // Index 2 of the simulator's screens array is screen 3. The wait ends once that screen holds
    // channels.
    QTRY_VERIFY_WITH_TIMEOUT(!m_sim->state().value(QStringLiteral("screens")).toArray().at(2).toObject()
                                  .value(QStringLiteral("channels")).toArray().isEmpty(), 5000);

    const MatrixCellsLayoutInfo info = reconnect();
    QCOMPARE(info.layoutPage, 1);
    QCOMPARE(info.rows, 2);
    QCOMPARE(info.columns, 6);
    QCOMPARE(info.screenNumbers, (QList<int>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    QCOMPARE(splitCounts(info), (QList<int>{4, 4, 4, 4, 4, 4, 4, 4, 4, 9, 4, 4}));

    const QJsonObject state = m_sim->state();
    // Besides the changes, the simulator must report the wall enabled and batch mode off.
    QCOMPARE(state.value(QStringLiteral("enabled")).toBool(), true);
    QCOMPARE(state.value(QStringLiteral("batchMode")).toBool(), false);
    const QJsonArray channels = state.value(QStringLiteral("screens")).toArray().at(2).toObject()
                                    .value(QStringLiteral("channels")).toArray();
    QCOMPARE(channels.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject channel = channels.at(i).toObject();
        QCOMPARE(channel.value(QStringLiteral("deviceId")).toString(), QStringLiteral("DEV-7"));
        // Channel indexes 0 and 1 arrive as channels 1 and 2, at positions 1 and 2. The same
        // index-plus-one rule turns -5 into -4 in refusedOperationKeepsConnection.
        QCOMPARE(channel.value(QStringLiteral("channel")).toInt(), i + 1);
        QCOMPARE(channel.value(QStringLiteral("position")).toInt(), i + 1);
        // The invoker comes from the business object, not from the channels the test passed.
        QCOMPARE(channel.value(QStringLiteral("invoker")).toString(), QStringLiteral("alarmclient"));
    }
    // The non-ASCII name survives the round trip to the simulator's state file unchanged.
    QCOMPARE(channels.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("大门"));
}

void TestWallgridConnection::unreachableServerFailsWithinFiveSeconds_data()
{
    // The "closed" row has a port nobody listens on. The "silent" row has a listener that takes up
    // nothing.
    QTest::addColumn<QString>("server");
    QTest::newRow("closed port") << QStringLiteral("closed");
    QTest::newRow("silent server") << QStringLiteral("silent");
}

void TestWallgridConnection::unreachableServerFailsWithinFiveSeconds()
{
    QFETCH(QString, server);
    HubReceiver receiver;
    QElapsedTimer timer;
    timer.start();
    business().connectServer(server);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.states.size(), 1, 5000);
    // Measured from just before connectServer, so the failure state itself must come in under 5 s.
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(receiver.states.first(), qMakePair(server, false));
    QVERIFY(receiver.allOnGuiThread());
    // A failed connection must produce no layout report at all.
    QVERIFY(receiver.layouts.isEmpty());
}

void TestWallgridConnection::refusedOperationKeepsConnection()
{
    HubReceiver receiver; // connected while the SDK's thread is quiet, not while it emits
    reconnect();
    // A channelIndex of -5 in the channel file: channel number -4, which no server has.
    business().setScreenChannels(1, {{QStringLiteral("DEV-9"), -5, QStringLiteral("bad"), QStringLiteral("{g}")}});
    // The simulator logged that it refused the bad channel. The split that follows must still be
    // applied over the same connection.
    QVERIFY(m_sim->waitForOutput(QStringLiteral("refused: setScreenChannels")));
    business().splitScreen(1, 16);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->state().value(QStringLiteral("screens")).toArray().at(0).toObject()
                                  .value(QStringLiteral("split")).toInt(), 16, 5000);
    // Gives a late loss-of-connection state time to arrive before the states list is checked.
    QTest::qWait(200);
    QCOMPARE(receiver.states, (QList<QPair<QString, bool>>{{QStringLiteral("sim"), true}})); // no loss
}

void TestWallgridConnection::frozenSimulatorIsLostConnection()
{
    HubReceiver receiver;
    reconnect();
    m_sim->freeze();
    // Frozen, the simulator stops answering while its connection stays open. Two states are
    // expected: the connect, then the loss, detected within 6 s.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.states.size(), 2, 6000);
    // Thawed before the comparison, so a failing check does not leave the simulator stopped for
    // the tests after it.
    m_sim->thaw();
    QCOMPARE(receiver.states.last(), qMakePair(QStringLiteral("sim"), false));
    QVERIFY(receiver.allOnGuiThread());
}

void TestWallgridConnection::killedSimulatorIsLostConnection()
{
    HubReceiver receiver;
    business().connectServer(QStringLiteral("sim"));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.layouts.size(), 1, 5000);
    // Killing the process ends its side of the connection. The second state must report the loss.
    m_sim->kill();
    QTRY_COMPARE_WITH_TIMEOUT(receiver.states.size(), 2, 5000);
    QCOMPARE(receiver.states.last(), qMakePair(QStringLiteral("sim"), false));
    QVERIFY(receiver.allOnGuiThread());

    // Operations after the loss go nowhere and do no harm.
    business().splitScreen(1, 4);
    // Within 100 ms no further state arrives: the operation sent after the loss reports nothing
    // and reconnects nothing.
    QTest::qWait(100);
    QCOMPARE(receiver.states.size(), 2);
}

int main(int argc, char* argv[])
{
    // Hands the test class to runInvokedTest and returns its exit code.
    return runInvokedTest<TestWallgridConnection>(argc, argv);
}

#include "tst_wallgridconnection.moc"
