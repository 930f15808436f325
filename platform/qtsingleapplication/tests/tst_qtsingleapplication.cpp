/*
 * Runs the singleapp_probe binary as separate processes, so locking and messaging are checked
 * across real process boundaries. startPrimary starts a probe that must announce "primary".
 * runSecondary runs a second probe with messages and returns the lines it printed, and each test
 * then reads what the primary printed in answer. Because ids come from newId, the lock and socket
 * names derived from them differ between tests.
 */
#include "readonlypath.h"

#include <QProcess>
#include <QTest>
#include <QUuid>

#include <csignal>

// Each test uses a fresh id, so it never meets another test's instance.
class TestQtSingleApplication : public QObject
{
    Q_OBJECT

private slots:
    void secondInstanceDeliversMessages();
    void killedInstanceDoesNotBlockNextStart();
    void idIsClaimedOnlyWhenAsked();
    void differentIdsDoNotMeet();
    void unusableTemporaryFolderIsNoOtherInstance();

private:
    // The id is hashed into the lock and socket names, so any text works; only its uniqueness
    // matters here.
    static QString newId() { return QStringLiteral("probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }
    static bool startPrimary(QProcess& process, const QString& id);
    static QStringList runSecondary(const QString& id, const QStringList& messages);
};

// True only when the probe's first line, within 5 s, is "primary". The probe flushes that line and
// then stays in exec(), so the process keeps running for the test to kill.
bool TestQtSingleApplication::startPrimary(QProcess& process, const QString& id)
{
    process.start(QStringLiteral(PROBE_BINARY), {id});
    return process.waitForReadyRead(5000) && process.readLine().trimmed() == "primary";
}

QStringList TestQtSingleApplication::runSecondary(const QString& id, const QStringList& messages)
{
    QProcess process;
    process.start(QStringLiteral(PROBE_BINARY), QStringList{id} + messages);
    // Each send waits at most 3000 ms, so 15 s covers the messages used here. A hang or a nonzero
    // exit (3 for "unavailable") becomes the single line "failed", which no expected list matches.
    if (!process.waitForFinished(15000) || process.exitCode() != 0)
        return {QStringLiteral("failed")};
    // SkipEmptyParts drops the empty piece after the final newline.
    return QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

void TestQtSingleApplication::secondInstanceDeliversMessages()
{
    const QString id = newId();
    QProcess primary;
    QVERIFY(startPrimary(primary, id));

    // As a QDataStream'ed QString this is 4 + 20000 × 2 = 40004 bytes, which stays under the 64
    // KiB limit the primary accepts.
    const QString longMessage(20000, QChar(0x5899)); // arrives in several reads
    QCOMPARE(runSecondary(id, {QStringLiteral("raise_window_noop"), longMessage}),
             (QStringList{"running", "sent", "sent"}));

    QTRY_VERIFY(primary.bytesAvailable() > 0 || primary.waitForReadyRead(100));
    QByteArray received;
    // Output may arrive in pieces that split a line, so chunks are collected until two complete
    // lines are there.
    QTRY_VERIFY((received += primary.readAll()).count('\n') >= 2);
    const QStringList lines = QString::fromLocal8Bit(received).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral("raise_window_noop"));
    QCOMPARE(lines.value(1), longMessage);
    primary.kill();
    primary.waitForFinished();
}

void TestQtSingleApplication::killedInstanceDoesNotBlockNextStart()
{
    const QString id = newId();
    QProcess crashed;
    QVERIFY(startPrimary(crashed, id));
    ::kill(pid_t(crashed.processId()), SIGKILL); // leaves its lock file and socket behind
    // SIGKILL runs no destructors, so the lock file stays with a dead pid. The next startPrimary
    // passes only if tryLock takes over that stale lock and becomePrimary removes the old server
    // name.
    QVERIFY(crashed.waitForFinished());

    QProcess next;
    QVERIFY(startPrimary(next, id));
    // Proves that the new primary really listens, and does not merely hold the lock.
    QCOMPARE(runSecondary(id, {QStringLiteral("hello")}), (QStringList{"running", "sent"}));
    QTRY_VERIFY(next.waitForReadyRead(100) || next.bytesAvailable() > 0);
    QCOMPARE(next.readLine().trimmed(), QByteArray("hello"));
    next.kill();
    next.waitForFinished();
}

void TestQtSingleApplication::idIsClaimedOnlyWhenAsked()
{
    const QString id = newId();
    QProcess bystander; // builds the object but never asks, as a start with wrong arguments
    bystander.start(QStringLiteral(PROBE_BINARY), {id, QStringLiteral("--never-ask")});
    QVERIFY(bystander.waitForReadyRead(5000));
    QCOMPARE(bystander.readLine().trimmed(), QByteArray("built"));

    QProcess first;
    // If the bystander's constructor had claimed the id, this probe would print "running" and
    // startPrimary would fail.
    QVERIFY(startPrimary(first, id));
    QCOMPARE(runSecondary(id, {QStringLiteral("hello")}), (QStringList{"running", "sent"}));
    QTRY_VERIFY(first.waitForReadyRead(100) || first.bytesAvailable() > 0);
    QCOMPARE(first.readLine().trimmed(), QByteArray("hello"));
    bystander.kill();
    first.kill();
    bystander.waitForFinished();
    first.waitForFinished();
}

void TestQtSingleApplication::differentIdsDoNotMeet()
{
    QProcess first;
    // Both must print "primary" at the same time, which needs distinct ids to give distinct lock
    // and socket names.
    QVERIFY(startPrimary(first, newId()));
    QProcess second;
    QVERIFY(startPrimary(second, newId()));
    first.kill();
    second.kill();
    first.waitForFinished();
    second.waitForFinished();
}

// The lock file cannot be made: that is not another instance, and the process is told so
// at once instead of handing its message to nobody.
void TestQtSingleApplication::unusableTemporaryFolderIsNoOtherInstance()
{
    const UnwritableTemporaryFolder temporaryFolder;
    // If the folder could still be written, the lock would succeed and the test would prove
    // nothing.
    if (!temporaryFolder.isReadOnly())
        QSKIP("this file system cannot make a folder read-only");
    QProcess process;
    temporaryFolder.giveTo(process);
    // "hello" is never sent: the probe reports "unavailable" and exits 3 before it gets to any
    // sendMessage.
    process.start(QStringLiteral(PROBE_BINARY), {newId(), QStringLiteral("hello")});
    QVERIFY(process.waitForFinished(15000));
    const QStringList lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral("unavailable"));
    // The error text embeds the native path of the lock file inside the temporary folder, so the
    // folder's path must appear in it.
    QVERIFY2(lines.value(1).contains(temporaryFolder.path()), qPrintable(lines.value(1)));
    QCOMPARE(process.exitCode(), 3);
}

// The test runner itself needs no QApplication; the application object exists only inside the
// probe processes.
QTEST_GUILESS_MAIN(TestQtSingleApplication)
#include "tst_qtsingleapplication.moc"
