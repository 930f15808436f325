#pragma once

#include "chanbook.h"
#include "widgets/moveabledialog.h"

#include <memory>

namespace WALLGRID {

namespace Ui {
class SetCellChannelsDlg;
}

class ChannelTreeWt;

// The one dialog of the program in which the operator picks the channels of a screen.
// It is made once (by the first reload of the channel list or the first opening), refilled
// whenever the channel file changes, and only hidden when closed, so check marks and the
// search filter survive between uses.
//
// "Set" sends the checked channels to the screen. With "Slide Show" checked it also asks
// for a slide show: the screen split into the chosen number of windows, the channels
// cycled through them a page at a time every interval (run by the workspace). The split
// box starts at the screen's current split, so channels that fit its windows never start
// a slide show. The title names the target screen, which the workspace keeps on the
// selected cell while the dialog is open.
class SetCellChannelsDlg : public MoveableDialog
{
    Q_OBJECT

public:
    static constexpr int maxChannels = 108;
    static constexpr int minIntervalSeconds = 5;
    static constexpr int maxIntervalSeconds = 3600;

    explicit SetCellChannelsDlg(QWidget* parent = nullptr);
    ~SetCellChannelsDlg() override;

    // Shows the dialog for the screen, centred on the parent; made on first use.
    // currentSplit: the screen's windows now (0: unknown, the split box stays as it is).
    static SetCellChannelsDlg* openSetCellChannelsDlg(QWidget* parent, int screenNumber, int currentSplit = 0);
    // Reads the channel list again into the tree; makes the (hidden) dialog on first use.
    // When no list can be read, the tree stays as it is.
    static void reloadChannelTree();
    // One read cycle of the channel list; false, and the lists untouched, when there is
    // none or it cannot be read.
    static bool readChannelList(QList<GroupInfo>& groups, QList<ChannelInfo>& channels);
    // The dialog, or null before its first use.
    static SetCellChannelsDlg* instance();

    int targetScreenNumber() const { return m_targetScreenNumber; }
    // Points the dialog at another screen, as openSetCellChannelsDlg does.
    void setTargetScreen(int screenNumber, int currentSplit);
    ChannelTreeWt* channelTree() const;
    void setSlideShowChecked(bool checked);

signals:
    // The channels were sent to the screen. slideShowSplit is the window count of the
    // requested slide show, 0 when none was asked for.
    void signalScreenChannelsSet(int screenNumber, const QList<WALLGRID::ChannelInfo>& channels,
                                 int slideShowSplit, int intervalSeconds);

public slots:
    void slotSetBtClicked();
    void slotCancelBtClicked();
    void slotSearchEditTextChanged(const QString& text);
    void slotSearchBtClicked();
    void slotSlideShowCheckBoxStateChanged(int state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool intervalIsValid() const;

    std::unique_ptr<Ui::SetCellChannelsDlg> m_ui;
    int m_targetScreenNumber = -1;
};

} // namespace WALLGRID
