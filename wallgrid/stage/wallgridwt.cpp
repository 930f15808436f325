/*
 * Drives the wall workspace: servers and the connection, numbering the wall's screens, splitting
 * screens into windows, channels and slide shows. Clicks and hub notifications arrive as slots,
 * and commands go out through the WallgridBusiness singleton. The server's layout reports come
 * back through slotMatrixCellsLayoutInfo, which rebuilds the video grid unless this operator is
 * arranging. m_arrangingHere, m_reportHeld and m_leavingArrangeMode order that exchange. Slide
 * shows are stopped wherever a screen's windows or channels change under them.
 */
#include "stage/wallgridwt.h"

#include "stage/adjustmatrixcellnumwt.h"
#include "stage/adjustmatrixcellvideowt.h"
#include "stage/arrangescreendlg.h"
#include "stage/matrixcellforadjustvideo.h"
#include "stage/matrixcellsstage.h"
#include "widgets/messagebox.h"
#include "servers/modifymatrixserverdlg.h"
#include "servers/serverselectwt.h"
#include "stage/setcellchannelsdlg.h"
#include "stage/slideshowtours.h"
#include "stage/splitscreenwt.h"
#include "stage/wallpresetsdlg.h"
#include "ui_wallgridwt.h"
#include "widgets/waitdialog.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"

#include <QUuid>

namespace WALLGRID {

namespace {

// slotServerAddBtClicked refuses a new server once this many are stored.
constexpr int maxServerCount = 10;
constexpr int connectTimeoutMs = 15000;
// Windows each screen gets right after an arrangement is saved.
constexpr int arrangedSplitCount = 4;

WallgridBusiness& business()
{
    return ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
}

WallgridSignals& hub()
{
    return ZOCOMMON::ZoSingleton<WallgridSignals>::_instance();
}

// Returns the button the operator pressed, which confirmed compares against Ok.
int prompt(QWidget* parent, const QString& text, int buttons)
{
    return MessageBox::information(parent, QObject::tr("Prompt"), text, buttons);
}

bool confirmed(QWidget* parent, const QString& text)
{
    return prompt(parent, text, MessageBox::Ok | MessageBox::Cancel) == MessageBox::Ok;
}

// Places a pop-up above the button: left edges aligned, its bottom at the button's top.
QStringList channelNames(const QList<ChannelInfo>& channels)
{
    QStringList names;
    for (const ChannelInfo& channel : channels)
        names << channel.channelName;
    return names;
}

void showAbove(QWidget* popup, QWidget* button)
{
    const QPoint topLeft = button->mapToGlobal(QPoint(0, 0));
    popup->move(topLeft.x(), topLeft.y() - popup->height());
    popup->show();
}

} // namespace

WallgridWt::WallgridWt(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::WallgridWt>())
{
    m_ui->setupUi(this);
    m_serverSelectWt = new ServerSelectWt(this);
    m_splitScreenWt = new SplitScreenWt(this);
    m_slideShows = new SlideShowTours(this);
    // Both grids come from the stage widget rather than being created here.
    m_numberGrid = m_ui->matrixCellsStage->adjustMatrixCellNumWt();
    m_videoGrid = m_ui->matrixCellsStage->adjustMatrixCellVideoWt();

    m_ui->serverAddBt->setIcon(QIcon(QStringLiteral(":/wallgridWt/images/serverAddBt_icon.png")));
    setCurrentServer(business().firstServer().serverName);
    m_serverSelectWt->hide();
    m_splitScreenWt->hide();
    // The operation row stays off until slotServerConnectState reports a working connection.
    m_ui->matrixOperBtsBox->setEnabled(false);
    updateServerButtons();

    MatrixOperButtonsBox* box = m_ui->matrixOperBtsBox;
    connect(m_ui->serverAddBt, &QPushButton::clicked, this, &WallgridWt::slotServerAddBtClicked);
    connect(m_ui->serverSelBt, &QPushButton::clicked, this, &WallgridWt::slotServerSelBtClicked);
    connect(&hub(), &WallgridSignals::signalServerSelChanged, this, &WallgridWt::slotServerSelChanged);
    connect(m_ui->serverDeleteBt, &QPushButton::clicked, this, &WallgridWt::slotServerDeleteBtClicked);
    connect(m_ui->serverEditBt, &QPushButton::clicked, this, &WallgridWt::slotServerEditBtClicked);
    connect(m_ui->serverConnectBt, &QPushButton::clicked, this, &WallgridWt::slotServerConnectBtClicked);
    connect(&hub(), &WallgridSignals::signalServerConnectState, this, &WallgridWt::slotServerConnectState);
    connect(box->arrangeScreenBt(), &QPushButton::clicked, this, &WallgridWt::slotArrangeScreenBtClicked);
    connect(box->backBt(), &QPushButton::clicked, this, &WallgridWt::slotBackBtClicked);
    connect(box->saveArrangeBt(), &QPushButton::clicked, this, &WallgridWt::slotSaveArrangementBtClicked);
    connect(box->canelBt(), &QPushButton::clicked, this, &WallgridWt::slotCancelBtClicked);
    connect(box->splitCellBt(), &QPushButton::clicked, this, &WallgridWt::slotSplitCellBtClicked);
    connect(box->resetLayoutBt(), &QPushButton::clicked, this, &WallgridWt::slotResetLayoutBtClicked);
    connect(m_splitScreenWt, &SplitScreenWt::sigSpliteButtonClicked, this, &WallgridWt::slotSpliteButtonClicked);
    connect(box->setChannelsBt(), &QPushButton::clicked, this, &WallgridWt::slotSetCellChannelsBtClicked);
    connect(box->clearChannelsBt(), &QPushButton::clicked, this, &WallgridWt::slotClearCellChannelsBtClicked);
    connect(&hub(), &WallgridSignals::signalMatrixCellsLayoutInfo, this, &WallgridWt::slotMatrixCellsLayoutInfo);
    connect(box->slideShowBt(), &QPushButton::clicked, this, &WallgridWt::slotSlideShowBtClicked);
    connect(box->presetsBt(), &QPushButton::clicked, this, &WallgridWt::slotPresetsBtClicked);
    // Both follow every start and stop, including the stopAll in resetStage.
    connect(m_slideShows, &SlideShowTours::signalSlideShowsChanged, this, &WallgridWt::updateSlideShowButton);
    connect(m_slideShows, &SlideShowTours::signalSlideShowsChanged, this, &WallgridWt::markSlideShows);
    connect(&business(), &WallgridBusiness::signalScreenChannelsSent, this, &WallgridWt::slotScreenChannelsSent);
    connect(&business(), &WallgridBusiness::signalServerStoreChanged, this, &WallgridWt::slotServerStoreChanged);
    connect(&hub(), &WallgridSignals::signalServerRefused, this, &WallgridWt::slotServerRefused);
}

WallgridWt::~WallgridWt()
{
    leaveArrangeMode(); // quitting while arranging must not leave the wall showing numbers
}

bool WallgridWt::isArranging() const
{
    // The button row's state tells which page shows, because setState sets it and the stage page
    // together.
    return m_ui->matrixOperBtsBox->buttonsState() == ArrangeState;
}

void WallgridWt::leaveArrangeMode()
{
    // Only in the arrange state, so leaving the normal state sends nothing to the server.
    if (isArranging())
        business().setArrangeMode(false);
}

void WallgridWt::setState(int state)
{
    m_ui->matrixOperBtsBox->setButtonsState(state);
    m_ui->matrixCellsStage->setLayoutPage(state);
}

void WallgridWt::setCurrentServer(const QString& serverName)
{
    m_currentServerName = serverName;
    m_ui->serverSelBt->setText(serverName);
    m_serverSelectWt->setCurrentServer(serverName);
}

void WallgridWt::updateServerButtons()
{
    const bool any = business().serverCount() != 0;
    // Nothing is offered that would write to a server list that cannot take it.
    const bool canSave = business().canSaveServers();
    m_ui->serverSelBt->setEnabled(any);
    m_ui->serverConnectBt->setEnabled(any);
    m_ui->serverAddBt->setEnabled(canSave);
    m_ui->serverEditBt->setEnabled(any && canSave);
    m_ui->serverDeleteBt->setEnabled(any && canSave);
    // Only turned off here; turning it on waits for a successful connection.
    if (!any)
        m_ui->matrixOperBtsBox->setEnabled(false);
}

bool WallgridWt::savedOrTold(bool saved)
{
    const QString error = business().serverSaveError();
    // A failure without error text is passed back silently. After a reported one the buttons are
    // re-read, so they match canSaveServers again.
    if (!saved && !error.isEmpty()) {
        MessageBox::warning(this, QObject::tr("Prompt"), error, MessageBox::Ok);
        updateServerButtons();
    }
    return saved;
}

void WallgridWt::slotServerStoreChanged()
{
    m_serverSelectWt->setServers(business().allServers());
    // A current name whose record has no serverUid is treated as gone from the reloaded list: its
    // connection is closed and the first server becomes current.
    if (business().serverByName(m_currentServerName).serverUid.isEmpty()) {
        closeServerConnection();
        setCurrentServer(business().firstServer().serverName);
        emit hub().signalUpdateServerLabelInfo(m_currentServerName);
    }
    updateServerButtons();
}

void WallgridWt::rememberConnectState()
{
    if (!m_currentServerName.isEmpty())
        m_serverConnectStates[m_currentServerName] = m_ui->serverConnectBt->isChecked();
}

void WallgridWt::resetStage()
{
    // Drops everything tied to the connection: the arrange flags, slide shows, video cells and
    // wall size, so the next report builds the stage afresh.
    m_arrangingHere = false;
    m_reportHeld = false;
    m_leavingArrangeMode = false;
    m_slideShows->stopAll();
    m_videoGrid->clearMatrixCells();
    setState(NormalState);
    m_rowCount = 0;
    m_columnCount = 0;
    emit hub().signalRecoverToInitial();
}

void WallgridWt::closeServerConnection()
{
    leaveArrangeMode(); // sent before the connection goes
    business().disconnectServer();
    emit hub().signalDisconnectServer(m_currentServerName);
    m_ui->serverConnectBt->setChecked(false);
    m_ui->serverConnectBt->setToolTip(QObject::tr("Connect Server"));
    m_ui->matrixOperBtsBox->setEnabled(false);
    resetStage();
}

void WallgridWt::slotServerSelBtClicked()
{
    // The list takes the button's width and opens above it.
    m_serverSelectWt->resize(m_ui->serverSelBt->width(), m_serverSelectWt->height());
    showAbove(m_serverSelectWt, m_ui->serverSelBt);
}

void WallgridWt::slotServerSelChanged(const QString& serverName)
{
    if (serverName == m_currentServerName)
        return;
    // Recorded before closing, which unchecks the button and would otherwise store the old server
    // as disconnected.
    rememberConnectState();
    closeServerConnection();
    setCurrentServer(serverName);
    emit hub().signalUpdateServerLabelInfo(m_currentServerName);
    // Reconnects when the newly chosen server was connected the last time it was left.
    if (m_serverConnectStates.value(serverName, false)) {
        m_ui->serverConnectBt->setChecked(true);
        // Called directly because setChecked emits no clicked signal.
        slotServerConnectBtClicked(true);
    }
}

void WallgridWt::slotServerConnectBtClicked(bool checked)
{
    if (checked) {
        // The outcome arrives later through slotServerConnectState, which hides the wait dialog.
        business().connectServer(m_currentServerName);
        WaitDialog::instance()->showWait(QObject::tr("Connecting Matrix Server"), QUuid(), connectTimeoutMs);
    } else {
        closeServerConnection();
    }
    rememberConnectState();
}

void WallgridWt::slotServerConnectState(const QString& serverName, bool connectOK)
{
    // The wait ends on any server's answer, but only the current server's answer changes the
    // stage; a late answer from a server switched away from is ignored.
    WaitDialog::instance()->hideWait();
    if (serverName != m_currentServerName)
        return;
    m_ui->serverConnectBt->setChecked(connectOK);
    if (connectOK) {
        business().setWallEnabled(true);
        m_ui->matrixOperBtsBox->setEnabled(true);
        m_ui->serverConnectBt->setToolTip(QObject::tr("Disconnect Server"));
        return;
    }
    m_ui->matrixOperBtsBox->setEnabled(false);
    // A failed connect clears the stage as a disconnect does.
    resetStage();
    m_ui->serverConnectBt->setToolTip(QObject::tr("Connect Server"));
    prompt(this, QObject::tr("Server connect fail"), MessageBox::Ok);
}

void WallgridWt::slotServerAddBtClicked()
{
    if (business().serverCount() >= maxServerCount) {
        prompt(this, QObject::tr("The max matrix servers count is: %1").arg(maxServerCount), MessageBox::Ok);
        return;
    }
    ModifyMatrixServerDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const MatrixServerInfo server = dialog.server();
    // The stage changes only when the store accepted the new server.
    if (!savedOrTold(business().addServer(server)))
        return;
    // The new server becomes current, so the old one's state is recorded and its connection closed
    // first.
    rememberConnectState();
    closeServerConnection();
    m_serverSelectWt->addServerButton(server);
    setCurrentServer(server.serverName);
    emit hub().signalUpdateServerLabelInfo(m_currentServerName);
    updateServerButtons();
}

void WallgridWt::slotServerEditBtClicked()
{
    const MatrixServerInfo old = business().serverByName(m_currentServerName);
    ModifyMatrixServerDlg dialog(this, &old);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const MatrixServerInfo edited = dialog.server();
    if (!savedOrTold(business().updateServer(edited)))
        return;
    // Only a changed port closes the connection; other edits keep it.
    if (edited.serverPort != old.serverPort)
        closeServerConnection();
    if (edited.serverName != m_currentServerName) {
        m_serverSelectWt->updateServerButton(edited);
        // The remembered state follows the server to its new name.
        m_serverConnectStates.remove(m_currentServerName);
        setCurrentServer(edited.serverName);
        emit hub().signalUpdateServerLabelInfo(m_currentServerName);
    }
    // Stored under the new name when the server was renamed.
    rememberConnectState();
}

void WallgridWt::slotServerDeleteBtClicked()
{
    if (!confirmed(this, QObject::tr("Do you want delete server: %1").arg(m_currentServerName)))
        return;
    if (!savedOrTold(business().deleteServer(m_currentServerName)))
        return;
    // Runs while the deleted name is still current, so the disconnect signal names the deleted
    // server.
    closeServerConnection();
    m_serverConnectStates.remove(m_currentServerName);
    m_serverSelectWt->removeServerButton(m_currentServerName);
    setCurrentServer(business().firstServer().serverName);
    emit hub().signalUpdateServerLabelInfo(m_currentServerName);
    updateServerButtons();
}

void WallgridWt::slotArrangeScreenBtClicked()
{
    // The dialog starts from the current row count and the server's screen count.
    ArrangeScreenDlg dialog(this, m_rowCount, m_screenCountOfServer);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_slideShows->stopAll(); // the wall is being rearranged
    // From here on, m_arrangingHere holds the server's reports, so the numbering grid created
    // below is not rebuilt under the operator.
    business().setArrangeMode(true);
    m_arrangingHere = true;
    m_leavingArrangeMode = false;
    setState(ArrangeState);
    m_numberGrid->createMatrixCells(dialog.inputRowCount(), dialog.inputColumnCount());
}

void WallgridWt::slotBackBtClicked()
{
    business().setArrangeMode(false);
    // Back leaves the arrange state before the dialog reopens. If that dialog is cancelled, the
    // stage stays in the normal state.
    setState(NormalState);
    leaveArranging();
    slotArrangeScreenBtClicked();
}

void WallgridWt::slotCancelBtClicked()
{
    // Must run while still in the arrange state, since leaveArrangeMode tests it; after setState
    // it would send nothing.
    leaveArrangeMode();
    m_numberGrid->clearMatrixCells();
    setState(NormalState);
    m_arrangingHere = false;
    m_reportHeld = false;
    // Reports still showing arrange mode were sent before this point and will be passed over.
    m_leavingArrangeMode = true;
    // The wall as the server holds it, also when arranging began at connect and there is no
    // video grid yet; newer than any report held meanwhile.
    business().requestLayout();
}

void WallgridWt::leaveArranging()
{
    m_arrangingHere = false;
    m_leavingArrangeMode = true;
    if (m_reportHeld)
        business().requestLayout(); // its answer is newer than anything held
    m_reportHeld = false;
}

void WallgridWt::slotSaveArrangementBtClicked()
{
    // Rows and columns are taken as the operator left the numbering grid and kept for relayout and
    // the next arrange dialog.
    m_numberGrid->getRowColumnCount(m_rowCount, m_columnCount);
    const QList<int> numbers = m_numberGrid->matrixCellNumbers();
    // The server is told first, then the local video grid is rebuilt from the same numbers.
    business().setArrangeMode(false);
    business().setWallSize(m_rowCount, m_columnCount);
    business().setScreenOrder(numbers);
    buildVideoGrid(m_rowCount, m_columnCount, numbers);
    // Every new cell starts with arrangedSplitCount, here 4, windows.
    m_videoGrid->splitAllCells(arrangedSplitCount);
    m_numberGrid->clearMatrixCells();
    setState(NormalState);
    // Last, so a report held during arranging leads to a fresh request made after the save was
    // sent.
    leaveArranging();
}

void WallgridWt::slotSplitCellBtClicked()
{
    showAbove(m_splitScreenWt, m_ui->matrixOperBtsBox->splitCellBt());
}

void WallgridWt::slotSpliteButtonClicked(int splitScreenCount)
{
    // With nothing selected the number is below 1, and stop finds no tour.
    m_slideShows->stop(m_videoGrid->selectedCellNumber()); // its pages no longer fit
    m_videoGrid->splitSelectedCell(splitScreenCount);
    retargetSetChannelsDialog(); // its split box shows the new split
}

// Every screen back to one window, on the wall and on the stage.
void WallgridWt::slotResetLayoutBtClicked()
{
    if (!confirmed(this, QObject::tr("Reset the layout: every screen back to one window?")))
        return;
    m_slideShows->stopAll(); // their pages need the windows that go
    for (MatrixCellForAdjustVideo* cell : m_videoGrid->matrixCells()) {
        if (cell->cellNumber() < 1)
            continue; // the server knows no such screen
        // For each screen the server is told first, then the local cell follows.
        business().splitScreen(cell->cellNumber(), 1);
        m_videoGrid->splitCellByNumber(cell->cellNumber(), 1);
    }
    // The grid is laid out again because the cells' window counts changed.
    m_videoGrid->relayoutMatrixCells(m_rowCount, m_columnCount);
    retargetSetChannelsDialog(); // its split box shows the new split
}

void WallgridWt::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Cells follow the widget's new size using the wall's stored rows and columns.
    m_videoGrid->relayoutMatrixCells(m_rowCount, m_columnCount);
}

int WallgridWt::selectedScreenOrWarn()
{
    // Any number below 1 means no selection and becomes -1: for example 0 gives a prompt and -1,
    // so callers test for less than 0.
    const int screenNumber = m_videoGrid->selectedCellNumber();
    if (screenNumber < 1)
        prompt(this, QObject::tr("Please select a screen first"), MessageBox::Ok);
    return screenNumber < 1 ? -1 : screenNumber;
}

void WallgridWt::slotSetCellChannelsBtClicked()
{
    const int screenNumber = selectedScreenOrWarn();
    if (screenNumber < 0)
        return;
    // The dialog is a shared instance; UniqueConnection keeps repeated openings from connecting
    // slotScreenChannelsSet more than once.
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::openSetCellChannelsDlg(this, screenNumber, selectedCellSplit());
    connect(dialog, &SetCellChannelsDlg::signalScreenChannelsSet, this, &WallgridWt::slotScreenChannelsSet,
            Qt::UniqueConnection);
}

void WallgridWt::slotClearCellChannelsBtClicked()
{
    const int screenNumber = selectedScreenOrWarn();
    if (screenNumber < 0 || !confirmed(this, QObject::tr("Are you sure to clear cell channels?")))
        return;
    m_slideShows->stop(screenNumber); // or its next page would bring the channels back
    business().clearScreenChannels(screenNumber);
}

void WallgridWt::slotSlideShowBtClicked()
{
    const int screenNumber = selectedScreenOrWarn();
    // A running show is stopped by the button. Otherwise a show is begun through the set-channels
    // dialog, which reports back through slotScreenChannelsSet.
    if (screenNumber > 0 && m_slideShows->isRunning(screenNumber)) {
        m_slideShows->stop(screenNumber);
    } else if (screenNumber > 0) {
        // A slide show starts from the channels picked for it.
        slotSetCellChannelsBtClicked();
        if (SetCellChannelsDlg* dialog = SetCellChannelsDlg::instance())
            dialog->setSlideShowChecked(true);
    }
    // Re-synced because the click toggled the checkable button whether or not a show is now
    // running.
    updateSlideShowButton();
}

void WallgridWt::slotPresetsBtClicked()
{
    WallPresetsDlg dialog(this);
    dialog.exec();
}

void WallgridWt::slotScreenChannelsSet(int screenNumber, const QList<ChannelInfo>& channels,
                                       int slideShowSplit, int intervalSeconds)
{
    // Any old show ends, even when the new channels need none.
    m_slideShows->stop(screenNumber);
    if (slideShowSplit < 1 || channels.size() <= slideShowSplit)
        return; // every channel has a window: nothing to cycle
    // The screen is split to the show's window count on the server and on the stage before the
    // first page is sent.
    business().splitScreen(screenNumber, slideShowSplit);
    m_videoGrid->splitCellByNumber(screenNumber, slideShowSplit);
    // The interval is given in seconds: 5 becomes 5000 ms.
    m_slideShows->start(screenNumber, channels, slideShowSplit, intervalSeconds * 1000);
}

int WallgridWt::selectedCellSplit() const
{
    const MatrixCellForAdjustVideo* cell = m_videoGrid->findMatrixCell(m_videoGrid->selectedCellIndex());
    // No cell for the selected index gives 0.
    return cell ? cell->splitScreenCount() : 0;
}

void WallgridWt::retargetSetChannelsDialog()
{
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::instance();
    const int screenNumber = m_videoGrid->selectedCellNumber();
    // Only a visible dialog opened from this widget follows the selection, and only to a real
    // screen.
    if (dialog && dialog->isVisible() && dialog->parentWidget() == this && screenNumber > 0)
        dialog->setTargetScreen(screenNumber, selectedCellSplit());
}

void WallgridWt::slotServerRefused(const QString& serverName, const QString& request, const QString& reason)
{
    // A server that keeps refusing (a slide show's every page, say) must not stack boxes.
    if (serverName != m_currentServerName || m_showingRefusal)
        return;
    // The flag stays set while the box is open, so refusals that arrive meanwhile are dropped
    // rather than shown.
    m_showingRefusal = true;
    prompt(this, QObject::tr("The matrix server refused the request \"%1\": %2").arg(request, reason), MessageBox::Ok);
    m_showingRefusal = false;
}

void WallgridWt::updateSlideShowButton()
{
    // With no selection there is no running tour, so the button shows unchecked.
    m_ui->matrixOperBtsBox->slideShowBt()->setChecked(m_slideShows->isRunning(m_videoGrid->selectedCellNumber()));
}

void WallgridWt::buildVideoGrid(int rows, int columns, const QList<int>& screenNumbers)
{
    // The cells are created anew each time, so their signals are connected again below.
    m_videoGrid->createMatrixCells(rows, columns);
    m_videoGrid->setMatrixCellNumbers(screenNumbers);
    // The slide-show button and an open set-channels dialog follow the selection.
    for (int index = 0; index < rows * columns; ++index) {
        if (MatrixCellForAdjustVideo* cell = m_videoGrid->findMatrixCell(index)) {
            connect(cell, &MatrixCell::signalMatrixCellClicked, this, &WallgridWt::updateSlideShowButton);
            connect(cell, &MatrixCell::signalMatrixCellClicked, this, &WallgridWt::retargetSetChannelsDialog);
            connect(cell, &MatrixCellForAdjustVideo::signalChannelsDropped, this, &WallgridWt::slotChannelsDropped);
        }
    }
    updateSlideShowButton();
}

void WallgridWt::slotMatrixCellsLayoutInfo(const MatrixCellsLayoutInfo& info)
{
    // Reports come after every change, from any workstation: while this operator arranges
    // the wall they wait, and the wall is asked for again when the arranging ends.
    if (m_arrangingHere) {
        m_reportHeld = true;
        return;
    }
    // Skipped only while leaving; the first report past that clears the flag, whatever its page.
    if (m_leavingArrangeMode && info.layoutPage == ArrangeState)
        return;
    m_leavingArrangeMode = false;
    // The report decides the page shown, even when another client put the wall into arrange mode.
    m_ui->matrixOperBtsBox->setButtonsState(info.layoutPage);
    m_ui->matrixCellsStage->setLayoutPage(info.layoutPage);
    m_rowCount = info.rows;
    m_columnCount = info.columns;
    m_screenCountOfServer = info.screenCount;
    if (info.layoutPage == ArrangeState) {
        // Left so by us or another client: the numbers start from the wall's real order, so
        // that "Save Arrange" keeps what the operator does not change.
        m_numberGrid->createMatrixCells(info.rows, info.columns);
        m_numberGrid->setMatrixCellNumbers(info.screenNumbers);
        return;
    }
    // Any other layoutPage only updates the buttons and the stored sizes.
    if (info.layoutPage == NormalState)
        showVideoLayout(info);
}

void WallgridWt::showVideoLayout(const MatrixCellsLayoutInfo& info)
{
    // Remembered by screen number, because the rebuild recreates the cells and an index may now
    // point elsewhere.
    const int selected = m_videoGrid->selectedCellNumber();
    buildVideoGrid(info.rows, info.columns, info.screenNumbers);
    // Each screen takes the window count the report gives it.
    for (const ScreenSplitInfo& split : info.screenSplits)
        m_videoGrid->splitCellByNumber(split.screenNumber, split.splitCount);
    // Stored before showChannels, which reads it; slotScreenChannelsSent and slotChannelsDropped
    // read it afterwards.
    m_shownReport = info;
    showChannels();
    // The operator's selection stays where its screen still is.
    if (const MatrixCell* cell = m_videoGrid->findMatrixCellByNumber(selected); cell && selected > 0) {
        m_videoGrid->slotMatrixCellClicked(cell->cellIndex());
        updateSlideShowButton();
    }
    // Runs after the grid holds the new screens, so a dialog is closed only for a screen truly
    // gone.
    closeChannelsDialogOfVanishedScreen();
}

void WallgridWt::showChannels()
{
    const ScreenChannels remembered = business().rememberedChannels();
    for (const ScreenSplitInfo& screen : qAsConst(m_shownReport.screenSplits)) {
        MatrixCellForAdjustVideo* cell = m_videoGrid->findMatrixCellByNumber(screen.screenNumber);
        const QList<ChannelInfo> channels = remembered.value(screen.screenNumber);
        if (!cell)
            continue;
        // Names are shown only when the remembered list has exactly the reported count: 3
        // remembered against 4 reported shows a count of 4 and no names.
        if (channels.size() == screen.channelCount)
            cell->setChannelNames(channelNames(channels));
        else
            cell->setUnknownChannelCount(screen.channelCount); // never names that may be stale
    }
    markSlideShows();
}

void WallgridWt::markSlideShows()
{
    for (const ScreenSplitInfo& screen : qAsConst(m_shownReport.screenSplits)) {
        if (MatrixCellForAdjustVideo* cell = m_videoGrid->findMatrixCellByNumber(screen.screenNumber))
            cell->setSlideShowMarked(m_slideShows->isRunning(screen.screenNumber));
    }
}

ScreenSplitInfo* WallgridWt::reportedScreen(int screenNumber)
{
    // Returns a pointer into m_shownReport, valid until the next report replaces it.
    for (ScreenSplitInfo& screen : m_shownReport.screenSplits) {
        if (screen.screenNumber == screenNumber)
            return &screen;
    }
    return nullptr;
}

void WallgridWt::slotScreenChannelsSent(int screenNumber, const QList<ChannelInfo>& channels)
{
    // The report that says so may come later, or never from a server that does not push.
    if (ScreenSplitInfo* screen = reportedScreen(screenNumber))
        screen->channelCount = channels.size();
    if (MatrixCellForAdjustVideo* cell = m_videoGrid->findMatrixCellByNumber(screenNumber))
        cell->setChannelNames(channelNames(channels));
}

void WallgridWt::slotChannelsDropped(int cellIndex, int windowIndex, const QList<ChannelInfo>& channels, bool group)
{
    const MatrixCellForAdjustVideo* cell = m_videoGrid->findMatrixCell(cellIndex);
    const ScreenSplitInfo* screen = cell ? reportedScreen(cell->cellNumber()) : nullptr;
    // A drop on a cell that the shown report lacks is ignored.
    if (!screen)
        return;
    // The drop also selects the cell.
    m_videoGrid->slotMatrixCellClicked(cellIndex);
    updateSlideShowButton();
    QList<ChannelInfo> list;
    if (group || channels.size() > 1) {
        // A group, or several channels, fills windows from the first, cut to the cell's window
        // count with a minimum of 1: 6 channels on a 4-window cell send the first 4.
        list = channels.mid(0, qMax(1, cell->splitScreenCount()));
    } else {
        // A single channel edits the remembered list, which must match the reported count;
        // otherwise channels set elsewhere could be overwritten.
        list = business().rememberedChannels().value(screen->screenNumber);
        if (list.size() != screen->channelCount) {
            prompt(this, QObject::tr("Screen %1 was changed at another workstation: set its channels with \"Set Channels\"")
                             .arg(screen->screenNumber), MessageBox::Ok);
            return;
        }
        // Windows fill in order: a window past the first empty one cannot be given alone.
        if (windowIndex >= 0 && windowIndex < list.size())
            list[windowIndex] = channels.first();
        else if (list.size() < SetCellChannelsDlg::maxChannels)
            list << channels.first();
    }
    // Stopped so that the show's next page does not replace the dropped channels.
    m_slideShows->stop(screen->screenNumber);
    // setScreenChannels returns the channels it could not send, and the operator is shown them.
    if (const QList<UnsentChannel> unsent = business().setScreenChannels(screen->screenNumber, list); !unsent.isEmpty())
        prompt(this, unsentText(unsent), MessageBox::Ok);
}

void WallgridWt::closeChannelsDialogOfVanishedScreen()
{
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::instance();
    // Acts only when a visible dialog targets a screen that the rebuilt grid lacks.
    if (!dialog || !dialog->isVisible() || m_videoGrid->findMatrixCellByNumber(dialog->targetScreenNumber()))
        return;
    dialog->reject();
    prompt(this, QObject::tr("Screen %1 is no longer on the wall").arg(dialog->targetScreenNumber()), MessageBox::Ok);
}

} // namespace WALLGRID
