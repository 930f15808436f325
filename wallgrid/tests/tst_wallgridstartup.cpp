#include "programcopy.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Runs the real wallgrid program as the first instance of this user, then a second one.
class TestWallgridStartup : public QObject
{
    Q_OBJECT

private slots:
    void firstInstanceCreatesDatabaseAndRunsUntilTerminated();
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

QTEST_GUILESS_MAIN(TestWallgridStartup)
#include "tst_wallgridstartup.moc"
