// The workspace against a recording SDK, whose callbacks the test fires: which SDK calls
// the buttons and hub notifications lead to, and what the grids and buttons show.
#include "stage/adjustmatrixcellnumwt.h"
#include "business.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"
#include "invokedtest.h"
#include "messageboxcatcher.h"
#include "modalanswer.h"
#include "recordedcalls.h"
#include "recordingwall.h"
#include "servers/modifymatrixserverdlg.h"
#include "servertestdata.h"
#include "stage/adjustmatrixcellvideowt.h"
#include "stage/channelwt.h"
#include "stage/matrixcellforadjustnum.h"
#include "stage/matrixcellforadjustvideo.h"
#include "stage/wallgridwt.h"
#include "widgets/waitdialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace WALLGRID;
namespace rec = relaydesk_recording;

namespace {

// A report of rows x columns screens in screen order, `entries` of them listed.
RelaydeskLayoutReport report(int rows, int columns, bool arranging = false, int entries = -1)
{
    // Zero-initialised, so the screen entries beyond entryCount keep zero fields; the loop fills
    // only the first entryCount entries.
    RelaydeskLayoutReport layout{};
    layout.rows = rows;
    layout.columns = columns;
    layout.arrangeMode = arranging ? 1 : 0;
    // A negative entries lists every screen; for example, report(2, 2, false, 3) gives entryCount
    // 3 and leaves the fourth screen unlisted.
    layout.entryCount = entries < 0 ? rows * columns : entries;
    for (int i = 0; i < layout.entryCount; ++i) {
        layout.screens[i].screenIndex = i;
        // Every listed screen is split into 9, which the cancelled resetLayout row relies on to
        // expect 9 windows in each cell.
        layout.screens[i].splitCount = 9;
    }
    return layout;
}

} // namespace

// Drives a new WallgridWt for each test against the recording SDK. init creates the workspace,
// shows it and clears the recorded calls; cleanup deletes it and hides any wait dialog left open.
// All tests share the two servers added in initTestCase, so tests that change them put them back,
// and deletingServers must run last.
class TestWallgridWt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void selectingServers();
    void editing_data();
    void editing();
    void eleventhServerIsRefused();
    void reportInArrangeModeOpensTheArrangeState();
    void reportWithTooFewScreensLeavesCellsUnnumbered();
    void cancelArrangingKeepsThePreviousGrid();
    void backReopensTheArrangeDialog();
    void buttonRowFitsWithItsSeparators_data();
    void buttonRowFitsWithItsSeparators();
    void resetLayout_data();
    void resetLayout();
    void deletingServers(); // the last: no server is left

private:
    // Finds buttons by object name and returns null when none matches, so a renamed button makes
    // the test crash when the button is used.
    QPushButton* button(const char* name) const { return m_workspace->findChild<QPushButton*>(QLatin1String(name)); }
    // findChild returns the first match, so these lookups assume the workspace holds a single grid
    // of each kind.
    AdjustMatrixCellVideoWt* videoGrid() const { return m_workspace->findChild<AdjustMatrixCellVideoWt*>(); }
    AdjustMatrixCellNumWt* numberGrid() const { return m_workspace->findChild<AdjustMatrixCellNumWt*>(); }
    void connectWith(const RelaydeskLayoutReport& layout);
    void editCurrentServer(const QString& name, int port);

    // Made the current folder in initTestCase, so the program's database is created inside this
    // temporary folder.
    QTemporaryDir m_programDir;
    WallgridWt* m_workspace = nullptr;
};

void TestWallgridWt::initTestCase()
{
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    // Annex sorts before Lobby, so it is selected first; its port 9011 is what the recorded
    // connect call shows.
    business().addServer(makeServer("Lobby", "10.0.0.1"));
    business().addServer(makeServer("Annex", "10.0.0.2", 9011));
}

void TestWallgridWt::init()
{
    m_workspace = new WallgridWt;
    // A fixed size gives the grids room to lay out; buttonRowFitsWithItsSeparators resizes the
    // workspace again.
    m_workspace->resize(1000, 500);
    m_workspace->show();
    // Drops calls recorded by earlier tests, so each test compares only the SDK calls it caused.
    rec::clearCalls();
}

void TestWallgridWt::cleanup()
{
    delete m_workspace;
    // A test that clicked connect but never fired the connected callback leaves the wait dialog
    // up, where it would block the next test.
    WaitDialog::instance()->hideWait(); // a connection left waiting
}

void TestWallgridWt::connectWith(const RelaydeskLayoutReport& layout)
{
    // The click issues the SDK connect; the test then plays the server's side: first the connected
    // state, then a layout report.
    QTest::mouseClick(button("serverConnectBt"), Qt::LeftButton);
    QVERIFY(rec::fireConnectState(RELAYDESK_STATUS_CONNECTED));
    QVERIFY(rec::fireLayout(layout));
    QCoreApplication::processEvents(); // reports are handed to the GUI thread as posted events
    // Enabled operation buttons show that the report reached the workspace.
    QVERIFY(m_workspace->findChild<QWidget*>("matrixOperBtsBox")->isEnabled());
}

void TestWallgridWt::selectingServers()
{
    auto& hub = ZOCOMMON::ZoSingleton<WallgridSignals>::_instance();
    QCOMPARE(button("serverSelBt")->text(), QStringLiteral("Annex")); // the first by name
    connectWith(report(2, 2));
    rec::clearCalls();

    emit hub.signalServerSelChanged("Annex"); // already current: nothing at all
    QVERIFY(recordedCalls().isEmpty());
    QVERIFY(button("serverConnectBt")->isChecked());

    emit hub.signalServerSelChanged("Lobby"); // never connected: left disconnected
    // Leaving a connected server disconnects it; Lobby was never connected, so no connect follows,
    // and the video grid loses its cells.
    QCOMPARE(recordedCalls(), QStringList{"disconnectServer()"});
    QVERIFY(!button("serverConnectBt")->isChecked());
    QVERIFY(!videoGrid()->findMatrixCell(0));

    rec::clearCalls();
    emit hub.signalServerSelChanged("Annex"); // connected when left: connected again
    // The workspace remembers, per server, that it was connected and reconnects Annex with its
    // stored address and port.
    QCOMPARE(recordedCalls(), (QStringList{"disconnectServer()", "connectServer(10.0.0.2,9011)"}));
    QVERIFY(button("serverConnectBt")->isChecked());
    // Answers the reconnect, so its wait ends before the next switch.
    QVERIFY(rec::fireConnectState(RELAYDESK_STATUS_CONNECTED));
    // Going back to Lobby and Annex again still remembers Annex as connected.
    emit hub.signalServerSelChanged("Lobby");
    rec::clearCalls();
    emit hub.signalServerSelChanged("Annex");
    QVERIFY(recordedCalls().contains("connectServer(10.0.0.2,9011)"));
    QVERIFY(rec::fireConnectState(RELAYDESK_STATUS_CONNECTED)); // ends the wait
}

void TestWallgridWt::editCurrentServer(const QString& name, int port)
{
    // Registered before the click because the edit dialog is modal and the click does not return
    // until the dialog closes.
    whenModal<ModifyMatrixServerDlg>([=](ModifyMatrixServerDlg* dialog) {
        dialog->findChild<QLineEdit*>("serverName")->setText(name);
        dialog->findChild<QLineEdit*>("serverPort")->setText(QString::number(port));
        dialog->findChild<QPushButton*>("saveBt")->click();
    });
    QTest::mouseClick(button("serverEditBt"), Qt::LeftButton);
}

void TestWallgridWt::editing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("staysConnected");
    QTest::newRow("name only keeps the connection") << "Annex B" << 9011 << true;
    QTest::newRow("a new port drops it") << "Annex" << 9012 << false;
}

void TestWallgridWt::editing()
{
    QFETCH(QString, name);
    QFETCH(int, port);
    QFETCH(bool, staysConnected);
    connectWith(report(2, 2));
    rec::clearCalls();
    editCurrentServer(name, port);
    QCOMPARE(button("serverConnectBt")->isChecked(), staysConnected);
    // A dropped connection shows as a recorded disconnect, an unchecked connect button and a grid
    // with no cells.
    QCOMPARE(recordedCalls().contains("disconnectServer()"), !staysConnected);
    QCOMPARE(bool(videoGrid()->findMatrixCell(0)), staysConnected);
    QCOMPARE(button("serverSelBt")->text(), name);
    QCOMPARE(business().serverByName(name).serverPort, port);
    editCurrentServer("Annex", 9011); // as it was, for the next row
}

void TestWallgridWt::eleventhServerIsRefused()
{
    // Eight more servers make ten together with Lobby and Annex.
    for (int i = 3; i <= 10; ++i)
        business().addServer(makeServer(QStringLiteral("Spare %1").arg(i), QStringLiteral("10.0.1.%1").arg(i)));
    QCOMPARE(business().serverCount(), 10);
    MessageBoxCatcher catcher;
    QTest::mouseClick(button("serverAddBt"), Qt::LeftButton);
    // At ten servers the add button refuses with a message; the catcher records its text instead
    // of letting it block.
    QCOMPARE(catcher.texts, QStringList{QObject::tr("The max matrix servers count is: %1").arg(10)});
    QCOMPARE(business().serverCount(), 10);
    // Removed again, so later tests see only the two shared servers.
    for (int i = 3; i <= 10; ++i)
        business().deleteServer(QStringLiteral("Spare %1").arg(i));
}

void TestWallgridWt::reportInArrangeModeOpensTheArrangeState()
{
    // A 2 x 3 report in arrange mode shows the number grid, with cells numbered 1 to 6 in report
    // order.
    connectWith(report(2, 3, true));
    QVERIFY(m_workspace->findChild<QWidget*>("arrangeStateWt")->isVisible());
    QVERIFY(numberGrid()->isVisible());
    QCOMPARE(numberGrid()->matrixCellNumbers(), (QList<int>{1, 2, 3, 4, 5, 6}));
    int rows = 0;
    int columns = 0;
    numberGrid()->getRowColumnCount(rows, columns);
    QCOMPARE(rows, 2);
    QCOMPARE(columns, 3);
}

void TestWallgridWt::reportWithTooFewScreensLeavesCellsUnnumbered()
{
    // Only three of the four screens are listed; all four cells, the three listed ones too, stay
    // at -1 and hold no channel widgets.
    connectWith(report(2, 2, false, 3));
    for (int i = 0; i < 4; ++i) {
        MatrixCellForAdjustVideo* cell = videoGrid()->findMatrixCell(i);
        QVERIFY(cell);
        QCOMPARE(cell->cellNumber(), -1);
        QCOMPARE(cell->findChildren<ChannelWt*>().size(), 0); // no split found its cell
    }
}

void TestWallgridWt::cancelArrangingKeepsThePreviousGrid()
{
    MessageBoxCatcher resetConfirmation; // Reset Layout, at the end, asks first
    connectWith(report(2, 3));
    // Cell 3 is the first cell of the second row in a 2 x 3 grid; its y is kept to compare after
    // the reset.
    const int secondRowY = videoGrid()->findMatrixCell(3)->y();
    QVERIFY(secondRowY > 0);
    // Answers the arrange dialog with 3 rows; there are still six screens, so the number grid
    // shows six cells.
    whenModal<QDialog>([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("rowEdt")->setText("3");
        dialog->findChild<QPushButton*>("nextBt")->click();
    });
    rec::clearCalls();
    QTest::mouseClick(button("arrangeScreenBt"), Qt::LeftButton);
    QVERIFY(numberGrid()->isVisible());
    QCOMPARE(numberGrid()->matrixCellNumbers().size(), 6);

    // canelBt is the arrange state's cancel button.
    QTest::mouseClick(button("canelBt"), Qt::LeftButton);
    QVERIFY(videoGrid()->isVisible());
    QVERIFY(m_workspace->findChild<QWidget*>("normalStateWt")->isVisible());
    // The last cell keeps the number 6 it had in the original report.
    QCOMPARE(videoGrid()->findMatrixCell(5)->cellNumber(), 6);
    // Cancel switches the server's arrange mode off and asks for the wall again.
    QCOMPARE(recordedCalls(), (QStringList{"setWallEnabled(0,1)", "setArrangeMode(1)", "setWallEnabled(0,1)",
                                           "setArrangeMode(0)", "requestLayout()"}));
    // Still 2 x 3: a relayout puts the fourth cell on the second row.
    QTest::mouseClick(button("resetLayoutBt"), Qt::LeftButton);
    // The same y as before: the grid is back to 2 rows, not the 3 asked for while arranging.
    QCOMPARE(videoGrid()->findMatrixCell(3)->y(), secondRowY);
}

void TestWallgridWt::backReopensTheArrangeDialog()
{
    connectWith(report(2, 3));
    // Asks for 1 row, so when the dialog reopens with 2 it shows that the value came from the wall
    // and not from the last entry.
    whenModal<QDialog>([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("rowEdt")->setText("1");
        dialog->findChild<QPushButton*>("nextBt")->click();
    });
    QTest::mouseClick(button("arrangeScreenBt"), Qt::LeftButton);
    QCOMPARE(numberGrid()->matrixCellNumbers().size(), 6);
    rec::clearCalls();
    QString reopenedWithRows;
    whenModal<QDialog>([&](QDialog* dialog) {
        reopenedWithRows = dialog->findChild<QLineEdit*>("rowEdt")->text();
        dialog->findChild<QPushButton*>("cancelBt")->click();
    });
    QTest::mouseClick(button("backBt"), Qt::LeftButton);
    QCOMPARE(reopenedWithRows, QStringLiteral("2")); // the wall's rows as they stand
    // Unlike cancel, back turns arrange mode off without asking the server for the layout again.
    QCOMPARE(recordedCalls(), (QStringList{"setWallEnabled(0,1)", "setArrangeMode(0)"}));
    QVERIFY(m_workspace->findChild<QWidget*>("normalStateWt")->isVisible());
    QCOMPARE(videoGrid()->findMatrixCell(0)->cellNumber(), 1);
}

void TestWallgridWt::deletingServers()
{
    {
        // A Cancel answer: the confirmation names Annex, the current server, and nothing is
        // deleted.
        MessageBoxCatcher cancel(MessageBox::Cancel);
        QTest::mouseClick(button("serverDeleteBt"), Qt::LeftButton);
        QCOMPARE(cancel.texts, QStringList{QObject::tr("Do you want delete server: %1").arg("Annex")});
    }
    QCOMPARE(business().serverCount(), 2);
    // Each deletion moves the selection to the next server; after the last one the selector's text
    // is empty.
    for (const char* next : {"Lobby", ""}) {
        MessageBoxCatcher ok;
        QTest::mouseClick(button("serverDeleteBt"), Qt::LeftButton);
        QCOMPARE(ok.texts.size(), 1);
        QCOMPARE(button("serverSelBt")->text(), QString::fromLatin1(next));
    }
    QCOMPARE(business().serverCount(), 0);
    // With no server left, every server button except Add is disabled.
    for (const char* name : {"serverSelBt", "serverConnectBt", "serverEditBt", "serverDeleteBt"})
        QVERIFY2(!button(name)->isEnabled(), name);
    QVERIFY(button("serverAddBt")->isEnabled());
}

void TestWallgridWt::buttonRowFitsWithItsSeparators_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("the main window's") << 1024;
    QTest::newRow("wide") << 1456;
}

// Every separator of the operation buttons shows whole, the last one too, clear of the
// workspace's edge.
void TestWallgridWt::buttonRowFitsWithItsSeparators()
{
    QFETCH(int, width);
    m_workspace->resize(width, 500);
    connectWith(report(1, 1));
    QTRY_COMPARE(m_workspace->width(), width);
    // Flushes pending layout requests, so the separators' positions are final before they are
    // read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Seven separators, from spliteWt_1 to spliteWt_7.
    for (int i = 1; i <= 7; ++i) {
        auto* separator = m_workspace->findChild<QWidget*>(QStringLiteral("spliteWt_%1").arg(i));
        QVERIFY(separator && separator->isVisible());
        const QRect shown(separator->mapTo(m_workspace, QPoint(0, 0)), separator->size());
        // Each separator must be 2 pixels wide and end more than 2 pixels before the workspace's
        // right edge.
        QVERIFY2(shown.width() == 2 && shown.right() < m_workspace->width() - 2,
                 qPrintable(QStringLiteral("spliteWt_%1 at x %2, %3 wide").arg(i).arg(shown.x()).arg(shown.width())));
    }
}

void TestWallgridWt::resetLayout_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("windows"); // in each cell afterwards
    QTest::newRow("confirmed: one window each") << int(MessageBox::Ok) << 1;
    QTest::newRow("cancelled: as it was") << int(MessageBox::Cancel) << 9;
}

void TestWallgridWt::resetLayout()
{
    QFETCH(int, answer);
    QFETCH(int, windows);
    connectWith(report(2, 3)); // every screen split into 9
    rec::clearCalls();
    MessageBoxCatcher catcher(answer);
    QTest::mouseClick(button("resetLayoutBt"), Qt::LeftButton);
    QCOMPARE(catcher.texts.size(), 1);

    QStringList sent;
    // A confirmed reset sends splitScreen(index,1) for each of the six screens, indices 0 to 5; a
    // cancelled one sends nothing, so the list stays empty.
    for (int index = 0; index < 6 && windows == 1; ++index)
        sent << QStringLiteral("splitScreen(%1,1)").arg(index);
    QCOMPARE(recordedCalls(), sent);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the windows that went
    for (int index = 0; index < 6; ++index)
        QCOMPARE(videoGrid()->findMatrixCell(index)->findChildren<ChannelWt*>().size(), windows);
}

int main(int argc, char* argv[])
{
    return runInvokedTest<TestWallgridWt>(argc, argv);
}
#include "tst_wallgridwt.moc"
