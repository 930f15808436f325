// The SDK stand-in through its exported functions: connection outcomes with their
// statuses, callbacks on the SDK's own thread, operations dropped while not connected,
// and the interface's binary layout.
#include "matrixsimprocess.h"
#include "relaydesk.h"
#include "relaydeskwire.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

using relaydesk_testing::MatrixSimProcess;
using relaydesk_testing::freeLoopbackPort;

namespace {

// What the callbacks delivered, and on which thread.
struct Observed
{
    // Guards every vector below: the callbacks append from the SDK's network thread while the test
    // thread reads through waitForStatuses, statuses and layoutsOf, so every reader and writer
    // takes this lock.
    std::mutex mutex;
    std::vector<int> statuses;
    // onLayout appends to layouts and layoutContexts together under one lock, so index i of each
    // belongs to the same report; layoutsOf depends on that pairing.
    std::vector<RelaydeskLayoutReport> layouts;
    std::vector<void*> layoutContexts; // which interface object each report came to
    std::vector<std::pair<std::string, std::string>> refusals; // request, reason
    // One entry per callback of any kind, compared against the test thread's id to show that no
    // callback ran on the caller's thread.
    std::vector<std::thread::id> threads;
    // When true, onConnectState asks for a layout as soon as status 0 arrives; tests that count
    // statuses only, or that talk to a hand-made QTcpServer, turn it off so no request goes out;
    // init sets it back to true.
    bool requestLayoutOnConnect = true;
};

// Set once in initTestCase to the test object's m_observed; the callbacks dereference it without a
// check, so it must be set before any object gets callbacks.
Observed* g_observed = nullptr; // the callbacks are plain functions

// The context is the first argument given to setCallbacks, here the interface object itself, so it
// can be cast back. The layout request is made before the lock is taken, so the non-recursive
// mutex is not held if that request leads to another callback on this thread.
void onConnectState(void* context, int status)
{
    auto* wall = static_cast<MatrixWallControl*>(context);
    if (status == 0 && g_observed->requestLayoutOnConnect)
        wall->requestLayout(); // as Wallgrid does, from inside the callback
    std::lock_guard<std::mutex> lock(g_observed->mutex);
    g_observed->statuses.push_back(status);
    g_observed->threads.push_back(std::this_thread::get_id());
}

// Stores a copy of *report, not the pointer, so later comparisons read the test's own memory.
void onLayout(void* context, const RelaydeskLayoutReport* report)
{
    std::lock_guard<std::mutex> lock(g_observed->mutex);
    g_observed->layouts.push_back(*report);
    g_observed->layoutContexts.push_back(context);
    g_observed->threads.push_back(std::this_thread::get_id());
}

// The context is ignored; request names the refused operation and reason gives its text, and both
// are copied into std::string.
void onRefused(void*, const char* request, const char* reason)
{
    std::lock_guard<std::mutex> lock(g_observed->mutex);
    g_observed->refusals.emplace_back(request, reason);
    g_observed->threads.push_back(std::this_thread::get_id());
}

// Itanium C++ ABI: a pointer to a virtual member holds 1 + the slot's byte offset.
template <typename Member>
long slotOf(Member member)
{
    // Under the Itanium ABI a pointer to member function is two words: the function word and a
    // this-adjustment. The static_assert stops the build where that layout does not hold.
    struct { long ptr; long adjust; } raw;
    static_assert(sizeof raw == sizeof member, "Itanium member pointer");
    std::memcpy(&raw, &member, sizeof raw);
    // Worked example on a 64-bit target: slot 4 is at byte offset 32, so ptr holds 33 and (33 - 1)
    // / 8 gives 4.
    return (raw.ptr - 1) / long(sizeof(void*));
}

} // namespace

// Qt Test runs each private slot as a test case, with init and cleanup around each one and
// initTestCase and cleanupTestCase once around all of them; a slot named with _data supplies rows
// to the slot of the same name.
class TestRelaydesk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    // Runs after the last cleanup has released m_wall, undoing the InitRelaydeskSdk from
    // initTestCase.
    void cleanupTestCase() { ReleaseRelaydeskSdk(); }
    void slotsAreInInterfaceOrder();
    void noObjectWithoutInit();
    void connectsAndReportsLayoutOnItsThread();
    void operationsWhileNotConnectedAreDropped();
    void connectFailures_data();
    void connectFailures();
    void garbageFromServerIsProtocolFailure();
    void lossIsReportedOnce();
    void quietServerStaysFrozenServerIsLost();
    void stuckServerIsLost_data();
    void stuckServerIsLost();
    void disconnectFlushesQueuedOperationsAndStaysSilent();
    void reconnectWhileAnswersArriveSucceeds();
    void changeReachesTheOtherWorkstation_data();
    void changeReachesTheOtherWorkstation();
    void pushedReportsAreCoalesced();
    void clientHearingOnlyPushesStaysConnected();
    void refusalReachesItsCallback();

private:
    // Status counts build up over a test because init clears them only once, so a count of 2 means
    // waiting for the second status of that test.
    bool waitForStatuses(size_t count, int timeoutMs = 5000);
    std::vector<int> statuses();
    // The reports that came to one interface object, in order.
    std::vector<RelaydeskLayoutReport> layoutsOf(const MatrixWallControl* wall);
    // A second workstation on the same simulator: connected, its first report in.
    MatrixWallControl* connectSecondWorkstation(quint16 port);

    // Gives each simulator process its own file path, and is removed together with the test
    // object.
    QTemporaryDir m_dir;
    // The simulator shared by the whole case, for tests that do not start their own server.
    std::unique_ptr<MatrixSimProcess> m_sim;
    Observed m_observed;
    // A fresh interface object for each test, taken in init and released in cleanup.
    MatrixWallControl* m_wall = nullptr;
};

void TestRelaydesk::initTestCase()
{
    // Set before any callback can be registered, because the callbacks reach the test's state only
    // through this pointer.
    g_observed = &m_observed;
    m_sim = std::make_unique<MatrixSimProcess>(m_dir.filePath(QStringLiteral("wall.json")));
    QVERIFY(m_sim->start(freeLoopbackPort()));
    // GetWallgrid returns an object only while the SDK is initialised, as noObjectWithoutInit
    // shows, so this must succeed before init runs.
    QCOMPARE(InitRelaydeskSdk(), 0);
}

void TestRelaydesk::init()
{
    // No lock is taken: cleanup has already joined the previous object's network thread, and
    // second workstations are released by their scope guards, so no callback is still writing.
    m_observed.statuses.clear();
    m_observed.layouts.clear();
    m_observed.layoutContexts.clear();
    m_observed.refusals.clear();
    m_observed.threads.clear();
    m_observed.requestLayoutOnConnect = true;
    m_wall = GetWallgrid();
    QVERIFY(m_wall);
    // Arguments in order: the context handed back to each callback, then the connect-state,
    // refusal and layout callbacks, then two unused slots; 0 means the callbacks were accepted.
    QCOMPARE(m_wall->setCallbacks(m_wall, &onConnectState, &onRefused, &onLayout, nullptr, nullptr), 0);
}

void TestRelaydesk::cleanup()
{
    ReleaseWallgrid(m_wall); // joins the network thread: no callback after this
    m_wall = nullptr;
}

bool TestRelaydesk::waitForStatuses(size_t count, int timeoutMs)
{
    // qWaitFor keeps processing Qt events while it polls, so in-process QTcpServer handlers still
    // run during the wait.
    return QTest::qWaitFor([&] {
        std::lock_guard<std::mutex> lock(m_observed.mutex);
        return m_observed.statuses.size() >= count;
    }, timeoutMs);
}

// Returns a copy taken under the lock, so comparisons run without holding the mutex.
std::vector<int> TestRelaydesk::statuses()
{
    std::lock_guard<std::mutex> lock(m_observed.mutex);
    return m_observed.statuses;
}

std::vector<RelaydeskLayoutReport> TestRelaydesk::layoutsOf(const MatrixWallControl* wall)
{
    std::lock_guard<std::mutex> lock(m_observed.mutex);
    std::vector<RelaydeskLayoutReport> reports;
    // Filters by context pointer: if m_wall received reports A and C and a second object received
    // B, then layoutsOf(m_wall) returns A and C.
    for (size_t i = 0; i < m_observed.layouts.size(); ++i) {
        if (m_observed.layoutContexts[i] == wall)
            reports.push_back(m_observed.layouts[i]);
    }
    return reports;
}

// Registers no refusal callback. The first report comes from onConnectState's own request, so
// callers leave requestLayoutOnConnect true. If no report arrives within 5 s, the object is
// released and nullptr is returned, so a failed test leaves no connection open.
MatrixWallControl* TestRelaydesk::connectSecondWorkstation(quint16 port)
{
    MatrixWallControl* wall = GetWallgrid();
    if (!wall)
        return nullptr;
    wall->setCallbacks(wall, &onConnectState, nullptr, &onLayout, nullptr, nullptr);
    wall->connectServer("127.0.0.1", port);
    if (!QTest::qWaitFor([&] { return !layoutsOf(wall).empty(); }, 5000)) {
        ReleaseWallgrid(wall);
        return nullptr;
    }
    return wall;
}

// Pins each virtual method to its vtable index, so binary callers that reach the interface by slot
// number still land on the same method; reordering the declarations fails this test.
void TestRelaydesk::slotsAreInInterfaceOrder()
{
    QCOMPARE(slotOf(&MatrixWallControl::connectServer), 0L);
    QCOMPARE(slotOf(&MatrixWallControl::disconnectServer), 1L);
    QCOMPARE(slotOf(&MatrixWallControl::setCallbacks), 2L);
    QCOMPARE(slotOf(&MatrixWallControl::isConnected), 3L);
    QCOMPARE(slotOf(&MatrixWallControl::requestLayout), 4L);
    QCOMPARE(slotOf(&MatrixWallControl::setWallSize), 5L);
    QCOMPARE(slotOf(&MatrixWallControl::setScreenOrder), 6L);
    QCOMPARE(slotOf(&MatrixWallControl::lastLayout), 7L);
    QCOMPARE(slotOf(&MatrixWallControl::setArrangeMode), 8L);
    QCOMPARE(slotOf(&MatrixWallControl::setWallEnabled), 9L);
    QCOMPARE(slotOf(&MatrixWallControl::identifyScreens), 10L);
    QCOMPARE(slotOf(&MatrixWallControl::lastStatus), 11L);
    QCOMPARE(slotOf(&MatrixWallControl::setBatchUpdate), 12L);
    QCOMPARE(slotOf(&MatrixWallControl::splitScreen), 13L);
    QCOMPARE(slotOf(&MatrixWallControl::setScreenChannels), 14L);
    QCOMPARE(slotOf(&MatrixWallControl::clearScreenChannels), 15L);
}

void TestRelaydesk::noObjectWithoutInit()
{
    // This test ends with exactly one InitRelaydeskSdk, so later tests and cleanupTestCase find
    // the SDK initialised again.
    ReleaseRelaydeskSdk();
    QCOMPARE(GetWallgrid(), nullptr);
    ReleaseRelaydeskSdk(); // more releases than inits do no harm
    QCOMPARE(GetWallgrid(), nullptr);
    InitRelaydeskSdk();
    MatrixWallControl* wall = GetWallgrid();
    QVERIFY(wall);
    ReleaseWallgrid(wall);
    // A null object must be accepted and ignored.
    ReleaseWallgrid(nullptr);
}

void TestRelaydesk::connectsAndReportsLayoutOnItsThread()
{
    // -1 is what lastStatus reports before any connect attempt.
    QCOMPARE(m_wall->lastStatus(), -1);
    QVERIFY(!m_wall->isConnected());
    m_wall->connectServer("127.0.0.1", m_sim->port());
    // Waits for a layout rather than a status, because the layout answers the request made inside
    // the connect callback, so by then the status has been recorded.
    QVERIFY(QTest::qWaitFor([&] {
        std::lock_guard<std::mutex> lock(m_observed.mutex);
        return !m_observed.layouts.empty();
    }, 5000));
    QCOMPARE(statuses(), std::vector<int>{RELAYDESK_STATUS_CONNECTED});
    QVERIFY(m_wall->isConnected());
    QCOMPARE(m_wall->lastStatus(), 0);

    std::lock_guard<std::mutex> lock(m_observed.mutex);
    const RelaydeskLayoutReport& report = m_observed.layouts.front();
    // The expected values come from the simulator's starting wall: 3 rows times 4 columns gives 12
    // entries, and index 11 is the last screen.
    QCOMPARE(report.entryCount, 12);
    QCOMPARE(report.rows, 3);
    QCOMPARE(report.columns, 4);
    QCOMPARE(report.screens[11].screenIndex, 11);
    QCOMPARE(report.screens[11].splitCount, 4);
    RelaydeskLayoutReport copy;
    QCOMPARE(m_wall->lastLayout(&copy), 0);
    // memcmp compares every byte, padding included, so the stored copy must match the delivered
    // report exactly.
    QCOMPARE(std::memcmp(&copy, &report, sizeof copy), 0);
    for (std::thread::id id : m_observed.threads)
        QVERIFY(id != std::this_thread::get_id());
}

void TestRelaydesk::operationsWhileNotConnectedAreDropped()
{
    // Each refusal code below comes back at once from the call itself, with no callback.
    QCOMPARE(m_wall->splitScreen(0, 9), int(RELAYDESK_NOT_CONNECTED));
    QCOMPARE(m_wall->requestLayout(), int(RELAYDESK_NOT_CONNECTED));
    RelaydeskLayoutReport report;
    QCOMPARE(m_wall->lastLayout(&report), int(RELAYDESK_NO_LAYOUT));
    // Out-of-range tables are refused before anything is read from them.
    QCOMPARE(m_wall->setScreenOrder(nullptr, 3), int(RELAYDESK_BAD_ARGUMENT));
    QCOMPARE(m_wall->setScreenChannels(0, nullptr, 109), int(RELAYDESK_BAD_ARGUMENT));

    m_wall->connectServer("127.0.0.1", m_sim->port());
    QVERIFY(waitForStatuses(1));
    // The same call that was refused before now returns 0 once the connect status has arrived.
    QCOMPARE(m_wall->splitScreen(0, 9), 0);
    m_wall->disconnectServer();
    // After disconnectServer, operations are refused again straight away.
    QCOMPARE(m_wall->splitScreen(0, 1), int(RELAYDESK_NOT_CONNECTED));
}

void TestRelaydesk::connectFailures_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("status");
    // Nothing listens on this free port at the second loopback address, so the connection attempt
    // is refused.
    QTest::newRow("closed port") << QByteArray("127.0.0.2") << int(freeLoopbackPort()) << int(RELAYDESK_STATUS_REFUSED);
    QTest::newRow("empty address") << QByteArray("") << 9010 << int(RELAYDESK_STATUS_BAD_ADDRESS);
    // connectServer takes only numeric addresses: a host name gets BAD_ADDRESS, just as an empty
    // string does.
    QTest::newRow("host name") << QByteArray("localhost") << 9010 << int(RELAYDESK_STATUS_BAD_ADDRESS);
    // Ports outside 1 to 65535, such as 0 or 70000, fail before any connection attempt.
    QTest::newRow("port 0") << QByteArray("127.0.0.1") << 0 << int(RELAYDESK_STATUS_BAD_ADDRESS);
    QTest::newRow("port 70000") << QByteArray("127.0.0.1") << 70000 << int(RELAYDESK_STATUS_BAD_ADDRESS);
}

void TestRelaydesk::connectFailures()
{
    QFETCH(QByteArray, address);
    QFETCH(int, port);
    QFETCH(int, status);
    // Each failure must produce exactly one status, matching lastStatus, and leave the object not
    // connected.
    m_wall->connectServer(address.constData(), port);
    QVERIFY(waitForStatuses(1));
    QCOMPARE(statuses(), std::vector<int>{status});
    QCOMPARE(m_wall->lastStatus(), status);
    QVERIFY(!m_wall->isConnected());
}

void TestRelaydesk::garbageFromServerIsProtocolFailure()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    connect(&server, &QTcpServer::newConnection, &server, [&server] {
        // The server answers with a text line that is not a relaydesk frame, and that must be
        // reported as a protocol failure.
        server.nextPendingConnection()->write("SSH-2.0-OpenSSH_9.2\r\n");
    });
    m_wall->connectServer("127.0.0.1", server.serverPort());
    QVERIFY(waitForStatuses(1));
    QCOMPARE(statuses(), std::vector<int>{RELAYDESK_STATUS_PROTOCOL});
}

void TestRelaydesk::lossIsReportedOnce()
{
    // A server that greets, then hangs up.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    connect(&server, &QTcpServer::newConnection, &server, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        // The encoded hello is enough for the client to report CONNECTED before the hang-up.
        socket->write(relaydesk::encodeMessage(relaydesk::helloMessage(QStringLiteral("test"))));
        socket->disconnectFromHost();
    });
    // With no layout request, the greeting is the only traffic.
    m_observed.requestLayoutOnConnect = false;
    m_wall->connectServer("127.0.0.1", server.serverPort());
    QVERIFY(waitForStatuses(2));
    // The extra 200 ms gives a second LOST status time to show up before the list is compared.
    QTest::qWait(200);
    QCOMPARE(statuses(), (std::vector<int>{RELAYDESK_STATUS_CONNECTED, RELAYDESK_STATUS_LOST}));
    QVERIFY(!m_wall->isConnected());
}

void TestRelaydesk::quietServerStaysFrozenServerIsLost()
{
    MatrixSimProcess sim(m_dir.filePath(QStringLiteral("frozen.json")));
    QVERIFY(sim.start(freeLoopbackPort()));
    m_observed.requestLayoutOnConnect = false;
    m_wall->connectServer("127.0.0.1", sim.port());
    QVERIFY(waitForStatuses(1));

    // Nothing to say for longer than the loss time-out: a live server stays connected.
    QTest::qWait(6000);
    QCOMPARE(statuses(), std::vector<int>{RELAYDESK_STATUS_CONNECTED});
    QVERIFY(m_wall->isConnected());

    // A hung server still accepts bytes into its socket buffer, but never answers.
    sim.freeze();
    // Timing starts at the freeze, so the figure measures detection alone.
    QElapsedTimer frozenFor;
    frozenFor.start();
    QVERIFY(waitForStatuses(2, 10000));
    const qint64 detectedAfterMs = frozenFor.elapsed();
    // Thawed before the comparisons below, so a failing check does not return from the test with
    // the simulator still stopped.
    sim.thaw();
    qInfo("hung server reported lost after %lld ms", detectedAfterMs);
    QCOMPARE(statuses(), (std::vector<int>{RELAYDESK_STATUS_CONNECTED, RELAYDESK_STATUS_LOST}));
    // A hung server must be detected within 5 s of the freeze.
    QVERIFY2(detectedAfterMs < 5000, qPrintable(QString::number(detectedAfterMs)));
    QVERIFY(!m_wall->isConnected());
    // After the loss, operations are refused exactly as if no connection had been made.
    QCOMPARE(m_wall->splitScreen(0, 9), int(RELAYDESK_NOT_CONNECTED));
}

void TestRelaydesk::stuckServerIsLost_data()
{
    QTest::addColumn<QByteArray>("frameStart"); // sent after the greeting, then a byte every 0.5 s
    QByteArray length(4, '\0');
    // The four bytes are a big-endian 200000 placed at the start of a frame. At one byte every 500
    // ms, finishing it would take 100000 s, or about 28 hours, so trickling bytes alone must not
    // keep the connection alive.
    qToBigEndian(quint32(200000), length.data());
    QTest::newRow("silent after its greeting") << QByteArray();
    QTest::newRow("trickling inside a frame that never completes") << length;
}

void TestRelaydesk::stuckServerIsLost()
{
    QFETCH(QByteArray, frameStart);

    // Neither answers a ping: the pong could only come behind the frame.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // A QPointer becomes null if the socket is destroyed, so the trickle timer stops writing to
    // it.
    QPointer<QTcpSocket> socket;
    QTimer trickle;
    trickle.setInterval(500);
    // The lambda captures by reference; the server, timer, pointer and frameStart all outlive it
    // within this test function.
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        socket = server.nextPendingConnection();
        socket->write(relaydesk::encodeMessage(relaydesk::helloMessage(QStringLiteral("test"))));
        if (!frameStart.isEmpty()) {
            socket->write(frameStart);
            trickle.start();
        }
    });
    // The server is the context object, so this connection is removed together with the server.
    connect(&trickle, &QTimer::timeout, &server, [&socket] {
        if (socket)
            socket->write("x", 1);
    });
    m_observed.requestLayoutOnConnect = false;
    m_wall->connectServer("127.0.0.1", server.serverPort());
    QVERIFY(waitForStatuses(1));
    QElapsedTimer stuckFor;
    stuckFor.start();
    QVERIFY(waitForStatuses(2, 10000));
    const qint64 detectedAfterMs = stuckFor.elapsed();
    qInfo("reported lost after %lld ms", detectedAfterMs);
    QCOMPARE(statuses(), (std::vector<int>{RELAYDESK_STATUS_CONNECTED, RELAYDESK_STATUS_LOST}));
    // As soon as a frozen server (above): the ping, then the time-out for its answer.
    QVERIFY2(detectedAfterMs < 5000, qPrintable(QString::number(detectedAfterMs)));
    QVERIFY(!m_wall->isConnected());
}

void TestRelaydesk::disconnectFlushesQueuedOperationsAndStaysSilent()
{
    m_wall->connectServer("127.0.0.1", m_sim->port());
    QVERIFY(waitForStatuses(1));
    // The simulator's state file records the identify operation, which is checked below.
    QCOMPARE(m_wall->identifyScreens(true), 0);
    m_wall->disconnectServer(); // right after: the operation must still get there
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->state().value(QStringLiteral("identify")).toBool(), 5000);
    // 200 ms with no new status confirms that a disconnect asked for by the caller reports neither
    // LOST nor anything else.
    QTest::qWait(200);
    QCOMPARE(statuses(), std::vector<int>{RELAYDESK_STATUS_CONNECTED});
}

void TestRelaydesk::reconnectWhileAnswersArriveSucceeds()
{
    // Each new connection replaces the last one while its answers are still in flight
    // (and usually gets the old socket's descriptor number).
    m_observed.requestLayoutOnConnect = false;
    // Statuses build up across rounds, so round n waits for the nth status and checks that the
    // latest one is CONNECTED.
    for (size_t round = 1; round <= 30; ++round) {
        m_wall->connectServer("127.0.0.1", m_sim->port());
        QVERIFY(waitForStatuses(round));
        QCOMPARE(statuses().back(), int(RELAYDESK_STATUS_CONNECTED));
        for (int i = 0; i < 5; ++i)
            m_wall->requestLayout(); // answers on their way while the next connect starts
    }
}

void TestRelaydesk::changeReachesTheOtherWorkstation_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("pushes");
    // The default simulator pushes reports to the other clients; --no-push makes it answer
    // requests only.
    QTest::newRow("server that pushes reports") << QStringList() << true;
    QTest::newRow("server that only answers") << QStringList{QStringLiteral("--no-push")} << false;
}

void TestRelaydesk::changeReachesTheOtherWorkstation()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, pushes);
    MatrixSimProcess sim(m_dir.filePath(QStringLiteral("two-workstations.json")));
    QVERIFY(sim.start(freeLoopbackPort(), arguments));
    m_wall->connectServer("127.0.0.1", sim.port());
    QVERIFY(QTest::qWaitFor([&] { return !layoutsOf(m_wall).empty(); }, 5000));
    MatrixWallControl* other = connectSecondWorkstation(sim.port());
    QVERIFY(other);
    const auto release = qScopeGuard([other] { ReleaseWallgrid(other); });

    // The first workstation makes the change; only the second one is watched.
    QCOMPARE(m_wall->splitScreen(2, 9), 0);
    // Within a second, without asking.
    const bool seen = QTest::qWaitFor([&] {
        const auto reports = layoutsOf(other);
        return reports.size() > 1 && reports.back().screens[2].splitCount == 9;
    }, 1000);
    QCOMPARE(seen, pushes);
    // With pushes: the first report, which was asked for, plus one push makes 2; without pushes
    // only the first report, so 1.
    QCOMPARE(layoutsOf(other).size(), size_t(pushes ? 2 : 1));
    // Either way the change is there for whoever asks.
    QCOMPARE(other->requestLayout(), 0);
    // The explicit request adds one more report: 3 with pushes, 2 without.
    QVERIFY(QTest::qWaitFor([&] { return layoutsOf(other).size() == size_t(pushes ? 3 : 2); }, 5000));
    QCOMPARE(layoutsOf(other).back().screens[2].splitCount, 9);
}

void TestRelaydesk::pushedReportsAreCoalesced()
{
    MatrixSimProcess sim(m_dir.filePath(QStringLiteral("coalesced.json")));
    QVERIFY(sim.start(freeLoopbackPort()));
    m_wall->connectServer("127.0.0.1", sim.port());
    QVERIFY(QTest::qWaitFor([&] { return !layoutsOf(m_wall).empty(); }, 5000));
    MatrixWallControl* other = connectSecondWorkstation(sim.port());
    QVERIFY(other);
    const auto release = qScopeGuard([other] { ReleaseWallgrid(other); });

    // About a second of changes, each one a different wall, and then the last word.
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < 100; ++i) {
        // Odd i gives 16 and even i gives 9, so every change differs from the one before; 100
        // changes 10 ms apart last at least a second.
        QCOMPARE(m_wall->splitScreen(1, i % 2 ? 16 : 9), 0);
        QTest::qSleep(10);
    }
    // A different change on another screen marks the end of the burst.
    QCOMPARE(m_wall->splitScreen(0, 36), 0);
    // back() is valid because connectSecondWorkstation returned only after other had its first
    // report.
    QVERIFY(QTest::qWaitFor([&] { return layoutsOf(other).back().screens[0].splitCount == 36; }, 5000));
    const qint64 elapsedMs = burst.elapsed();
    QTest::qWait(300); // nothing stale follows the newest
    const auto reports = layoutsOf(other);
    QCOMPARE(reports.back().screens[0].splitCount, 36);
    const size_t pushed = reports.size() - 1; // the first one was asked for
    const QString figures = QStringLiteral("%1 reports pushed in %2 ms").arg(pushed).arg(elapsedMs);
    qInfo("%s", qPrintable(figures));
    // At most one per 100 ms, plus the one the burst began with.
    QVERIFY2(pushed >= 1 && pushed <= size_t(elapsedMs / 100 + 2), qPrintable(figures));
}

void TestRelaydesk::clientHearingOnlyPushesStaysConnected()
{
    // Another workstation keeps changing the wall: this one hears a report every 200 ms and
    // has nothing to say, longer than the simulator lets a silent client stay.
    MatrixSimProcess sim(m_dir.filePath(QStringLiteral("busy.json")));
    // The extra arguments shorten how long the simulator lets a silent client stay, so the 20
    // rounds of 200 ms below, about 4 s, outlast it.
    QVERIFY(sim.start(freeLoopbackPort(), {QStringLiteral("--idle-timeout"), QStringLiteral("2")}));
    m_wall->connectServer("127.0.0.1", sim.port());
    QVERIFY(QTest::qWaitFor([&] { return !layoutsOf(m_wall).empty(); }, 5000));
    MatrixWallControl* other = connectSecondWorkstation(sim.port());
    QVERIFY(other);
    const auto release = qScopeGuard([other] { ReleaseWallgrid(other); });
    for (int i = 0; i < 20; ++i) {
        // Only the second workstation sends; m_wall just receives the pushed reports.
        QCOMPARE(other->splitScreen(1, i % 2 ? 16 : 9), 0);
        QTest::qWait(200);
    }
    // Checks the simulator's output for the drop line naming client#1, and shows the last 300
    // characters if it is there.
    QVERIFY2(!sim.output().contains(QLatin1String("client#1 dropped")), qPrintable(sim.output().right(300)));
    QVERIFY(m_wall->isConnected());
    QCOMPARE(m_wall->lastStatus(), int(RELAYDESK_STATUS_CONNECTED));
}

void TestRelaydesk::refusalReachesItsCallback()
{
    m_wall->connectServer("127.0.0.1", m_sim->port());
    QVERIFY(waitForStatuses(1));
    QCOMPARE(m_wall->splitScreen(0, 7), 0); // no server splits a screen into 7
    // A valid operation after the refused one: exactly one refusal must follow, and the connection
    // must carry on.
    QCOMPARE(m_wall->splitScreen(0, 9), 0);
    QVERIFY(QTest::qWaitFor([&] {
        std::lock_guard<std::mutex> lock(m_observed.mutex);
        return !m_observed.refusals.empty();
    }, 5000));
    // 200 ms more lets any second refusal arrive before the count is checked.
    QTest::qWait(200);
    std::lock_guard<std::mutex> lock(m_observed.mutex);
    QCOMPARE(m_observed.refusals.size(), size_t(1));
    QCOMPARE(m_observed.refusals.front().first, std::string("splitScreen"));
    // The reason text must mention the requested value of 7.
    QVERIFY(QString::fromStdString(m_observed.refusals.front().second).contains("7"));
    QVERIFY(m_observed.threads.back() != std::this_thread::get_id());
    // 0 is RELAYDESK_STATUS_CONNECTED, as connectsAndReportsLayoutOnItsThread shows through
    // lastStatus.
    QCOMPARE(m_observed.statuses, std::vector<int>{0}); // the connection stays
}

// Builds main around a QCoreApplication with no GUI, which supplies the event loop that QTcpServer
// and QTimer need.
QTEST_GUILESS_MAIN(TestRelaydesk)
#include "tst_relaydesk.moc"
