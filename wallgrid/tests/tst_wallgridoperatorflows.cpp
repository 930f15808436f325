// The operator's flows on a 64-screen wall, end to end: the real main window driven through
// its widgets against a real matrixsim, the wall checked with `matrixsim --dump` after each
// step. Each case checks that the wall the operator gets is the one the window shows.
#include "core/wallgridbusiness.h"
#include "business.h"
#include "core/wallgridsignals.h"
#include "invokedtest.h"
#include "matrixsimprocess.h"
#include "operatorwindow.h"
#include "relaydeskwire.h"
#include "stage/channeltreewt.h"
#include "stage/setcellchannelsdlg.h"
#include "stage/slideshowtours.h"
#include "stage/wallgridwt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <QDir>
#include <QTcpSocket>

#include <limits>
#include <QTemporaryDir>

using namespace WALLGRID;
using relaydesk_testing::MatrixSimProcess;
using relaydesk_testing::freeLoopbackPort;

namespace {

// Screen count given to matrixsim and the cell count every case expects; each rows value in the
// arrange cases must divide it, e.g. 4 rows give 64 / 4 = 16 columns.
constexpr int wallScreens = 64;

// One group "Lobby" of cameras named "Camera 1" ... on device "dev".
QList<ChannelInfo> cameras(int count)
{
    // Each channel has device "dev", index c and group key "g", and is named from c + 1, so index
    // 0 is "Camera 1".
    QList<ChannelInfo> channels;
    for (int c = 0; c < count; ++c)
        channels << ChannelInfo{QStringLiteral("dev"), c, QStringLiteral("Camera %1").arg(c + 1), QStringLiteral("g")};
    return channels;
}

// Names "Camera first" up to "Camera first + count - 1". cameraNames(1, 3) gives Camera 1, Camera
// 2 and Camera 3, the names of the first three channels from cameras().
QStringList cameraNames(int first, int count)
{
    QStringList names;
    for (int c = first; c < first + count; ++c)
        names << QStringLiteral("Camera %1").arg(c);
    return names;
}

// Another workstation on the same wall: sends its operations and hangs up.
bool sendAsAnotherClient(quint16 port, const QList<QJsonObject>& operations)
{
    // Only sends: it does not wait for any reply. Callers poll the simulator's dump to see the
    // operations take effect.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return false;
    socket.write(relaydesk::encodeMessage(relaydesk::helloMessage(QStringLiteral("other"))));
    for (const QJsonObject& operation : operations)
        socket.write(relaydesk::encodeMessage(operation));
    // Returns false if the connection is not made within 3 s or the bytes are not written within 3
    // s; the hello message always goes first.
    const bool written = socket.waitForBytesWritten(3000);
    socket.disconnectFromHost();
    return written;
}

void selectServer(const QString& name)
{
    // Emits the server-selection signal on the shared signals singleton, so the window switches
    // servers just as it would from its own selector.
    emit ZOCOMMON::ZoSingleton<WallgridSignals>::_instance().signalServerSelChanged(name);
}

} // namespace

// Qt Test runs the slots in their declared order against one window and one simulator. Each case
// therefore starts from the wall and window state the previous case left.
class TestWallgridOperatorFlows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void savedArrangementIsTheServersOrder_data();
    void savedArrangementIsTheServersOrder();
    void setOnASplitScreen_data();
    void setOnASplitScreen();
    void setGoesToTheSelectedScreen();
    void leavingTheArrangeStateEndsArrangeMode_data();
    void leavingTheArrangeStateEndsArrangeMode();
    void connectFindingArrangeModeShowsTheRealOrder_data();
    void connectFindingArrangeModeShowsTheRealOrder();
    void setChannelsStaysInsideTheRestoredWindow();
    void channelsNotSentAreNamed_data();
    void channelsNotSentAreNamed();
    void lossAfterRenameIsShown();

private:
    // Runs "Arrage Screen" with the given rows and "Next".
    void startArranging(int rows);
    // Selects the cell and splits it through the "Split Cell" popup.
    void splitCell(int cell, int split);
    // "Set Channels" for the selected cell; the open dialog.
    SetCellChannelsDlg* openSetChannels();
    // Ticks the first `count` channels and presses "Set", leaving the other boxes as they are.
    void tickAndSet(SetCellChannelsDlg* dialog, int count);
    WallgridWt* workspace() const { return m_op->window()->wallgridWt(); }
    // Dumps the simulator on every call, so QTRY_VERIFY can poll it until the server's arrange
    // mode changes.
    bool serverArrangeMode() const { return OperatorWindow::dump(m_sim->port()).value("arrangeMode").toBool(); }
    // Connected, normal state, the video grid showing the server's wall.
    void checkWorkingOnTheWall();

    // The temporary directory becomes the current directory, so the relative WallgridDB folder and
    // the simulator's wall.json both live inside it and go away with it.
    QTemporaryDir m_programDir;
    std::unique_ptr<MatrixSimProcess> m_sim;
    std::unique_ptr<OperatorWindow> m_op;
};

// Runs once for all cases: it publishes the channels, starts the simulator, builds the window and
// connects it. This leaves the window connected with all 64 cells shown.
void TestWallgridOperatorFlows::initTestCase()
{
    // The current directory is set first so the WallgridDB path below and the program's relative
    // files resolve inside the temporary directory.
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("WallgridDB")));
    // "Odd": channels the wire cannot carry as they are, or the server will refuse.
    const QList<ChannelInfo> odd{{"cam;7", 0, "Semicolon camera", "o"},
                                 {"dev", std::numeric_limits<int>::max(), "Huge camera", "o"},
                                 {"D-0123456789abcdef", 0, "Long id camera", "o"},
                                 {"dev", -5, "Negative camera", "o"}};
    // Publishes 24 channels: 20 cameras in "Lobby", then the four odd ones in "Odd". tickAndSet
    // relies on Lobby being the first top-level group in the tree.
    OperatorWindow::publishChannels({GroupInfo{"g", "Lobby", QString()}, GroupInfo{"o", "Odd", QString()}},
                                    cameras(20) + odd);
    // The simulator keeps its wall in wall.json inside the temporary directory.
    m_sim = std::make_unique<MatrixSimProcess>(m_programDir.filePath(QStringLiteral("wall.json")));
    QVERIFY(m_sim->start(freeLoopbackPort(), {"--screens", QString::number(wallScreens)}));

    WallgridBusiness::setChannelTreeReloader(&SetCellChannelsDlg::reloadChannelTree);
    business();
    auto* window = new MainWindow;
    // This size is the "normal" size that setChannelsStaysInsideTheRestoredWindow returns to after
    // enlarging the window.
    window->resize(1456, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    m_op = std::make_unique<OperatorWindow>(window);
    m_op->addServer("Spare wall", "127.0.0.2", freeLoopbackPort()); // nobody there
    m_op->addServer("Big wall", "127.0.0.1", m_sim->port());
    QVERIFY(m_op->connect());
    // The grid is filled once the server's wall arrives, so this waits until all 64 cells exist.
    QTRY_COMPARE(m_op->videoGrid()->matrixCells().size(), wallScreens);
}

void TestWallgridOperatorFlows::cleanupTestCase()
{
    // Only the window is deleted here. The OperatorWindow wrapper is released later, with the test
    // object's members.
    delete m_op->window();
}

void TestWallgridOperatorFlows::startArranging(int rows)
{
    // The handler is registered before the click, because the modal dialog opened by the click
    // runs its own loop until it is closed.
    whenModal<QDialog>([rows](QDialog* dialog) {
        auto* rowEdit = dialog->findChild<QLineEdit*>("rowEdt");
        // The field is cleared first so the typed number replaces the rows already shown, rather
        // than being appended to them.
        rowEdit->clear();
        QTest::keyClicks(rowEdit, QString::number(rows));
        dialog->findChild<QPushButton*>("nextBt")->click();
    });
    QTest::mouseClick(m_op->button("arrangeScreenBt"), Qt::LeftButton);
}

void TestWallgridOperatorFlows::savedArrangementIsTheServersOrder_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // The rows give these grids: 8 x 8, 4 x 16, 16 x 4 and 2 x 32. from and to are positions in
    // the number grid, not screen numbers.
    QTest::newRow("8 x 8, first and last swapped") << 8 << 0 << 63;
    QTest::newRow("4 x 16, 13th and 2nd swapped") << 4 << 12 << 1;
    QTest::newRow("16 x 4, last two swapped") << 16 << 62 << 63;
    QTest::newRow("2 x 32, 40th and 12th swapped") << 2 << 39 << 11;
}

void TestWallgridOperatorFlows::savedArrangementIsTheServersOrder()
{
    QFETCH(int, rows);
    QFETCH(int, from);
    QFETCH(int, to);
    startArranging(rows);
    QVERIFY(m_op->widget("arrangeStateWt")->isVisible());
    // Waits until the grid has a cell for 63, then until the drop target is visible, before
    // dragging onto it.
    QTRY_VERIFY(m_op->numberGrid()->findMatrixCell(wallScreens - 1));
    QTRY_VERIFY(m_op->numberGrid()->findMatrixCell(to)->isVisible());
    // Compared against the order just before the drag, not against 1..64, because earlier rows
    // have already rearranged the wall.
    const QList<int> before = m_op->numberGrid()->matrixCellNumbers();
    QVERIFY(m_op->dragNumber(from, to));
    const QList<int> arranged = m_op->numberGrid()->matrixCellNumbers();
    // A drag swaps exactly the two positions. In the 8 x 8 row, position 0 takes what was at 63,
    // and 63 takes what was at 0.
    QCOMPARE(arranged.at(from), before.at(to));
    QCOMPARE(arranged.at(to), before.at(from));

    QTest::mouseClick(m_op->button("saveArrangeBt"), Qt::LeftButton);
    QVERIFY(m_op->widget("normalStateWt")->isVisible());
    // The window shows the saved order at once; the server's copy may arrive later, hence the QTRY
    // on the dump.
    QCOMPARE(m_op->videoNumbers(), arranged);
    QTRY_COMPARE(OperatorWindow::dumpedOrder(OperatorWindow::dump(m_sim->port())), arranged);
    const QJsonObject wall = OperatorWindow::dump(m_sim->port());
    QCOMPARE(wall.value("rows").toInt(), rows);
    QCOMPARE(wall.value("columns").toInt(), wallScreens / rows);
    QCOMPARE(wall.value("arrangeMode").toBool(), false);
}

void TestWallgridOperatorFlows::splitCell(int cell, int split)
{
    QVERIFY(m_op->clickCell(cell));
    QTest::mouseClick(m_op->button("splitCellBt"), Qt::LeftButton);
    // The popup's buttons are named by split count, e.g. splitScreen_9.
    const QByteArray name = "splitScreen_" + QByteArray::number(split);
    QTest::mouseClick(m_op->button(name.constData()), Qt::LeftButton);
}

SetCellChannelsDlg* TestWallgridOperatorFlows::openSetChannels()
{
    QTest::mouseClick(m_op->button("setChannelsBt"), Qt::LeftButton);
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::instance();
    // Gives nullptr if the dialog singleton is missing or hidden, so the caller's QVERIFY fails
    // instead of driving a closed dialog.
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

void TestWallgridOperatorFlows::tickAndSet(SetCellChannelsDlg* dialog, int count)
{
    // Ticks Camera 1 to Camera count of the first group; count must not exceed its 20 children.
    // Boxes ticked before the call stay ticked.
    QTreeWidgetItem* group = dialog->channelTree()->topLevelItem(0);
    for (int i = 0; i < count; ++i)
        group->child(i)->setCheckState(0, Qt::Checked);
    QTest::mouseClick(dialog->findChild<QPushButton*>("setBt"), Qt::LeftButton);
}

void TestWallgridOperatorFlows::setOnASplitScreen_data()
{
    QTest::addColumn<int>("split");
    QTest::addColumn<int>("ticked");
    QTest::addColumn<QStringList>("shown"); // on the screen right after "Set"
    QTest::addColumn<bool>("tour");
    // When fewer channels are ticked than the split holds, all of them are shown and no tour runs.
    QTest::newRow("split 9, tick 3") << 9 << 3 << cameraNames(1, 3) << false;
    QTest::newRow("split 16, tick 16") << 16 << 16 << cameraNames(1, 16) << false;
    QTest::newRow("split 36, tick 20") << 36 << 20 << cameraNames(1, 20) << false;
    // Nine channels on a 4-way split: Camera 1 to 4 are shown first and a slide-show tour is left
    // running on that screen.
    QTest::newRow("split 4, tick 9: a tour of 4 windows") << 4 << 9 << cameraNames(1, 4) << true;
}

void TestWallgridOperatorFlows::setOnASplitScreen()
{
    QFETCH(int, split);
    QFETCH(int, ticked);
    QFETCH(QStringList, shown);
    QFETCH(bool, tour);
    // The same cell is used in every row. The screen number is read from the selection, because
    // arranging may have given that cell another screen number.
    const int cell = 10;
    splitCell(cell, split);
    const int screen = m_op->videoGrid()->selectedCellNumber();
    // Waits for the server to hold the new split before opening the dialog, since the dialog is
    // expected to open at the screen's split.
    QTRY_COMPARE(OperatorWindow::screen(OperatorWindow::dump(m_sim->port()), screen).value("split").toInt(), split);

    SetCellChannelsDlg* dialog = openSetChannels();
    QVERIFY(dialog);
    // As it opens: slide show ticked, the split box at the screen's split.
    QVERIFY(dialog->findChild<QCheckBox*>("slideShow")->isChecked());
    QCOMPARE(dialog->findChild<QComboBox*>("splitScreen")->currentText(), QString::number(split));
    tickAndSet(dialog, ticked);
    QVERIFY(!dialog->isVisible());

    QTRY_COMPARE(OperatorWindow::channelNames(OperatorWindow::screen(m_sim->state(), screen)), shown);
    // The second dump after the pause must still match. In the tour row, this means the tour's
    // next step must not reach the server within that time.
    QTest::qWait(300); // nothing else follows
    const QJsonObject wall = OperatorWindow::dump(m_sim->port());
    QCOMPARE(OperatorWindow::channelNames(OperatorWindow::screen(wall, screen)), shown);
    QCOMPARE(OperatorWindow::screen(wall, screen).value("split").toInt(), split);
    QCOMPARE(workspace()->slideShows()->isRunning(screen), tour);
    QCOMPARE(m_op->videoGrid()->findMatrixCell(cell)->splitScreenCount(), split);
    // Stopping the tours keeps a running one from changing screens during later cases.
    workspace()->slideShows()->stopAll();
}

void TestWallgridOperatorFlows::setGoesToTheSelectedScreen()
{
    QVERIFY(m_op->clickCell(63));
    const int opened = m_op->videoGrid()->selectedCellNumber();
    SetCellChannelsDlg* dialog = openSetChannels();
    QVERIFY(dialog);
    auto* title = dialog->findChild<QLabel*>("title");
    // The dialog title carries the number of the screen the channels will go to.
    QCOMPARE(title->text(), QObject::tr("Set Cell Channels: Screen %1").arg(opened));

    // The operator picks another cell while the dialog is open: it follows.
    QVERIFY(m_op->clickCell(62));
    const int picked = m_op->videoGrid()->selectedCellNumber();
    QVERIFY(picked != opened);
    // The title and the split box follow the newly selected cell while the dialog stays open.
    QCOMPARE(title->text(), QObject::tr("Set Cell Channels: Screen %1").arg(picked));
    QCOMPARE(dialog->findChild<QComboBox*>("splitScreen")->currentText(),
             QString::number(m_op->videoGrid()->findMatrixCell(62)->splitScreenCount()));
    tickAndSet(dialog, 2);

    QTRY_COMPARE(OperatorWindow::channelNames(OperatorWindow::screen(m_sim->state(), picked)), cameraNames(1, 2));
    const QJsonObject wall = OperatorWindow::dump(m_sim->port());
    QCOMPARE(OperatorWindow::channelNames(OperatorWindow::screen(wall, picked)), cameraNames(1, 2));
    // The screen the dialog was opened for must get nothing; this expects it to have no channels
    // beforehand.
    QVERIFY(OperatorWindow::channelNames(OperatorWindow::screen(wall, opened)).isEmpty());
}

void TestWallgridOperatorFlows::checkWorkingOnTheWall()
{
    QVERIFY(m_op->button("serverConnectBt")->isChecked());
    QVERIFY(m_op->widget("normalStateWt")->isVisible());
    QVERIFY(m_op->videoGrid()->isVisible());
    QTRY_COMPARE(m_op->videoGrid()->matrixCells().size(), wallScreens);
    // Compares the window's order with the server's, so any arrangement the window holds but never
    // saved shows up here.
    QCOMPARE(m_op->videoNumbers(), OperatorWindow::dumpedOrder(OperatorWindow::dump(m_sim->port())));
}

void TestWallgridOperatorFlows::leavingTheArrangeStateEndsArrangeMode_data()
{
    QTest::addColumn<QString>("way");
    // Row names double as the branch selector in the test, compared as exact strings.
    for (const char* way : {"Canel", "Back, then Cancel", "Save Arrange", "disconnect", "another server"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

void TestWallgridOperatorFlows::leavingTheArrangeStateEndsArrangeMode()
{
    QFETCH(QString, way);
    startArranging(8);
    QVERIFY(m_op->widget("arrangeStateWt")->isVisible());
    QTRY_VERIFY(serverArrangeMode());

    if (way == "Canel") {
        QTest::mouseClick(m_op->button("canelBt"), Qt::LeftButton);
    } else if (way == "Back, then Cancel") {
        // Back opens a modal dialog, so its Cancel handler is registered before Back is clicked.
        whenModal<QDialog>([](QDialog* dialog) { dialog->findChild<QPushButton*>("cancelBt")->click(); });
        QTest::mouseClick(m_op->button("backBt"), Qt::LeftButton);
    } else if (way == "Save Arrange") {
        QTest::mouseClick(m_op->button("saveArrangeBt"), Qt::LeftButton);
    } else if (way == "disconnect") {
        QTest::mouseClick(m_op->button("serverConnectBt"), Qt::LeftButton);
    } else {
        selectServer("Spare wall");
    }
    // The arrange widgets hide at once, but the server's arrange mode is cleared asynchronously
    // and is polled.
    QVERIFY(!m_op->widget("arrangeStateWt")->isVisible());
    QTRY_VERIFY(!serverArrangeMode());

    // The disconnect and another-server rows restore the connection to Big wall, so
    // checkWorkingOnTheWall and the next rows see a connected window.
    if (way == "disconnect")
        QVERIFY(m_op->connect());
    if (way == "another server")
        selectServer("Big wall"); // connected again: it was when left
    checkWorkingOnTheWall();
}

void TestWallgridOperatorFlows::connectFindingArrangeModeShowsTheRealOrder_data()
{
    QTest::addColumn<QString>("leaveBy");
    QTest::newRow("Canel") << "canelBt";
    QTest::newRow("Save Arrange, nothing moved") << "saveArrangeBt";
}

void TestWallgridOperatorFlows::connectFindingArrangeModeShowsTheRealOrder()
{
    QFETCH(QString, leaveBy);
    // The window must be disconnected while the other client changes the wall, so it finds the
    // change only on reconnecting.
    QTest::mouseClick(m_op->button("serverConnectBt"), Qt::LeftButton); // disconnect
    QJsonArray reversed;
    QList<int> order;
    // Indexes 63..0 are sent, while the dumped order is expected as 64..1. Index 63, the first
    // sent, is expected as number 64 in first place.
    for (int index = wallScreens - 1; index >= 0; --index) {
        reversed.append(index);
        order << index + 1;
    }
    // Another workstation arranges the wall and leaves it in arrange mode.
    QVERIFY(sendAsAnotherClient(m_sim->port(), {QJsonObject{{"op", "setWallSize"}, {"rows", 4}, {"columns", 16}},
                                                QJsonObject{{"op", "setScreenOrder"}, {"order", reversed}},
                                                QJsonObject{{"op", "setArrangeMode"}, {"on", true}}}));
    QTRY_VERIFY(serverArrangeMode());
    QCOMPARE(OperatorWindow::dumpedOrder(OperatorWindow::dump(m_sim->port())), order);

    QVERIFY(m_op->connect());
    // On connecting, the window must enter the arrange state itself, showing the server's order
    // and its 4 rows.
    QTRY_VERIFY(m_op->widget("arrangeStateWt")->isVisible());
    QTRY_COMPARE(m_op->numberGrid()->matrixCellNumbers(), order);
    int rows = 0;
    int columns = 0;
    m_op->numberGrid()->getRowColumnCount(rows, columns);
    QCOMPARE(rows, 4);

    // leaveBy is the object name of the button that ends arrange mode.
    QTest::mouseClick(m_op->button(leaveBy.toLatin1().constData()), Qt::LeftButton);
    QTRY_VERIFY(!serverArrangeMode());
    const QJsonObject wall = OperatorWindow::dump(m_sim->port());
    // Whichever button ends arrange mode, the other client's order and rows stay on the server.
    // The wall stays 4 x 16 and reversed for the cases that follow.
    QCOMPARE(OperatorWindow::dumpedOrder(wall), order);
    QCOMPARE(wall.value("rows").toInt(), 4);
    checkWorkingOnTheWall();
    QCOMPARE(m_op->videoNumbers(), order);
}

void TestWallgridOperatorFlows::setChannelsStaysInsideTheRestoredWindow()
{
    QWidget* window = m_op->window();
    const QSize normal = window->size();
    // The dialog is opened inside the enlarged window, so that it can be placed where the normal
    // size cannot contain it.
    window->resize(1900, 1000); // as maximised on a large screen
    QVERIFY(m_op->clickCell(0));
    SetCellChannelsDlg* dialog = openSetChannels();
    QVERIFY(dialog);
    // Places the dialog flush in its parent's bottom-right corner. With parent width W and dialog
    // width w, x = W - w; y is set the same way from the heights.
    dialog->move(dialog->parentWidget()->width() - dialog->width(), dialog->parentWidget()->height() - dialog->height());

    window->resize(normal);
    QWidget* area = dialog->parentWidget();
    // After shrinking, the dialog must be moved back inside its parent's area, and both buttons
    // must lie within the window.
    QTRY_VERIFY(area->rect().contains(dialog->geometry()));
    for (const char* name : {"setBt", "cancelBt"}) {
        auto* button = dialog->findChild<QPushButton*>(name);
        QVERIFY2(window->rect().contains(QRect(button->mapTo(window, QPoint(0, 0)), button->size())), name);
    }
    // Closing the dialog here lets later cases open it fresh.
    dialog->findChild<QPushButton*>("cancelBt")->click();
}

void TestWallgridOperatorFlows::channelsNotSentAreNamed_data()
{
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QStringList>("shown"); // on the screen afterwards; empty: as before
    QTest::addColumn<QStringList>("named"); // in the message
    QTest::addColumn<bool>("staysOpen");
    // Four are ticked but only two reach the screen; the other two must be named in the one
    // message, and the dialog closes.
    QTest::newRow("some cannot be sent")
        << QStringList{"Camera 1", "Semicolon camera", "Huge camera", "Long id camera"}
        << QStringList{"Camera 1", "Semicolon camera"} << QStringList{"Huge camera", "Long id camera"} << false;
    // When nothing can be sent, the dialog stays open and the screen keeps what it had.
    QTest::newRow("none can be sent") << QStringList{"Huge camera"} << QStringList() << QStringList{"Huge camera"} << true;
    // Here the request is sent but refused, so the message must name the operation and the word
    // "channel". The screen keeps its old channels.
    QTest::newRow("the server refuses") << QStringList{"Negative camera"} << QStringList()
                                        << QStringList{"setScreenChannels", "channel"} << false;
}

void TestWallgridOperatorFlows::channelsNotSentAreNamed()
{
    QFETCH(QStringList, ticked);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, named);
    QFETCH(bool, staysOpen);
    QVERIFY(m_op->clickCell(20));
    const int screen = m_op->videoGrid()->selectedCellNumber();
    // The screen's channels are recorded before the change, for the rows where they must stay the
    // same.
    const QStringList before = OperatorWindow::channelNames(OperatorWindow::screen(OperatorWindow::dump(m_sim->port()), screen));
    SetCellChannelsDlg* dialog = openSetChannels();
    QVERIFY(dialog);
    for (const QString& name : ticked)
        dialog->channelTree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0)->setCheckState(0, Qt::Checked);
    // Confirms the tree has exactly the named boxes ticked before Set is pressed.
    QCOMPARE(dialog->channelTree()->checkedChannelCount(), ticked.size());

    // The catcher exists before the click so that the message box shown by Set is captured.
    MessageBoxCatcher catcher;
    QTest::mouseClick(dialog->findChild<QPushButton*>("setBt"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(catcher.texts.size(), 1, 5000);
    for (const QString& name : named)
        QVERIFY2(catcher.texts.first().contains(name), qPrintable(catcher.texts.first()));
    QCOMPARE(dialog->isVisible(), staysOpen);
    if (staysOpen) {
        // The ticks are kept for another try. They are cleared before Cancel so the next row
        // starts with nothing ticked.
        QCOMPARE(dialog->channelTree()->checkedChannelCount(), ticked.size()); // for another try
        dialog->channelTree()->uncheckAllItems();
        dialog->findChild<QPushButton*>("cancelBt")->click();
    }
    // The pause lets any late request reach the server before the dump, and before the final check
    // that only one message appeared.
    QTest::qWait(300);
    const QJsonObject wall = OperatorWindow::dump(m_sim->port());
    QCOMPARE(OperatorWindow::channelNames(OperatorWindow::screen(wall, screen)), shown.isEmpty() ? before : shown);
    if (shown.contains("Semicolon camera"))
        QCOMPARE(OperatorWindow::screen(wall, screen).value("channels").toArray().at(1).toObject().value("deviceId").toString(),
                 QStringLiteral("cam;7"));
    QCOMPARE(catcher.texts.size(), 1);
}

void TestWallgridOperatorFlows::lossAfterRenameIsShown()
{
    checkWorkingOnTheWall();
    // The edit dialog is modal, so the rename handler is registered before the edit button is
    // clicked.
    whenModal<ModifyMatrixServerDlg>([](ModifyMatrixServerDlg* dialog) {
        dialog->findChild<QLineEdit*>("serverName")->setText("Renamed wall");
        dialog->findChild<QPushButton*>("saveBt")->click();
    });
    QTest::mouseClick(m_op->button("serverEditBt"), Qt::LeftButton);
    QCOMPARE(m_op->button("serverSelBt")->text(), QStringLiteral("Renamed wall"));
    QVERIFY(m_op->button("serverConnectBt")->isChecked()); // a rename keeps the connection

    {
        MessageBoxCatcher catcher;
        m_sim->kill();
        // Exactly one message, the connect-failure text, must appear within 10 s of the simulator
        // being killed.
        QTRY_COMPARE_WITH_TIMEOUT(catcher.texts, QStringList{QObject::tr("Server connect fail")}, 10000);
    }
    // After the loss, the connection button is unchecked, the operation buttons are disabled and
    // the grid has no cells.
    QVERIFY(!m_op->button("serverConnectBt")->isChecked());
    QVERIFY(!m_op->widget("matrixOperBtsBox")->isEnabled());
    QVERIFY(!m_op->videoGrid()->findMatrixCell(0));

    // Back to work under the new name.
    QVERIFY(m_sim->start(m_sim->port()));
    QVERIFY(m_op->connect());
    checkWorkingOnTheWall();
}

int main(int argc, char* argv[])
{
    return runInvokedTest<TestWallgridOperatorFlows>(argc, argv);
}

#include "tst_wallgridoperatorflows.moc"
