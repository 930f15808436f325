// The server list's file damaged, locked or read-only, as the operator meets it: the whole
// main window over a real SQLite file. The business object opens the file once per process,
// so each row runs in a process of its own.
#include "core/mainwindow.h"
#include "business.h"
#include "core/wallgridbusiness.h"
#include "invokedtest.h"
#include "messageboxcatcher.h"
#include "modalanswer.h"
#include "problemfile.h"
#include "servers/modifymatrixserverdlg.h"
#include "servertestdata.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace WALLGRID;

namespace {

const char kRowProcess[] = "WALLGRID_TEST_ROW_PROCESS";

// True in the process that runs the row. Otherwise runs the current row in a new process of
// this test and fails here when it fails there.
bool inRowProcess()
{
    if (qEnvironmentVariableIsSet(kRowProcess))
        return true;
    QProcess row;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kRowProcess), QStringLiteral("1"));
    row.setProcessEnvironment(environment);
    row.setProcessChannelMode(QProcess::MergedChannels);
    row.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("%1:%2").arg(QLatin1String(QTest::currentTestFunction()),
                                           QLatin1String(QTest::currentDataTag()))});
    const bool finished = row.waitForFinished(60000);
    if (!finished || row.exitStatus() != QProcess::NormalExit || row.exitCode() != 0)
        QTest::qFail(qPrintable(QString::fromLocal8Bit(row.readAll())), __FILE__, __LINE__);
    return false;
}

} // namespace

class TestServerListFile : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void troubleIsToldAtStartUp_data();
    void troubleIsToldAtStartUp();
    void failedSaveIsToldAndNotShown_data();
    void failedSaveIsToldAndNotShown();

private:
    QPushButton* button(const char* name) const { return m_window->findChild<QPushButton*>(QLatin1String(name)); }
    QString dbFile() const { return m_programDir->filePath(QStringLiteral("WallgridDB/Wallgrid.db")); }
    // A fresh program directory with its data folder, made current.
    bool makeProgramDir();
    // Starts as the program does: the business object over the program directory, then the window.
    void startWallgrid();

    std::unique_ptr<QTemporaryDir> m_programDir;
    std::unique_ptr<MainWindow> m_window;
};

void TestServerListFile::cleanup()
{
    m_window.reset();
}

bool TestServerListFile::makeProgramDir()
{
    m_programDir = std::make_unique<QTemporaryDir>();
    return QDir::setCurrent(m_programDir->path()) && QDir().mkdir(QStringLiteral("WallgridDB"));
}

void TestServerListFile::startWallgrid()
{
    business();
    m_window = std::make_unique<MainWindow>();
    m_window->show();
}

Q_DECLARE_METATYPE(ProblemFile::Problem)
Q_DECLARE_METATYPE(ServerStore::State)

void TestServerListFile::troubleIsToldAtStartUp_data()
{
    QTest::addColumn<ProblemFile::Problem>("problem");
    QTest::addColumn<QString>("shown");  // the server on the select button
    QTest::addColumn<ServerStore::State>("state"); // which of the store's notices is told
    QTest::addColumn<bool>("retried");             // read in the background once free
    using State = ServerStore::State;
    QTest::newRow("truncated") << ProblemFile::Truncated << "" << State::Unreadable << false;
    QTest::newRow("pages overwritten") << ProblemFile::PagesOverwritten << "" << State::Unreadable << false;
    QTest::newRow("broken header") << ProblemFile::BrokenHeader << "" << State::Unreadable << false;
    QTest::newRow("locked") << ProblemFile::LockedExclusive << "" << State::Locked << true;
    QTest::newRow("being written") << ProblemFile::BeingWritten << "Lobby" << State::Busy << true;
    QTest::newRow("read-only file") << ProblemFile::ReadOnlyFile << "Lobby" << State::ReadOnly << false;
    QTest::newRow("read-only folder") << ProblemFile::ReadOnlyFolder << "Lobby" << State::ReadOnly << false;
}

void TestServerListFile::troubleIsToldAtStartUp()
{
    QFETCH(ProblemFile::Problem, problem);
    QFETCH(QString, shown);
    QFETCH(ServerStore::State, state);
    QFETCH(bool, retried);
    if (!inRowProcess())
        return;
    QVERIFY(makeProgramDir());
    ProblemFile file(dbFile(), problem, QStringLiteral("alarmclient"), QStringLiteral("platformA"));
    if (!file.holds())
        QSKIP("this file system cannot make a file read-only");

    MessageBoxCatcher catcher;
    QElapsedTimer startUp;
    startUp.start();
    startWallgrid();
    QVERIFY2(startUp.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(startUp.elapsed())));

    QTRY_COMPARE(catcher.texts.size(), 1);
    QCOMPARE(business().serverStoreState(), state);
    QCOMPARE(catcher.texts.first(), business().serverStoreNotice());
    QVERIFY(catcher.texts.first().contains(QDir::toNativeSeparators(QFileInfo(dbFile()).absoluteFilePath())));
    QCOMPARE(button("serverSelBt")->text(), shown);
    // Nothing on offer would write to the file.
    for (const char* name : {"serverAddBt", "serverEditBt", "serverDeleteBt"})
        QVERIFY2(!button(name)->isEnabled(), name);
    QCOMPARE(file.bytesNow(), file.bytes());

    if (!retried)
        return;
    file.release();
    QTRY_VERIFY_WITH_TIMEOUT(button("serverAddBt")->isEnabled(), 2 * WallgridBusiness::serverStoreRetryIntervalMs + 1000);
    QCOMPARE(button("serverSelBt")->text(), QStringLiteral("Lobby"));
    QVERIFY(button("serverDeleteBt")->isEnabled());
    QCOMPARE(catcher.texts.size(), 1); // nothing more to tell
}

void TestServerListFile::failedSaveIsToldAndNotShown_data()
{
    QTest::addColumn<QString>("save");
    QTest::newRow("add") << "serverAddBt";
    QTest::newRow("edit") << "serverEditBt";
    QTest::newRow("delete") << "serverDeleteBt";
}

// The folder turns read-only after start-up: the save fails, says so, and the strip and the
// status bar keep showing what the file holds.
void TestServerListFile::failedSaveIsToldAndNotShown()
{
    QFETCH(QString, save);
    if (!inRowProcess())
        return;
    QVERIFY(makeProgramDir());
    startWallgrid();
    QVERIFY(business().addServer(makeServer("Lobby", "10.0.0.1")));
    m_window.reset();
    startWallgrid(); // shows Lobby
    auto* address = m_window->findChild<QLabel*>(QStringLiteral("serverInfoLabel"));
    const QString addressShown = address->text();
    ReadOnlyPath readOnly(m_programDir->filePath(QStringLiteral("WallgridDB")));
    if (!readOnly.isReadOnly())
        QSKIP("this file system cannot make a folder read-only");

    whenModal<ModifyMatrixServerDlg>([](ModifyMatrixServerDlg* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("serverName"))->setText(QStringLiteral("Annex"));
        for (QLineEdit* field : dialog->findChild<QWidget*>(QStringLiteral("ipFrame"))->findChildren<QLineEdit*>())
            field->setText(QStringLiteral("10"));
        dialog->findChild<QPushButton*>(QStringLiteral("saveBt"))->click();
    });
    MessageBoxCatcher catcher;
    QTest::mouseClick(button(qPrintable(save)), Qt::LeftButton);
    QTRY_VERIFY(!catcher.texts.isEmpty());
    QCOMPARE(catcher.texts.last(), business().serverSaveError());
    QVERIFY(catcher.texts.last().contains(QDir::toNativeSeparators(QFileInfo(dbFile()).absoluteFilePath())));
    QCOMPARE(button("serverSelBt")->text(), QStringLiteral("Lobby"));
    QCOMPARE(address->text(), addressShown);
    QCOMPARE(business().allServers().size(), 1);
    QCOMPARE(business().firstServer().serverName, QStringLiteral("Lobby"));
    QVERIFY(!button("serverAddBt")->isEnabled()); // and no second try at a read-only file
}

int main(int argc, char* argv[])
{
    return runInvokedTest<TestServerListFile>(argc, argv);
}
#include "tst_serverlistfile.moc"
