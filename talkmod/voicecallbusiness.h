#pragma once

#include "zosingleton.h"

#include <QObject>
#include <QPointer>
#include <QString>

class IChatMgr;

namespace TALKMOD_MODULE {

class VoiceCallCallBack;
class VoiceCallDlg;

// Owns the one voice call: takes the host's requests, drives the chat manager and keeps
// the dialog in step with the SDK's answers. Lives on the GUI thread.
class VoiceCallBusiness : public QObject, public ZOCOMMON::ZoSingleton<VoiceCallBusiness>
{
    Q_OBJECT
    friend class ZOCOMMON::ZoSingleton<VoiceCallBusiness>;

public:
    enum CallState { Idle = 0, Connecting = 1, Connected = 2, Failed = 3 };

    int callState() const { return m_callState; }
    // Tear down the current channel / start and stop talking on it.
    void closeVoice();
    void startTalk();
    void stopTalk();

private slots:
    void slotVoiceCall(const QString& deviceId, int channelIndex);
    void slotVoiceCallDlgClosed();
    void slotVoiceCallReconnect();
    void slotVoiceCallDisconnected();
    void slotBuildVoiceRequestResult(bool success, int resultCode);

private:
    explicit VoiceCallBusiness(QObject* parent = nullptr);
    ~VoiceCallBusiness() override;

    // "store name\r\nchannel name" from the host's records.
    static QString deviceLabelText(const QString& deviceId, int channelIndex);
    void channelCtrl(const QString& deviceId, int channelIndex, int operation);
    void talkCtrl(int operation);

    IChatMgr* m_chatMgr = nullptr;
    VoiceCallCallBack* m_callback = nullptr;
    QPointer<VoiceCallDlg> m_dialog;
    int m_callState = Idle;
    QString m_deviceId;
    int m_channelIndex = -1;
};

} // namespace TALKMOD_MODULE
