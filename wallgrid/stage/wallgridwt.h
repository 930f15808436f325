#pragma once

#include "chanbook.h"
#include "core/wallgridrecords.h"

#include <QMap>
#include <QWidget>

#include <memory>

namespace WALLGRID {

namespace Ui {
class WallgridWt;
}

class AdjustMatrixCellNumWt;
class AdjustMatrixCellVideoWt;
class ServerSelectWt;
class SlideShowTours;
class SplitScreenWt;

// The workspace of the main window: the wall grid on top, the server buttons and the
// operation buttons below. It turns clicks and the hub's notifications into calls on the
// business object, the two grids and the dialogs, and keeps what the grids do not: the
// current server, the wall's rows and columns and the server's screen count.
//
// Two states switch the button row and the stage page together: normal (video grid) and
// arrange (numbering grid).
class WallgridWt : public QWidget
{
    Q_OBJECT

public:
    explicit WallgridWt(QWidget* parent = nullptr);
    ~WallgridWt() override;

    SlideShowTours* slideShows() const { return m_slideShows; }

public slots:
    void slotServerAddBtClicked();
    void slotServerSelBtClicked();
    void slotServerSelChanged(const QString& serverName);
    void slotServerDeleteBtClicked();
    void slotServerEditBtClicked();
    void slotServerConnectBtClicked(bool checked);
    void slotServerConnectState(const QString& serverName, bool connectOK);
    void slotArrangeScreenBtClicked();
    void slotBackBtClicked();
    void slotSaveArrangementBtClicked();
    void slotCancelBtClicked();
    void slotSplitCellBtClicked();
    void slotResetLayoutBtClicked();
    void slotSpliteButtonClicked(int splitScreenCount);
    void slotSetCellChannelsBtClicked();
    void slotClearCellChannelsBtClicked();
    void slotMatrixCellsLayoutInfo(const MatrixCellsLayoutInfo& matrixCellsLayoutInfo);
    // Slide shows: started from the set-channels dialog, shown and stopped here.
    void slotSlideShowBtClicked();
    // The connected server's wall presets.
    void slotPresetsBtClicked();
    void slotScreenChannelsSet(int screenNumber, const QList<WALLGRID::ChannelInfo>& channels,
                               int slideShowSplit, int intervalSeconds);
    // Shows what the connected server refused; one message at a time.
    void slotServerRefused(const QString& serverName, const QString& request, const QString& reason);

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void updateSlideShowButton();
    void slotScreenChannelsSent(int screenNumber, const QList<WALLGRID::ChannelInfo>& channels);
    // A channel dropped onto a window takes that window; a group fills the windows in order.
    void slotChannelsDropped(int cellIndex, int windowIndex, const QList<WALLGRID::ChannelInfo>& channels, bool group);
    // The server list's file became readable or writable (or stopped being so).
    void slotServerStoreChanged();
    // An open set-channels dialog targets the selected screen.
    void retargetSetChannelsDialog();

private:
    enum State { NormalState = 1, ArrangeState = 2 };

    void setState(int state);
    void setCurrentServer(const QString& serverName);
    void updateServerButtons();
    // Tells the operator why a server could not be saved; false then.
    bool savedOrTold(bool saved);
    void rememberConnectState();
    void resetStage();
    void closeServerConnection();
    bool isArranging() const;
    // Turns the server's arrange mode off when the arrange state is shown; every way out of
    // the arrange state (and out of the connection) passes here.
    void leaveArrangeMode();
    void buildVideoGrid(int rows, int columns, const QList<int>& screenNumbers);
    // Leaves the arrange state the operator entered; asks for the wall when reports came
    // meanwhile.
    void leaveArranging();
    void showVideoLayout(const MatrixCellsLayoutInfo& info);
    void closeChannelsDialogOfVanishedScreen();
    // What each window shows: the names of the channels this workstation sent, or the
    // count where the server's differs from what it remembers; slide shows marked.
    void showChannels();
    void markSlideShows();
    ScreenSplitInfo* reportedScreen(int screenNumber);
    // The selected screen, or -1 after telling the operator to select one.
    int selectedScreenOrWarn();
    // The windows of the selected cell, 0 when none is selected.
    int selectedCellSplit() const;

    std::unique_ptr<Ui::WallgridWt> m_ui;
    QString m_currentServerName;
    ServerSelectWt* m_serverSelectWt;
    AdjustMatrixCellNumWt* m_numberGrid;
    AdjustMatrixCellVideoWt* m_videoGrid;
    SplitScreenWt* m_splitScreenWt;
    SlideShowTours* m_slideShows;
    int m_rowCount = 0;
    int m_columnCount = 0;
    int m_screenCountOfServer = 0;
    QMap<QString, bool> m_serverConnectStates;
    // In the arrange state through "Arrage Screen" (not through a report): reports are held
    // meanwhile, so that the operator's numbering grid stays as it is.
    bool m_arrangingHere = false;
    bool m_reportHeld = false;
    // The operator has just left the arrange state and the server was told to leave arrange
    // mode: reports still showing it were sent before that and are passed over until one
    // without it comes.
    bool m_leavingArrangeMode = false;
    MatrixCellsLayoutInfo m_shownReport; // the report the video grid was last built from
    bool m_showingRefusal = false;
};

} // namespace WALLGRID
