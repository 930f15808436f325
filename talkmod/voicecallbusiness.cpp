/*
 * Runs the single voice call between the host, the chat manager and the dialog. A host request
 * arrives through ModuleAccessSignals::signalVoiceCall, and slotVoiceCall creates or reuses the
 * dialog and opens the channel through the chat manager. The SDK's answers come back from the
 * callback as VoiceCallSignals signals, which set m_callState and the dialog's lamps. m_deviceId
 * and m_channelIndex name the open channel and are cleared when the dialog closes. The constructor
 * registers the callback as the chat manager's event handler, and the destructor withdraws it.
 */
#include "voicecallbusiness.h"

#include "basicdata.h"
#include "datacache.h"
#include "ichatmgr.h"
#include "moduleaccesssignals.h"
#include "voicecallcallback.h"
#include "voicecalldlg.h"
#include "voicecallsignals.h"

namespace TALKMOD_MODULE {

using TERN_CONTACT_MODULE::ModuleAccessSignals;
using TERN_DATA_MODULE::BasicData;

// The callback is built in the initializer list, before the body, so it exists when it is
// registered; as a child of this object it is deleted with it.
VoiceCallBusiness::VoiceCallBusiness(QObject* parent)
    : QObject(parent)
    , m_callback(new VoiceCallCallBack(this))
{
    m_chatMgr = DataCache::Instance()->GetChatMgrPtr();
    // From here on the SDK may call OnChatEvent, so the signal connections below must not depend
    // on a later setup step.
    m_chatMgr->SetEventHandler(qobject_cast<IChatMgrEvent*>(m_callback));

    connect(&ModuleAccessSignals::_instance(), &ModuleAccessSignals::signalVoiceCall, this,
            &VoiceCallBusiness::slotVoiceCall);
    const VoiceCallSignals& hub = VoiceCallSignals::_instance();
    connect(&hub, &VoiceCallSignals::signalVoiceCallDisconnected, this, &VoiceCallBusiness::slotVoiceCallDisconnected);
    connect(&hub, &VoiceCallSignals::signalBuildVoiceRequestResult, this,
            &VoiceCallBusiness::slotBuildVoiceRequestResult);
}

VoiceCallBusiness::~VoiceCallBusiness()
{
    // The chat manager outlives us; it must not call the callback once it is gone.
    m_chatMgr->SetEventHandler(nullptr);
}

void VoiceCallBusiness::closeVoice()
{
    channelCtrl(m_deviceId, m_channelIndex, VoiceClose);
}

void VoiceCallBusiness::startTalk()
{
    talkCtrl(TalkStart);
}

void VoiceCallBusiness::stopTalk()
{
    talkCtrl(TalkStop);
}

void VoiceCallBusiness::slotVoiceCall(const QString& deviceId, int channelIndex)
{
    if (m_dialog) {
        m_dialog->hide();
    } else {
        m_dialog = new VoiceCallDlg();
        connect(m_dialog, &VoiceCallDlg::signalVoiceCallClosed, this, &VoiceCallBusiness::slotVoiceCallDlgClosed);
        connect(m_dialog, &VoiceCallDlg::signalVoiceCallReconnect, this, &VoiceCallBusiness::slotVoiceCallReconnect);
    }

    // A repeated request for the open channel only replays the slide-in. For example, a request
    // for A/1 followed by A/2 closes A/1, then opens A/2 and shows "Connecting".
    if (deviceId != m_deviceId || channelIndex != m_channelIndex) {
        // This runs before the fields change, so it closes the old channel and not the new one.
        closeVoice();
        m_dialog->resetVoiceCallButton();
        m_deviceId = deviceId;
        m_channelIndex = channelIndex;
        m_dialog->setDeviceName(deviceLabelText(deviceId, channelIndex));
        m_dialog->setCallState(Connecting);
        channelCtrl(m_deviceId, m_channelIndex, VoiceOpen);
        m_callState = Connecting;
    }
    // Hidden and shown again, so a repeated request replays the slide-in.
    m_dialog->show();
}

void VoiceCallBusiness::slotVoiceCallDlgClosed()
{
    // Hang up the channel that was open, then forget it: the next request, even for the
    // same channel, builds a new one.
    m_dialog = nullptr;
    // The dialog deletes itself on close, so m_dialog is dropped before anything else touches it.
    closeVoice();
    m_deviceId.clear();
    m_channelIndex = -1;
}

void VoiceCallBusiness::slotVoiceCallReconnect()
{
    // The dialog has torn the channel down and shows the connecting lamps.
    channelCtrl(m_deviceId, m_channelIndex, VoiceOpen);
    m_callState = Connecting;
}

void VoiceCallBusiness::slotVoiceCallDisconnected()
{
    // The state becomes Failed even with no dialog on screen.
    if (m_dialog) {
        m_dialog->resetVoiceCallButton();
        m_dialog->showFailure(VoiceCallDlg::Failure::ChannelLost);
    }
    m_callState = Failed;
}

void VoiceCallBusiness::slotBuildVoiceRequestResult(bool success, int resultCode)
{
    // With no dialog the answer is ignored, and m_callState keeps its value.
    if (!m_dialog)
        return;
    if (success) {
        m_dialog->setCallState(Connected);
        m_callState = Connected;
        return;
    }
    m_dialog->showFailure(resultCode == ChatResult_DeviceOffline ? VoiceCallDlg::Failure::DeviceOffline
                                                                 : VoiceCallDlg::Failure::NotBuilt);
    m_callState = Failed;
}

QString VoiceCallBusiness::deviceLabelText(const QString& deviceId, int channelIndex)
{
    const BasicData& data = BasicData::_instance();
    const auto channel = data.getChannelInfo(deviceId, channelIndex);
    const auto device = data.getDeviceInfo(deviceId);
    // The store is reached through the device's storeGuid. With the test records, device A channel
    // 1 gives "Store One\r\nGate".
    const auto store = data.getStoreInfo(device.storeGuid);
    // One line each, whatever line breaks the host's names hold.
    return store.storeName.simplified() + QStringLiteral("\r\n") + channel.channelName.simplified();
}

void VoiceCallBusiness::channelCtrl(const QString& deviceId, int channelIndex, int operation)
{
    // The QByteArray lives until the end of the function, so the pointer handed to the SDK stays
    // valid for the whole call.
    const QByteArray id = deviceId.toUtf8();
    m_chatMgr->VoiceChannelCtrl(id.constData(), channelIndex, operation);
}

void VoiceCallBusiness::talkCtrl(int operation)
{
    const QByteArray id = m_deviceId.toUtf8();
    m_chatMgr->VoiceTalkCtrl(id.constData(), m_channelIndex, operation);
}

} // namespace TALKMOD_MODULE
