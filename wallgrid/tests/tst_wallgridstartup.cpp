#include "processstatus.h"
#include "programcopy.h"
#include "readonlypath.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Runs the real wallgrid program as the first instance of this user, then a second one.
class TestWallgridStartup : public QObject
{
    Q_OBJECT

private slots:
    void firstInstanceCreatesDatabaseAndRunsUntilTerminated();
    void wrongArgumentStartBesideCorrectOneLeavesItRunning();
    void terminatedDuringStartUpEndsCleanly();
    void unusableTemporaryFolderIsToldAndFails();
};

namespace {

const QStringList kInvoker{QStringLiteral("alarmclient"), QStringLiteral("platformA")};

} // namespace

void TestWallgridStartup::firstInstanceCreatesDatabaseAndRunsUntilTerminated()
{
    QTemporaryDir firstDir;
    QTemporaryDir secondDir;
    const QString first = copyProgramTo(firstDir.path());
    const QString second = copyProgramTo(secondDir.path());
    QVERIFY(!first.isEmpty() && !second.isEmpty());

    QProcess running;
    running.start(first, kInvoker);
    QVERIFY(running.waitForStarted());
    const QString db = QDir(firstDir.path()).filePath(QStringLiteral("WallgridDB/Wallgrid.db"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(db), 10000);

    QProcess another;
    another.start(second, kInvoker);
    QVERIFY(another.waitForFinished(10000));
    QCOMPARE(another.exitStatus(), QProcess::NormalExit);
    QCOMPARE(another.exitCode(), 0);
    QVERIFY(!QDir(secondDir.path()).exists(QStringLiteral("WallgridDB")));

    QVERIFY(!running.waitForFinished(300)); // keeps running
    ::kill(pid_t(running.processId()), SIGTERM);
    QVERIFY(running.waitForFinished(10000));
    QCOMPARE(running.exitStatus(), QProcess::NormalExit);
    QCOMPARE(running.exitCode(), 0);
}

void TestWallgridStartup::wrongArgumentStartBesideCorrectOneLeavesItRunning()
{
    // Started at the same moment, a start with one argument must not take the instance id
    // from under the correct start, which would then hand over to it and exit.
    for (int round = 1; round <= 6; ++round) {
        QTemporaryDir wrongDir;
        QTemporaryDir rightDir;
        const QString wrong = copyProgramTo(wrongDir.path());
        const QString right = copyProgramTo(rightDir.path());
        QVERIFY(!wrong.isEmpty() && !right.isEmpty());

        QProcess wrongStart;
        QProcess rightStart;
        wrongStart.start(wrong, {QStringLiteral("alarmclient")});
        rightStart.start(right, kInvoker);
        QVERIFY(wrongStart.waitForStarted() && rightStart.waitForStarted());
        QVERIFY(wrongStart.waitForFinished(10000));
        QCOMPARE(wrongStart.exitCode(), 0);
        const QString db = QDir(rightDir.path()).filePath(QStringLiteral("WallgridDB/Wallgrid.db"));
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(db) || rightStart.state() == QProcess::NotRunning, qPrintable(QString::number(round)), 10000);
        QVERIFY2(rightStart.state() == QProcess::Running, qPrintable(QStringLiteral("round %1: no Wallgrid runs").arg(round)));
        QVERIFY(!rightStart.waitForFinished(300));
        ::kill(pid_t(rightStart.processId()), SIGTERM);
        QVERIFY(rightStart.waitForFinished(10000));
        QCOMPARE(rightStart.exitStatus(), QProcess::NormalExit);
    }
}

void TestWallgridStartup::terminatedDuringStartUpEndsCleanly()
{
    QTemporaryDir dir;
    const QString program = copyProgramTo(dir.path());
    QVERIFY(!program.isEmpty());
    // Holding the database locked, the program meets it in its start-up, after the SDK has
    // started, and tells the operator in a message box.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("WallgridDB")));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        db.setDatabaseName(QDir(dir.path()).filePath(QStringLiteral("WallgridDB/Wallgrid.db")));
        QVERIFY(db.open());
        QSqlQuery lock(db);
        QVERIFY(lock.exec(QStringLiteral("create table holder(x int)")));
        QVERIFY(lock.exec(QStringLiteral("begin exclusive")));

        QProcess process;
        process.start(program, kInvoker);
        QVERIFY(process.waitForStarted());
        const qint64 pid = process.processId();
        QVERIFY(pollFor([pid] { return hasFileOpen(pid, QStringLiteral("Wallgrid.db")); }, 10000));
        ::kill(pid_t(pid), SIGTERM);
        QTest::qWait(100);
        QVERIFY(lock.exec(QStringLiteral("rollback")));

        QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 10000);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
}

// Without its single-instance lock the program cannot know whether another one runs: it
// says why at once (here read from standard error, the message box stays open) and, once
// that box is closed (by SIGTERM here), ends with a failure code.
void TestWallgridStartup::unusableTemporaryFolderIsToldAndFails()
{
    QTemporaryDir dir;
    const QString program = copyProgramTo(dir.path());
    QVERIFY(!program.isEmpty());
    const UnwritableTemporaryFolder temporaryFolder;
    if (!temporaryFolder.isReadOnly())
        QSKIP("this file system cannot make a folder read-only");

    QProcess process;
    temporaryFolder.giveTo(process);
    process.start(program, kInvoker);
    QVERIFY(process.waitForStarted());
    QByteArray told;
    QTRY_VERIFY_WITH_TIMEOUT((told += process.readAllStandardError()).contains("lock"), 4000);
    QVERIFY2(told.contains(QFile::encodeName(temporaryFolder.path())), told.constData());
    QVERIFY(catchesSignal(process.processId(), SIGTERM));
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(!QDir(dir.path()).exists(QStringLiteral("WallgridDB"))); // it went no further
}

QTEST_GUILESS_MAIN(TestWallgridStartup)
#include "tst_wallgridstartup.moc"
