/*
 * Checks that the real program, once started, writes a crash report when it receives SIGSEGV. The
 * test runs a copy of the binary in a temporary folder with the arguments "alarmclient" and
 * "platformA". It waits for the database file to appear and then sends the signal from the test
 * process. Finally it reads the single DUMP-*.dmp file left beside the copy.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The real program installs the crash handler while it starts.
class TestCrashDumpStartup : public QObject
{
    Q_OBJECT

private slots:
    void runningProgramLeavesReportWhenItCrashes();
};

void TestCrashDumpStartup::runningProgramLeavesReportWhenItCrashes()
{
    // The program's directory is where the report goes: run a copy in a scratch folder.
    QTemporaryDir dir;
    const QString program = QDir(dir.path()).filePath(QStringLiteral("wallgrid"));
    QVERIFY(QFile::copy(QStringLiteral(WALLGRID_BINARY), program));
    // QFile::copy gives the copy its own permissions, so the source's permissions are applied to
    // keep it executable.
    QFile::setPermissions(program, QFile::permissions(QStringLiteral(WALLGRID_BINARY)));

    QProcess running;
    running.start(program, {QStringLiteral("alarmclient"), QStringLiteral("platformA")});
    QVERIFY(running.waitForStarted());
    // The database comes with the business object, which start-up creates after the handler.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(QDir(dir.path()).filePath(QStringLiteral("WallgridDB/Wallgrid.db"))),
        10000);

    // Read the pid while the child still runs, because QProcess reports 0 once no process is
    // running.
    const qint64 pid = running.processId();
    ::kill(pid_t(pid), SIGSEGV);
    QVERIFY(running.waitForFinished(10000));
    QCOMPARE(running.exitStatus(), QProcess::CrashExit);
    // On a crash exit the code holds the signal number, so the program must end by the same signal
    // rather than exit normally.
    QCOMPARE(running.exitCode(), SIGSEGV);

    const QStringList dumps = QDir(dir.path()).entryList({QStringLiteral("DUMP-*.dmp")});
    QCOMPARE(dumps.size(), 1);
    // Both %1 take the pid, e.g. pid 4321 gives the prefix "DUMP-4321-4321-".
    QVERIFY2(dumps.first().startsWith(QStringLiteral("DUMP-%1-%1-").arg(pid)),
             qPrintable(dumps.first()));
    QFile dump(QDir(dir.path()).filePath(dumps.first()));
    QVERIFY(dump.open(QIODevice::ReadOnly));
    const QByteArray report = dump.readAll();
    QVERIFY2(report.contains("Signal: 11 (SIGSEGV)\n"), report.constData());
    // The test itself sent the signal with kill, so the report must name this process's pid as the
    // sender.
    QVERIFY2(report.contains("Sent by process: " + QByteArray::number(QCoreApplication::applicationPid())),
             report.constData());
    QVERIFY(report.endsWith("End of report\n"));
    QVERIFY(running.readAllStandardError().contains("Successfully wrote crash dump "));
}

QTEST_GUILESS_MAIN(TestCrashDumpStartup)
#include "tst_crashdumpstartup.moc"
