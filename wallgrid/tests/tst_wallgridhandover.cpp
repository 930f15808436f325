#include "processstatus.h"
#include "programcopy.h"
#include "qtsingleapplication.h"
#include "core/wallgridinit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

using namespace WALLGRID;

// Starts the real wallgrid program while this test process, a QtSingleApplication with
// Wallgrid's id, plays the running instance.
class TestWallgridHandover : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wrongArgumentCountExitsAtOnce_data();
    void wrongArgumentCountExitsAtOnce();
    void secondInstanceHandsOverAndExits();
    void terminatedDuringHandOverEndsCleanly();
};

QtSingleApplication* g_app = nullptr;

void TestWallgridHandover::initTestCase()
{
    QVERIFY(QFile::exists(QStringLiteral(WALLGRID_BINARY)));
    QVERIFY2(!g_app->isRunning(), "another Wallgrid of this user is running");
}

void TestWallgridHandover::wrongArgumentCountExitsAtOnce_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList();
    QTest::newRow("one") << QStringList{QStringLiteral("alarmclient")};
    QTest::newRow("three") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
}

void TestWallgridHandover::wrongArgumentCountExitsAtOnce()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const QString program = copyProgramTo(dir.path());
    QVERIFY(!program.isEmpty());

    QSignalSpy messages(g_app, &QtSingleApplication::messageReceived);
    QProcess process;
    process.start(program, arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(!QDir(dir.path()).exists(QStringLiteral("WallgridDB")));
    QTest::qWait(100);
    QCOMPARE(messages.count(), 0); // the running instance was left alone
}

void TestWallgridHandover::secondInstanceHandsOverAndExits()
{
    QTemporaryDir dir;
    const QString program = copyProgramTo(dir.path());
    QSignalSpy messages(g_app, &QtSingleApplication::messageReceived);

    QProcess process;
    process.start(program, {QStringLiteral("alarmclient"), QStringLiteral("platformA")});
    // Our event loop must run to take the message, so wait through the spy.
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 10000);
    QCOMPARE(messages.first().first().toString(), QStringLiteral("raise_window_noop"));
    // The event loop may already have seen it finish, so wait on the state.
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 10000);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(!QDir(dir.path()).exists(QStringLiteral("WallgridDB")));
}

void TestWallgridHandover::terminatedDuringHandOverEndsCleanly()
{
    QTemporaryDir dir;
    const QString program = copyProgramTo(dir.path());
    QProcess process;
    process.start(program, {QStringLiteral("alarmclient"), QStringLiteral("platformA")});
    QVERIFY(process.waitForStarted());
    // We run no event loop here, so its message is never taken and it waits for us. Once it
    // can take SIGTERM, give it a moment to get into that wait.
    const qint64 pid = process.processId();
    pollFor([pid] { return catchesSignal(pid, SIGTERM); }, 3000);
    QThread::msleep(300);
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(pid_t(pid), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QVERIFY2(sinceSignal.elapsed() < 2000, qPrintable(QString::number(sinceSignal.elapsed()))); // not the rest of its 5 s
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(!QDir(dir.path()).exists(QStringLiteral("WallgridDB")));
    QTest::qWait(200); // let our instance take what arrived meanwhile
}

int main(int argc, char* argv[])
{
    g_app = new QtSingleApplication(WallgridInit::applicationId, argc, argv);
    TestWallgridHandover test;
    const int result = QTest::qExec(&test, argc, argv);
    delete g_app;
    return result;
}

#include "tst_wallgridhandover.moc"
