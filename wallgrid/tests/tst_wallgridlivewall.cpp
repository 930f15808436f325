// Several workstations on one wall: Wallgrid's window against a real matrixsim, while a
// second SDK connection to the same simulator changes the wall as another workstation
// would. Wallgrid follows the reports the simulator pushes, without any action.
#include "core/mainwindow.h"
#include "business.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"
#include "invokedtest.h"
#include "matrixsimprocess.h"
#include "messageboxcatcher.h"
#include "modalanswer.h"
#include "relaydesk.h"
#include "stage/adjustmatrixcellnumwt.h"
#include "stage/adjustmatrixcellvideowt.h"
#include "stage/channeltreewt.h"
#include "stage/channelwt.h"
#include "stage/matrixcellforadjustvideo.h"
#include "stage/setcellchannelsdlg.h"
#include "stage/slideshowtours.h"
#include "stage/wallgridwt.h"
#include "stage/wallpresetsdlg.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QMimeData>
#include <QListWidget>
#include <QScopeGuard>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace WALLGRID;
using relaydesk_testing::MatrixSimProcess;
using relaydesk_testing::freeLoopbackPort;

namespace {

// Windows a cell shows once the event loop ran (replaced ones are hidden until deleted).
int windowCount(const QWidget* cell)
{
    // findChildren searches recursively, so windows nested below the cell are counted too.
    const auto windows = cell->findChildren<ChannelWt*>();
    return int(std::count_if(windows.begin(), windows.end(), [](const ChannelWt* w) { return !w->isHidden(); }));
}

// Numbers start at 0 while names start at "Camera 1": cameras(3) gives numbers 0, 1 and 2 named
// Camera 1 to Camera 3, all in group "g", the Lobby group stored in initTestCase.
QList<ChannelInfo> cameras(int count)
{
    QList<ChannelInfo> channels;
    for (int c = 0; c < count; ++c)
        channels << ChannelInfo{QStringLiteral("dev"), c, QStringLiteral("Camera %1").arg(c + 1), QStringLiteral("g")};
    return channels;
}

// Gives one entry per window in order, empty for a window without a channel, so a four-window cell
// with three channels yields a fourth empty name.
QStringList windowNames(const MatrixCellForAdjustVideo* cell)
{
    QStringList names;
    for (const ChannelWt* window : cell->channelWts())
        names << window->channelName();
    return names;
}

// The other workstation: its own SDK object on the same simulator.
class OtherWorkstation
{
public:
    // One OtherWorkstation holds one SDK object for its whole life and gives it back only in the
    // destructor.
    OtherWorkstation() : m_wall(GetWallgrid()) {}
    ~OtherWorkstation() { ReleaseWallgrid(m_wall); }
    bool connectTo(quint16 port)
    {
        m_wall->connectServer("127.0.0.1", port);
        // Connection is proven by polling isConnected for up to 5 s; false means it never
        // connected in that time.
        return QTest::qWaitFor([this] { return m_wall->isConnected(); }, 5000);
    }
    // Because m_other is a unique_ptr, (*m_other)->splitScreen(...) goes through this operator to
    // any MatrixWallControl method.
    MatrixWallControl* operator->() const { return m_wall; }
    int setChannels(int screenIndex, const QStringList& names)
    {
        // Builds the SDK's fixed-size entries; qstrncpy cuts names to the buffer size and
        // terminates them, and numbers and positions are 1-based: {"Elsewhere 1", "Elsewhere 2"}
        // become channels 1 and 2 at positions 1 and 2.
        std::vector<RelaydeskChannelEntry> entries(size_t(names.size()));
        for (int i = 0; i < names.size(); ++i) {
            qstrncpy(entries[size_t(i)].channelName, names.at(i).toLocal8Bit().constData(), RELAYDESK_CHANNEL_NAME_SIZE);
            qstrncpy(entries[size_t(i)].deviceId, "other", RELAYDESK_DEVICE_ID_SIZE);
            entries[size_t(i)].channelNumber = i + 1;
            entries[size_t(i)].position = i + 1;
            entries[size_t(i)].streamType = 1;
        }
        // screenIndex is 0-based (setChannels(6, ...) changes screen 7); the SDK's result is
        // returned, and the tests expect 0.
        return m_wall->setScreenChannels(screenIndex, entries.data(), names.size());
    }

private:
    MatrixWallControl* m_wall;
};

} // namespace

// All slots share one window, one simulator and one other workstation, so they run in order and
// each depends on the wall the ones before left behind.
class TestWallgridLiveWall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void splitElsewhereShowsWithinASecondKeepingTheSelection();
    void arrangeStateHoldsReportsUntilLeft();
    void serverArrangedElsewhereFollowsItsReports();
    void setChannelsDialogClosesWhenItsScreenVanishes();
    void presetsFromTheWorkspace();
    void windowsShowTheChannelsSentFromHere();
    void dropOntoAWindow_data();
    void dropOntoAWindow();

private:
    // Looks a widget up by object name anywhere in the window; null if none matches.
    template <typename T = QWidget>
    T* widget(const char* name) const { return m_window->findChild<T*>(QLatin1String(name)); }
    QPushButton* button(const char* name) const { return widget<QPushButton>(name); }
    AdjustMatrixCellVideoWt* videoGrid() const { return widget<AdjustMatrixCellVideoWt>("adjustMatrixCellVideoWt"); }
    AdjustMatrixCellNumWt* numberGrid() const { return widget<AdjustMatrixCellNumWt>("adjustMatrixCellNumWt"); }
    // Sends press and release to the window's QWindow, so the click is routed through the window
    // as a user's click is; a failing QVERIFY inside ends only this helper.
    void clickCell(int index);
    // Maps a 1-based screen number to the grid index of its cell, -1 when no cell shows it; the
    // tests never assume index equals number minus one.
    int cellOfScreen(int screenNumber) const;

    QTemporaryDir m_programDir;
    std::unique_ptr<MatrixSimProcess> m_sim;
    MainWindow* m_window = nullptr;
    std::unique_ptr<OtherWorkstation> m_other;
};

void TestWallgridLiveWall::initTestCase()
{
    // Working in the temporary directory keeps WallgridDB and wall.json out of the real program's
    // files.
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("WallgridDB")));
    auto& chanbook = ZOCOMMON::ZoSingleton<Chanbook>::_instance();
    // The channel book gets one group and eight cameras before the window is made, so the
    // set-channels tree has rows to drag.
    chanbook.beginWrite();
    chanbook.addAllGroups({GroupInfo{QStringLiteral("g"), QStringLiteral("Lobby"), QString()}});
    chanbook.addAllChannels(cameras(8));
    chanbook.endWrite();
    WallgridBusiness::setChannelTreeReloader(&SetCellChannelsDlg::reloadChannelTree);
    m_sim = std::make_unique<MatrixSimProcess>(m_programDir.filePath(QStringLiteral("wall.json")));
    // A 2 x 6 wall gives 12 screens, cell indexes 0 to 11.
    QVERIFY(m_sim->start(freeLoopbackPort(), {"--rows", "2", "--columns", "6"}));
    business().addServer(MatrixServerInfo{QStringLiteral("{live}"), QStringLiteral("Hall wall"),
                                          QStringLiteral("127.0.0.1"), m_sim->port(), {}, {}});
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTest::mouseClick(button("serverConnectBt"), Qt::LeftButton);
    // Cell 11 is the last of the 12, so its presence means the whole wall report arrived.
    QTRY_VERIFY_WITH_TIMEOUT(videoGrid()->findMatrixCell(11), 5000);
    m_other = std::make_unique<OtherWorkstation>();
    // The other workstation connects only after this window holds the wall, so its changes arrive
    // as reports to a ready window.
    QVERIFY(m_other->connectTo(m_sim->port()));
}

void TestWallgridLiveWall::cleanupTestCase()
{
    m_other.reset();
    delete m_window;
}

void TestWallgridLiveWall::init()
{
    // Every slot must start and end in the normal state; one left in arrange state fails the next
    // slot here.
    QVERIFY(widget("normalStateWt")->isVisible());
}

void TestWallgridLiveWall::clickCell(int index)
{
    QWidget* cell = videoGrid()->findMatrixCell(index);
    QVERIFY(cell);
    // The point is mapped into window coordinates for the event and into global ones for its
    // screen position.
    const QPoint inWindow = cell->mapTo(m_window, cell->rect().center());
    for (auto [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::MouseButtons(Qt::LeftButton)},
                                 std::pair{QEvent::MouseButtonRelease, Qt::MouseButtons(Qt::NoButton)}}) {
        QMouseEvent event(type, inWindow, m_window->mapToGlobal(inWindow), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(m_window->windowHandle(), &event);
    }
}

int TestWallgridLiveWall::cellOfScreen(int screenNumber) const
{
    const MatrixCell* cell = videoGrid()->findMatrixCellByNumber(screenNumber);
    return cell ? cell->cellIndex() : -1;
}

void TestWallgridLiveWall::splitElsewhereShowsWithinASecondKeepingTheSelection()
{
    clickCell(3);
    const int selected = videoGrid()->selectedCellNumber();
    QVERIFY(selected > 0);

    // Screen index 4 is screen 5; splitting it into 16 must show 16 windows within a second while
    // the selection from clickCell(3) stays.
    QCOMPARE((*m_other)->splitScreen(4, 16), 0); // screen 5
    QTRY_COMPARE_WITH_TIMEOUT(windowCount(videoGrid()->findMatrixCell(cellOfScreen(5))), 16, 1000);
    QCOMPARE(videoGrid()->selectedCellNumber(), selected);
}

void TestWallgridLiveWall::arrangeStateHoldsReportsUntilLeft()
{
    // The handler is set before the click that opens the modal dialog: it enters 3 rows and
    // presses next.
    whenModal<QDialog>([](QDialog* dialog) {
        auto* rows = dialog->findChild<QLineEdit*>("rowEdt");
        rows->clear();
        QTest::keyClicks(rows, "3");
        dialog->findChild<QPushButton*>("nextBt")->click();
    });
    QTest::mouseClick(button("arrangeScreenBt"), Qt::LeftButton);
    QVERIFY(widget("arrangeStateWt")->isVisible());
    // The simulator's own state confirms the server was put in arrange mode.
    QTRY_VERIFY(m_sim->state().value("arrangeMode").toBool());

    QCOMPARE((*m_other)->splitScreen(1, 9), 0); // screen 2, while this operator arranges
    // The simulator confirms the split, and the 500 ms wait below gives its report time to reach
    // this window.
    QTRY_COMPARE(m_sim->state().value("screens").toArray().at(1).toObject().value("split").toInt(), 9);
    QTest::qWait(500); // its report had every chance to arrive
    int rows = 0;
    int columns = 0;
    numberGrid()->getRowColumnCount(rows, columns);
    QCOMPARE(rows, 3); // the operator's grid, not the server's 2 x 6
    QVERIFY(widget("arrangeStateWt")->isVisible());

    // Leaving arrange state must apply the newest held report, screen 2 in 9 windows, and turn the
    // server's arrange mode off.
    QTest::mouseClick(button("canelBt"), Qt::LeftButton);
    QVERIFY(widget("normalStateWt")->isVisible());
    // Leaving, the newest wall shows, with the arrange mode the server was told to leave.
    QTRY_COMPARE_WITH_TIMEOUT(windowCount(videoGrid()->findMatrixCell(cellOfScreen(2))), 9, 1000);
    QTRY_VERIFY(!m_sim->state().value("arrangeMode").toBool());
    // After 300 ms the window must still be in the normal state, so no late report switched it
    // back.
    QTest::qWait(300);
    QVERIFY(widget("normalStateWt")->isVisible());
}

void TestWallgridLiveWall::serverArrangedElsewhereFollowsItsReports()
{
    // Arrange mode set at the other workstation switches this window to arrange state and back
    // within a second each; cell 11 returning shows the full 12-screen grid was rebuilt.
    QCOMPARE((*m_other)->setArrangeMode(true), 0);
    QTRY_VERIFY_WITH_TIMEOUT(widget("arrangeStateWt")->isVisible(), 1000);
    QCOMPARE((*m_other)->setArrangeMode(false), 0);
    QTRY_VERIFY_WITH_TIMEOUT(widget("normalStateWt")->isVisible(), 1000);
    QTRY_VERIFY(videoGrid()->findMatrixCell(11));
}

void TestWallgridLiveWall::setChannelsDialogClosesWhenItsScreenVanishes()
{
    clickCell(cellOfScreen(12));
    QTest::mouseClick(button("setChannelsBt"), Qt::LeftButton);
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::instance();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->targetScreenNumber(), 12);

    // A server whose wall shrank to six screens.
    MatrixCellsLayoutInfo shrunk;
    // A 2 x 3 layout of six screens, each split in 4, sent through the signal as a server report
    // would arrive; screen 12 is gone, so the dialog targeting it must close with exactly one
    // message naming screen 12.
    shrunk.screenCount = 6;
    shrunk.rows = 2;
    shrunk.columns = 3;
    for (int number = 1; number <= 6; ++number) {
        ScreenSplitInfo split;
        split.screenNumber = number;
        split.splitCount = 4;
        shrunk.screenSplits.append(split);
        shrunk.screenNumbers.append(number);
    }
    MessageBoxCatcher catcher;
    emit ZOCOMMON::ZoSingleton<WallgridSignals>::_instance().signalMatrixCellsLayoutInfo(shrunk);
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(catcher.texts, QStringList{QObject::tr("Screen %1 is no longer on the wall").arg(12)});

    // A real change makes the simulator report its 12-screen wall again, replacing the faked one.
    QCOMPARE((*m_other)->splitScreen(0, 1), 0); // a change: back to the real wall
    QTRY_VERIFY_WITH_TIMEOUT(videoGrid()->findMatrixCell(11), 1000);
}

void TestWallgridLiveWall::presetsFromTheWorkspace()
{
    // Screen 1 is index 0 in the simulator's screens array.
    auto splitOfScreen1 = [this] { return m_sim->state().value("screens").toArray().at(0).toObject().value("split").toInt(); };
    QCOMPARE((*m_other)->splitScreen(0, 9), 0);
    QTRY_COMPARE(splitOfScreen1(), 9);
    const QString garbage = m_programDir.filePath(QStringLiteral("garbage.json"));
    const QString exported = m_programDir.filePath(QStringLiteral("exported.json"));
    QFile file(garbage);
    // The file has a valid format header but one empty preset, which import must refuse with a
    // message.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{\"format\":\"wallgrid-presets\",\"version\":1,\"presets\":[{}]}") > 0);
    file.close();

    bool walked = false;
    whenModal<WallPresetsDlg>([&](WallPresetsDlg* dialog) {
        // The guard rejects the dialog even when a QCOMPARE returns early, so the click below
        // returns; walked is set only at the end, proving every step ran.
        const auto close = qScopeGuard([dialog] { dialog->reject(); });
        auto* list = dialog->findChild<QListWidget*>("presetList");
        auto click = [dialog](const char* name) { QTest::mouseClick(dialog->findChild<QPushButton*>(name), Qt::LeftButton); };
        QCOMPARE(list->count(), 0);
        dialog->findChild<QLineEdit*>("presetNameEdit")->setText(QStringLiteral("Incident"));
        // Saved while screen 1 is split in 9; changed to 25 elsewhere, recalling the preset must
        // bring it back to 9 within 2 s.
        click("saveBt");
        QTRY_COMPARE(list->count(), 1);

        QCOMPARE((*m_other)->splitScreen(0, 25), 0); // changed elsewhere
        QTRY_COMPARE(splitOfScreen1(), 25);
        list->setCurrentRow(0);
        click("recallBt");
        QTRY_COMPARE_WITH_TIMEOUT(splitOfScreen1(), 9, 2000);

        {
            MessageBoxCatcher catcher;
            dialog->importFrom(garbage);
            QCOMPARE(catcher.texts.size(), 1);
            // Only the prefix is compared: arg(QString()) leaves "Nothing was imported. ", and
            // whatever detail follows is not checked.
            QVERIFY2(catcher.texts.first().startsWith(WallPresetsDlg::tr("Nothing was imported. %1").arg(QString())), qPrintable(catcher.texts.first()));
        }
        QCOMPARE(list->count(), 1);
        // Export, delete after the confirmation, then import again must restore the one preset
        // under the same name.
        dialog->exportTo(exported);
        {
            MessageBoxCatcher answerOk;
            list->setCurrentRow(0);
            click("deleteBt");
            QCOMPARE(answerOk.texts, QStringList{WallPresetsDlg::tr("Delete preset \"%1\"?").arg("Incident")});
        }
        QCOMPARE(list->count(), 0);
        dialog->importFrom(exported);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Incident"));
        walked = true;
    });
    QTest::mouseClick(button("presetsBt"), Qt::LeftButton);
    QVERIFY(walked);
}

void TestWallgridLiveWall::windowsShowTheChannelsSentFromHere()
{
    MatrixCellForAdjustVideo* cell = videoGrid()->findMatrixCellByNumber(7);
    QVERIFY(cell);
    QList<ChannelInfo> channels = cameras(3);
    channels[2].channelName = QStringLiteral("Camera 3 at the loading bay of the north warehouse, gate B");
    business().setScreenChannels(7, channels);
    // Three channels on a four-window cell leave the fourth window's name empty.
    QCOMPARE(windowNames(cell), (QStringList{"Camera 1", "Camera 2", channels[2].channelName, QString()}));
    const ChannelWt* longName = cell->channelWts().at(2);
    // The long name is cut to end in an ellipsis (U+2026) at the font sized for the window's
    // height, while the tooltip keeps the full name.
    const QString shown = longName->shownText(ChannelWt::nameFont(cell->font(), longName->height()));
    QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.size() < channels[2].channelName.size(), qPrintable(shown));
    QCOMPARE(longName->toolTip(), channels[2].channelName);
    QVERIFY(cell->notes().isEmpty());

    // Changed at another workstation to as many channels: still names (the count cannot
    // tell); to another count: the count, never the old names.
    QCOMPARE(m_other->setChannels(6, {"Elsewhere 1", "Elsewhere 2"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!videoGrid()->findMatrixCellByNumber(7)->notes().isEmpty(), 1000);
    cell = videoGrid()->findMatrixCellByNumber(7);
    QCOMPARE(cell->notes(), QStringList{MatrixCellForAdjustVideo::tr("%n channel(s)", nullptr, 2)});
    QCOMPARE(windowNames(cell), (QStringList{QString(), QString(), QString(), QString()}));

    // A slide show is marked while it runs.
    m_window->wallgridWt()->slotScreenChannelsSet(7, cameras(6), 4, 30);
    QVERIFY(cell->notes().contains(MatrixCellForAdjustVideo::tr("Slide show")));
    QCOMPARE(windowNames(cell), (QStringList{"Camera 1", "Camera 2", "Camera 3", "Camera 4"}));
    m_window->wallgridWt()->slideShows()->stop(7);
    QVERIFY(cell->notes().isEmpty());
}

void TestWallgridLiveWall::dropOntoAWindow_data()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("changedElsewhere");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("a channel onto the second window") << false << false << QStringList{"Camera 1", "Camera 6", "Camera 3"};
    QTest::newRow("a group fills the windows") << true << false << QStringList{"Camera 1", "Camera 2", "Camera 3", "Camera 4"};
    QTest::newRow("a channel onto a screen changed elsewhere") << false << true << QStringList{"Elsewhere"};
}

void TestWallgridLiveWall::dropOntoAWindow()
{
    QFETCH(bool, group);
    QFETCH(bool, changedElsewhere);
    QFETCH(QStringList, shown);
    // Screen 8 is index 7 in the simulator's screens array.
    auto namesOnScreen8 = [this] {
        QStringList names;
        for (const QJsonValue& channel : m_sim->state().value("screens").toArray().at(7).toObject().value("channels").toArray())
            names << channel.toObject().value("name").toString();
        return names;
    };
    // Three cameras are set from here first; in the third row the other workstation then replaces
    // them with one channel.
    business().setScreenChannels(8, cameras(3));
    if (changedElsewhere)
        QCOMPARE(m_other->setChannels(7, {"Elsewhere"}), 0);
    const QStringList before = changedElsewhere ? QStringList{"Elsewhere"} : QStringList{"Camera 1", "Camera 2", "Camera 3"};
    QTRY_COMPARE(namesOnScreen8(), before);
    QTest::qWait(150); // its report is in

    clickCell(cellOfScreen(8));
    QTest::mouseClick(button("setChannelsBt"), Qt::LeftButton);
    QAbstractItemModel* tree = SetCellChannelsDlg::instance()->channelTree()->model();
    const QModelIndex lobby = tree->index(0, 0);
    // Row 0 of the tree is the Lobby group and row 5 below it is Camera 6, so a drop of the
    // channel puts Camera 6 into the second window.
    QMimeData* dragged = tree->mimeData({group ? lobby : tree->index(5, 0, lobby)});
    QVERIFY(dragged);
    MatrixCellForAdjustVideo* cell = videoGrid()->findMatrixCellByNumber(8);
    // The window's geometry is in its parent's coordinates and is used as the point within the
    // cell.
    const QPoint onSecondWindow = cell->channelWts().at(1)->geometry().center();
    QDragEnterEvent enter(onSecondWindow, Qt::CopyAction, dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cell, &enter);
    QVERIFY(enter.isAccepted());
    // The hovered window is marked while the drag is over it and cleared to -1 by the drop.
    QCOMPARE(cell->dropWindow(), 1); // framed while the drag hovers
    MessageBoxCatcher catcher;
    QDropEvent drop(onSecondWindow, Qt::CopyAction, dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cell, &drop);
    // The mime data from the model's mimeData is owned here and deleted after the drop.
    delete dragged;
    QCOMPARE(cell->dropWindow(), -1);
    // A drop onto a screen changed elsewhere shows one message and leaves the simulator at
    // "Elsewhere".
    QCOMPARE(catcher.texts.size(), changedElsewhere ? 1 : 0);
    QTRY_COMPARE(namesOnScreen8(), shown);
    // mid(0, 0) gives an empty list, so the window names are not compared in the changed-elsewhere
    // row.
    QTRY_COMPARE(windowNames(videoGrid()->findMatrixCellByNumber(8)).mid(0, changedElsewhere ? 0 : shown.size()),
                 changedElsewhere ? QStringList() : shown);
    // The dialog is closed so the next data row opens it afresh.
    SetCellChannelsDlg::instance()->reject();
}

int main(int argc, char* argv[])
{
    return runInvokedTest<TestWallgridLiveWall>(argc, argv);
}
#include "tst_wallgridlivewall.moc"
