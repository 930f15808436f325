// Wallgrid from end to end: the real main window, driven through its widgets found by
// object name, against a real matrixsim on loopback whose wall is read back from its state
// file and through `matrixsim --dump`.
#include "stage/adjustmatrixcellnumwt.h"
#include "business.h"
#include "core/mainwindow.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"
#include "invokedtest.h"
#include "matrixsimprocess.h"
#include "messageboxcatcher.h"
#include "modalanswer.h"
#include "operatorwindow.h"
#include "stage/adjustmatrixcellvideowt.h"
#include "stage/channeltreewt.h"
#include "stage/channelwt.h"
#include "stage/matrixcellforadjustnum.h"
#include "stage/matrixcellforadjustvideo.h"
#include "stage/setcellchannelsdlg.h"
#include "stage/slideshowtours.h"
#include "stage/wallgridwt.h"
#include "widgets/waitdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace WALLGRID;
using relaydesk_testing::MatrixSimProcess;
using relaydesk_testing::freeLoopbackPort;

namespace {

QJsonObject screenAt(const QJsonObject& state, int position)
{
    // The order array maps a wall position to an index into screens. After the swap in
    // arrangeWithOneSwapAndSave, order begins 1, 0, 2, so position 0 yields screens[1].
    const int index = state.value("order").toArray().at(position).toInt();
    return state.value("screens").toArray().at(index).toObject();
}

QStringList channelNames(const QJsonObject& screen)
{
    // Reads the channel names of a screen taken from the simulator's state, using OperatorWindow's
    // helper.
    return OperatorWindow::channelNames(screen);
}

void publishChannels(int count, const QString& suffix = QString())
{
    // Publishes one group "g", named Lobby plus the suffix, with count channels of device "dev" at
    // indexes 0 to count-1. For example, count 2 with " (new)" gives "Camera 1 (new)" and "Camera
    // 2 (new)" under "Lobby (new)".
    QList<ChannelInfo> channels;
    for (int c = 0; c < count; ++c)
        channels << ChannelInfo{QStringLiteral("dev"), c, QStringLiteral("Camera %1%2").arg(c + 1).arg(suffix), QStringLiteral("g")};
    OperatorWindow::publishChannels({GroupInfo{QStringLiteral("g"), QStringLiteral("Lobby") + suffix, QString()}}, channels);
}

// The video windows a cell shows: new ones show once the event loop ran, replaced ones
// are hidden until deleted.
int windowCount(const QWidget* cell)
{
    const auto windows = cell->findChildren<ChannelWt*>();
    // findChildren searches the whole subtree. Only windows not explicitly hidden are counted, so
    // replaced windows drop out before they are deleted.
    return int(std::count_if(windows.begin(), windows.end(), [](const ChannelWt* w) { return !w->isHidden(); }));
}

// Notes when a widget is shown and hidden.
struct VisibilityLog : QObject
{
    explicit VisibilityLog(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            events << event->type();
        // Returning false lets the widget still receive every event. Only Show and Hide are
        // recorded, in the order they came.
        return false;
    }
    QList<QEvent::Type> events;
};

} // namespace

class TestWallgridEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startsWithNothingToOperate();
    void addServer();
    void connectBuildsTheGridFromTheReport();
    void arrangeWithOneSwapAndSave();
    void splitACellInto9();
    void setAndClearThreeChannels();
    void setOrClearWithoutASelectedCellSendsNothing();
    void slideShowRunsAndStops();
    void channelFileRepublishedWhileTheDialogIsOpen();
    void disconnectStopsEverything();
    void refusingServerFails();
    void simulatorStoppedWhileConnected();

private:
    template <typename T = QWidget>
    T* widget(const char* name) const { return m_op->widget<T>(name); }
    QPushButton* button(const char* name) const { return m_op->button(name); }
    AdjustMatrixCellVideoWt* videoGrid() const { return m_op->videoGrid(); }
    AdjustMatrixCellNumWt* numberGrid() const { return m_op->numberGrid(); }
    void addServer(const QString& name, const QString& ip, quint16 port) { m_op->addServer(name, ip, port); }
    void connectToWall();
    void clickCell(int index);
    void mouse(QEvent::Type type, QWidget* target, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        m_op->mouse(type, target, button, buttons);
    }
    // Reads the wall back through `matrixsim --dump` for this simulator's port, independent of the
    // state file read through m_sim.
    QJsonObject dump() { return OperatorWindow::dump(m_sim->port()); }
    void setChannels(int count, bool slideShow, const QString& split = "1", const QString& interval = "30");

    QTemporaryDir m_programDir;
    std::unique_ptr<MatrixSimProcess> m_sim;
    // Deleted in cleanupTestCase.
    MainWindow* m_window = nullptr;
    std::unique_ptr<OperatorWindow> m_op;
};

void TestWallgridEndToEnd::initTestCase()
{
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    // The WallgridDB directory is created inside the temporary working directory before the
    // business object and window start.
    QVERIFY(QDir().mkpath(QStringLiteral("WallgridDB")));
    // Twelve channels are published before the window exists, so the channel tree starts with
    // them.
    publishChannels(12);
    m_sim = std::make_unique<MatrixSimProcess>(m_programDir.filePath(QStringLiteral("wall.json")));
    // The wall starts at 2 x 6, which the first grid checks and the arrange dialog expect.
    QVERIFY(m_sim->start(freeLoopbackPort(), {"--rows", "2", "--columns", "6"}));

    // Installed before business() is first called here and before the window is built.
    WallgridBusiness::setChannelTreeReloader(&SetCellChannelsDlg::reloadChannelTree);
    business();
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_op = std::make_unique<OperatorWindow>(m_window);
}

void TestWallgridEndToEnd::cleanupTestCase()
{
    delete m_window;
}

void TestWallgridEndToEnd::startsWithNothingToOperate()
{
    QVERIFY(button("serverAddBt")->isEnabled());
    // With no server stored, only the add button works. Each disabled button is named in the
    // failure message.
    for (const char* name : {"serverSelBt", "serverConnectBt", "serverEditBt", "serverDeleteBt"})
        QVERIFY2(!button(name)->isEnabled(), name);
    QVERIFY(!widget("matrixOperBtsBox")->isEnabled());
    QCOMPARE(button("serverSelBt")->text(), QString());
    QVERIFY(!widget("serverInfoLabel")->isVisible());
}

void TestWallgridEndToEnd::addServer()
{
    addServer("Hall wall", "127.0.0.1", m_sim->port());
    QCOMPARE(button("serverSelBt")->text(), QStringLiteral("Hall wall"));
    QVERIFY(button("serverConnectBt")->isEnabled());
    QVERIFY(widget("serverInfoLabel")->isVisible());
    QCOMPARE(widget<QLabel>("serverInfoLabel")->text(),
             QObject::tr("IP Address: ") + "127.0.0.1    " + QObject::tr("Port: ") + QString::number(m_sim->port()));
    QVERIFY(!widget("matrixOperBtsBox")->isEnabled()); // not connected yet
}

void TestWallgridEndToEnd::connectToWall()
{
    // The answer may come while the wait dialog is still being shown: count what it did.
    VisibilityLog waitDialog(WaitDialog::instance());
    QTest::mouseClick(button("serverConnectBt"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!WaitDialog::instance()->isVisible(), 5000);
    // Whatever the timing, the dialog must have been shown exactly once and then hidden once.
    QCOMPARE(waitDialog.events, (QList<QEvent::Type>{QEvent::Show, QEvent::Hide}));
    // The grid is built only once the layout report has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(videoGrid()->findMatrixCell(0), 5000);
}

void TestWallgridEndToEnd::connectBuildsTheGridFromTheReport()
{
    connectToWall();
    QVERIFY(button("serverConnectBt")->isChecked());
    QCOMPARE(button("serverConnectBt")->toolTip(), QObject::tr("Disconnect Server"));
    QVERIFY(widget("matrixOperBtsBox")->isEnabled());
    QVERIFY(widget("normalStateWt")->isVisible());
    QVERIFY(videoGrid()->isVisible());
    // On the 2 x 6 wall, cells 0 to 11 carry numbers 1 to 12, and there is no cell 12.
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(videoGrid()->findMatrixCell(i)->cellNumber(), i + 1);
        QTRY_COMPARE(windowCount(videoGrid()->findMatrixCell(i)), 4); // 4 windows each
    }
    QVERIFY(!videoGrid()->findMatrixCell(12));
    // Cell 6 starts the second row, exactly one cell height down.
    QCOMPARE(videoGrid()->findMatrixCell(6)->y(), videoGrid()->findMatrixCell(0)->height()); // 2 x 6
    QCOMPARE(widget("serverConnectState")->property("connected").toBool(), true);
    QTRY_VERIFY(m_sim->state().value("enabled").toBool()); // the wall was switched on
}

void TestWallgridEndToEnd::clickCell(int index)
{
    // Records a failure when OperatorWindow finds no cell at that index.
    if (!m_op->clickCell(index))
        QTest::qFail("no such cell", __FILE__, __LINE__);
}

void TestWallgridEndToEnd::arrangeWithOneSwapAndSave()
{
    // Arranged before the click, because the dialog opens modally from inside it.
    whenModal<QDialog>([](QDialog* dialog) {
        auto* rows = dialog->findChild<QLineEdit*>("rowEdt");
        QCOMPARE(rows->text(), QStringLiteral("2")); // the wall as it stands
        rows->clear();
        QTest::keyClicks(rows, "3");
        // With rows changed from 2 to 3, the columns field must read 4, since 12 screens over 3
        // rows is 4.
        QCOMPARE(dialog->findChild<QLineEdit*>("columnEdt")->text(), QStringLiteral("4"));
        dialog->findChild<QPushButton*>("nextBt")->click();
    });
    QTest::mouseClick(button("arrangeScreenBt"), Qt::LeftButton);
    QVERIFY(widget("arrangeStateWt")->isVisible());
    QVERIFY(numberGrid()->isVisible());
    QTRY_VERIFY(m_sim->state().value("arrangeMode").toBool());
    QTRY_VERIFY(numberGrid()->findMatrixCell(11) && numberGrid()->findMatrixCell(11)->isVisible());

    // Drag screen 1 onto the second cell: the two numbers swap.
    mouse(QEvent::MouseButtonPress, numberGrid()->findMatrixCell(0), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, numberGrid()->findMatrixCell(1), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, numberGrid()->findMatrixCell(1), Qt::LeftButton, Qt::NoButton);
    // The first three numbers are now 2, 1, 3: screens 1 and 2 have swapped.
    QCOMPARE(numberGrid()->matrixCellNumbers().mid(0, 3), (QList<int>{2, 1, 3}));

    QTest::mouseClick(button("saveArrangeBt"), Qt::LeftButton);
    QVERIFY(widget("normalStateWt")->isVisible());
    QTRY_COMPARE(m_sim->state().value("rows").toInt(), 3);
    const QJsonObject wall = dump();
    QCOMPARE(wall.value("rows").toInt(), 3);
    QCOMPARE(wall.value("columns").toInt(), 4);
    // The order now begins 1, 0, 2, so position 0 holds screen index 1, which is screen 2.
    QCOMPARE(wall.value("order").toArray().at(0).toInt(), 1);
    QCOMPARE(wall.value("order").toArray().at(1).toInt(), 0);
    QCOMPARE(wall.value("order").toArray().at(2).toInt(), 2);
    QCOMPARE(wall.value("arrangeMode").toBool(), false);
    // The video grid shows the saved wall, every screen in 4 windows.
    QCOMPARE(videoGrid()->findMatrixCell(0)->cellNumber(), 2);
    // 3 x 4: cell 4 starts the second row.
    QCOMPARE(videoGrid()->findMatrixCell(4)->y(), videoGrid()->findMatrixCell(0)->height()); // 3 x 4
    QTRY_COMPARE(windowCount(videoGrid()->findMatrixCell(11)), 4);
}

void TestWallgridEndToEnd::splitACellInto9()
{
    clickCell(5);
    // Index 5 still shows screen 6, because the swap only touched the first two positions.
    QCOMPARE(videoGrid()->selectedCellNumber(), 6);
    QTest::mouseClick(button("splitCellBt"), Qt::LeftButton);
    // The split choices pop up on the first click and close once one is chosen.
    QVERIFY(widget("splitScreen_9")->isVisible());
    QTest::mouseClick(button("splitScreen_9"), Qt::LeftButton);
    QVERIFY(!widget("splitScreen_9")->isVisible());
    // Read through the order, so position 5 is the screen the clicked cell shows.
    QTRY_COMPARE(screenAt(m_sim->state(), 5).value("split").toInt(), 9);
    QTRY_COMPARE(windowCount(videoGrid()->findMatrixCell(5)), 9);
}

void TestWallgridEndToEnd::setChannels(int count, bool slideShow, const QString& split, const QString& interval)
{
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::instance();
    QVERIFY(dialog && dialog->isVisible());
    // The dialog must be shown over the workspace, not as a free window.
    QCOMPARE(dialog->parentWidget(), widget("wallgridWt"));
    dialog->findChild<QCheckBox*>("slideShow")->setChecked(slideShow);
    dialog->findChild<QComboBox*>("splitScreen")->setCurrentText(split);
    dialog->findChild<QLineEdit*>("intervalTime")->setText(interval);
    QTreeWidgetItem* group = dialog->channelTree()->topLevelItem(0);
    for (int i = 0; i < count; ++i)
        group->child(i)->setCheckState(0, Qt::Checked);
    QTest::mouseClick(dialog->findChild<QPushButton*>("setBt"), Qt::LeftButton);
    // A successful set closes the dialog.
    QVERIFY(!dialog->isVisible());
}

void TestWallgridEndToEnd::setAndClearThreeChannels()
{
    // Position 2 still holds screen 3 after the swap.
    clickCell(2); // screen 3
    QTest::mouseClick(button("setChannelsBt"), Qt::LeftButton);
    setChannels(3, false);
    QTRY_COMPARE(channelNames(screenAt(m_sim->state(), 2)), (QStringList{"Camera 1", "Camera 2", "Camera 3"}));
    // The split stays at 4 although setChannels passed "1", because slide show was off.
    QCOMPARE(screenAt(m_sim->state(), 2).value("split").toInt(), 4); // untouched

    {
        // Scoped so this catcher's Cancel answer is gone before the second clear.
        MessageBoxCatcher answerCancel(MessageBox::Cancel);
        QTest::mouseClick(button("clearChannelsBt"), Qt::LeftButton);
        QCOMPARE(answerCancel.texts, QStringList{QObject::tr("Are you sure to clear cell channels?")});
    }
    QTest::qWait(200);
    // After Cancel and a 200 ms wait, all three channels are still on the screen.
    QCOMPARE(channelNames(screenAt(m_sim->state(), 2)).size(), 3);

    MessageBoxCatcher answerOk;
    // This click is answered by the default catcher and clears the three channels.
    QTest::mouseClick(button("clearChannelsBt"), Qt::LeftButton);
    QCOMPARE(answerOk.texts.size(), 1);
    QTRY_VERIFY(channelNames(screenAt(m_sim->state(), 2)).isEmpty());
}

void TestWallgridEndToEnd::setOrClearWithoutASelectedCellSendsNothing()
{
    // Before the first report of a connection no cell is selected: simulate it on the
    // grid the workspace uses, once the reports of the steps before have come (the
    // simulator pushes one after every change, at most every 100 ms).
    QTest::qWait(300);
    // Emptying the grid and clicking -1 leaves no cell selected.
    videoGrid()->clearMatrixCells();
    videoGrid()->slotMatrixCellClicked(-1);
    // The output so far is kept, so that only what the simulator writes afterwards is searched.
    const QString before = m_sim->output();
    MessageBoxCatcher catcher;
    for (const char* name : {"setChannelsBt", "clearChannelsBt", "slideShowBt"})
        QTest::mouseClick(button(name), Qt::LeftButton);
    const QString selectFirst = QObject::tr("Please select a screen first");
    // Each of the three buttons refuses with the same message and opens nothing.
    QCOMPARE(catcher.texts, (QStringList{selectFirst, selectFirst, selectFirst}));
    QVERIFY(!SetCellChannelsDlg::instance()->isVisible());
    QVERIFY(!button("slideShowBt")->isChecked());
    QTest::qWait(200);
    // No "Channels" appears in the new output, so no set or clear reached the simulator.
    QCOMPARE(m_sim->output().mid(before.size()).count("Channels"), 0);

    // Back to a grid from the server.
    button("serverConnectBt")->click(); // disconnect
    connectToWall();
}

void TestWallgridEndToEnd::slideShowRunsAndStops()
{
    clickCell(1); // screen 1 since the swap
    QCOMPARE(videoGrid()->selectedCellNumber(), 1);
    QVERIFY(!button("slideShowBt")->isChecked());
    QTest::mouseClick(button("slideShowBt"), Qt::LeftButton); // opens the dialog for it
    // Opened from the slide show button, the dialog comes with slide show already ticked.
    QVERIFY(SetCellChannelsDlg::instance()->findChild<QCheckBox*>("slideShow")->isChecked());
    // Six channels, a split of 4 and a 5 s interval give two pages: four channels, then the
    // remaining two.
    setChannels(6, true, "4", "5");

    // Split into 4, first page of four channels at once, the next page after 5 s.
    QTRY_COMPARE(channelNames(screenAt(m_sim->state(), 1)), (QStringList{"Camera 1", "Camera 2", "Camera 3", "Camera 4"}));
    QCOMPARE(screenAt(m_sim->state(), 1).value("split").toInt(), 4);
    QVERIFY(button("slideShowBt")->isChecked());
    clickCell(0);
    QVERIFY(!button("slideShowBt")->isChecked()); // the button shows the selected cell's
    clickCell(1);
    QVERIFY(button("slideShowBt")->isChecked());
    // The second page holds Camera 5 and 6. The 8 s timeout leaves margin over the 5 s interval.
    QTRY_COMPARE_WITH_TIMEOUT(channelNames(screenAt(m_sim->state(), 1)), (QStringList{"Camera 5", "Camera 6"}), 8000);
    // Four names again means the show has gone back to its first page.
    QTRY_COMPARE_WITH_TIMEOUT(channelNames(screenAt(m_sim->state(), 1)).size(), 4, 8000); // round again

    QTest::mouseClick(button("slideShowBt"), Qt::LeftButton);
    QVERIFY(!button("slideShowBt")->isChecked());
    WallgridWt* workspace = m_window->wallgridWt();
    // Unchecking the button leaves no screen with a running slide show.
    QVERIFY(workspace->slideShows()->runningScreens().isEmpty());
}

void TestWallgridEndToEnd::channelFileRepublishedWhileTheDialogIsOpen()
{
    clickCell(0);
    QTest::mouseClick(button("setChannelsBt"), Qt::LeftButton);
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::instance();
    dialog->channelTree()->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
    QTest::qWait(20);
    // Replaces the published channels with two renamed ones while a channel is ticked in the open
    // dialog.
    publishChannels(2, " (new)");
    // Runs the channel-file check at once instead of waiting for its timer.
    business().slotDetectChannelXMLTimerTimeout();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->channelTree()->topLevelItem(0)->text(0), QStringLiteral("Lobby (new)"));
    QCOMPARE(dialog->channelTree()->topLevelItem(0)->childCount(), 2);
    // The ticked channel is still listed (same group, device and index), under its new name.
    QCOMPARE(dialog->channelTree()->checkedChannelCount(), 1);
    QCOMPARE(dialog->channelTree()->checkedChannels().first().channelName, QStringLiteral("Camera 1 (new)"));
    dialog->channelTree()->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
    MessageBoxCatcher catcher;
    QTest::mouseClick(dialog->findChild<QPushButton*>("setBt"), Qt::LeftButton);
    // With nothing ticked, Set refuses and the dialog stays open until it is cancelled.
    QCOMPARE(catcher.texts, QStringList{QObject::tr("Please select channels to set")});
    dialog->findChild<QPushButton*>("cancelBt")->click();
    // Twelve channels are published back for the tests that follow.
    publishChannels(12);
    business().slotDetectChannelXMLTimerTimeout();
}

void TestWallgridEndToEnd::disconnectStopsEverything()
{
    clickCell(3);
    QTest::mouseClick(button("setChannelsBt"), Qt::LeftButton);
    // Eight channels in pages of four start a slide show on screen 4's cell.
    setChannels(8, true, "4", "5");
    QVERIFY(button("slideShowBt")->isChecked());
    QTest::mouseClick(button("setChannelsBt"), Qt::LeftButton); // left open

    // Disconnecting must clear the grid, stop the slide shows and close the open dialog.
    QTest::mouseClick(button("serverConnectBt"), Qt::LeftButton);
    QVERIFY(!button("serverConnectBt")->isChecked());
    QVERIFY(!widget("matrixOperBtsBox")->isEnabled());
    QVERIFY(!videoGrid()->findMatrixCell(0));
    QVERIFY(m_window->wallgridWt()->slideShows()->runningScreens().isEmpty());
    QVERIFY(!SetCellChannelsDlg::instance()->isVisible());
    QCOMPARE(widget("serverConnectState")->property("connected").toBool(), false);
    // The simulator itself logs the disconnection.
    QTRY_VERIFY(m_sim->output().contains("disconnected"));
}

void TestWallgridEndToEnd::refusingServerFails()
{
    addServer("Nobody", "127.0.0.2", freeLoopbackPort());
    QCOMPARE(button("serverSelBt")->text(), QStringLiteral("Nobody"));
    MessageBoxCatcher catcher;
    QTest::mouseClick(button("serverConnectBt"), Qt::LeftButton);
    // Up to 10 s for the failure message. The wait dialog, connect button and operation box must
    // all be back in their unconnected state.
    QTRY_COMPARE_WITH_TIMEOUT(catcher.texts, QStringList{QObject::tr("Server connect fail")}, 10000);
    QVERIFY(!WaitDialog::instance()->isVisible());
    QVERIFY(!button("serverConnectBt")->isChecked());
    QVERIFY(!widget("matrixOperBtsBox")->isEnabled());
    QCOMPARE(widget("serverConnectState")->property("connected").toBool(), false);
}

void TestWallgridEndToEnd::simulatorStoppedWhileConnected()
{
    // Emitting the selection signal switches back to Hall wall, because refusingServerFails left
    // Nobody selected.
    emit ZOCOMMON::ZoSingleton<WallgridSignals>::_instance().signalServerSelChanged("Hall wall");
    QCOMPARE(button("serverSelBt")->text(), QStringLiteral("Hall wall"));
    connectToWall();
    QVERIFY(widget("matrixOperBtsBox")->isEnabled());

    MessageBoxCatcher catcher;
    m_sim->kill();
    // Losing the simulator mid-connection shows the same message as failing to connect, and clears
    // the grid.
    QTRY_COMPARE_WITH_TIMEOUT(catcher.texts, QStringList{QObject::tr("Server connect fail")}, 10000);
    QVERIFY(!button("serverConnectBt")->isChecked());
    QVERIFY(!widget("matrixOperBtsBox")->isEnabled());
    QVERIFY(!videoGrid()->findMatrixCell(0));
    QCOMPARE(widget("serverConnectState")->property("connected").toBool(), false);
}

int main(int argc, char* argv[])
{
    // Hands the test class to runInvokedTest and returns its exit code.
    return runInvokedTest<TestWallgridEndToEnd>(argc, argv);
}
#include "tst_wallgridendtoend.moc"
