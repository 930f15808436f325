#pragma once

#include "moveabledialog.h"

#include <QEvent>

#include <memory>

class QAction;
class QLabel;
class QMovie;
class QPropertyAnimation;
class QTimer;

namespace TALKMOD_MODULE {

namespace Ui {
class VoiceCallDlg;
}

// The small always-on-top window of one voice call: four lamps (connecting, connected,
// failed), the store and channel, and three image buttons: talk (push-to-talk with the
// mouse, or toggled with Space), hang up, reconnect. Deletes itself when closed.
class VoiceCallDlg : public TERN_BASE_MODULE::MoveableDialog
{
    Q_OBJECT

public:
    explicit VoiceCallDlg(QWidget* parent = nullptr);
    ~VoiceCallDlg() override;

    // Why a call failed, said in the line under the lamps.
    enum class Failure { DeviceOffline, NotBuilt, ChannelLost };

    // 0 lamps off, 1 connecting animation, 2 all green, 3 all red; clears the failure line.
    void setCallState(int state);
    // All lamps red, and the reason in the line under them.
    void showFailure(Failure failure);
    // Shown as plain text, each line elided to the label's width; the full text is then
    // the label's tool tip.
    void setDeviceName(const QString& text);
    // Back to the idle talk image, without telling the SDK (the channel is being replaced).
    void resetVoiceCallButton();

signals:
    void signalVoiceCallClosed();
    void signalVoiceCallReconnect();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void slotConnectingTimerTimeout();
    void slotVoiceCallActionTriggered();

private:
    void startTalk();
    void stopTalk();
    void setLamps(const QString& image);
    void setImage(QLabel* label, const QString& image);
    void filterVoiceCallEvent(QEvent::Type type);
    void filterCloseEvent(QEvent::Type type);
    void filterReconnectEvent(QEvent::Type type);
    static QWidget* hostMainWindow();
    void followMainWindow(QEvent::Type type);
    QPoint slideTarget() const;
    void showDeviceName();

    std::unique_ptr<Ui::VoiceCallDlg> m_ui;
    QMovie* m_movie;
    QTimer* m_connectingTimer;
    std::unique_ptr<QPropertyAnimation> m_slideAnimation;
    QAction* m_voiceCallAction;
    QString m_deviceName;
    int m_lampStep = 0;
    bool m_talking = false;
    bool m_mouseHeld = false;
};

} // namespace TALKMOD_MODULE
