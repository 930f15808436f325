#pragma once

#include "modulelibrary.h"

#include <QMainWindow>
#include <memory>

class QTreeWidgetItem;

namespace ALARMHOST {

namespace Ui {
class HostWindow;
}

// The host's main window: the site directory as a tree (stores, checked when open; their
// devices; the devices' channels), and the requests the host hands to its modules: a voice
// call with the picked channel, the map of the open stores.
class HostWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit HostWindow(QWidget* parent = nullptr);
    ~HostWindow() override;

    // Shows which module libraries loaded and which did not (with why).
    void setModuleReport(const QVector<LoadedModule>& modules);
    // Picks a channel in the tree as the operator would; false when it is not there.
    bool selectChannel(const QString& deviceId, int channelIndex);
    // The voice-call button: asks the modules for a call with the picked channel.
    void requestVoiceCall();

signals:
    // The operator asked to return every module to its initial state.
    void signalRecoveryRequested();
    // The operator closed the main window: the host ends.
    void signalClosed();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void slotRecordsChanged();
    void slotCurrentItemChanged();
    void slotItemChanged(QTreeWidgetItem* item, int column);
    void slotMapClicked();
    void slotVideoSoundToggled(bool on);
    void slotVideoSoundChanged();

private:
    bool currentChannel(QString* deviceId, int* channelIndex) const;

    std::unique_ptr<Ui::HostWindow> m_ui;
};

} // namespace ALARMHOST
