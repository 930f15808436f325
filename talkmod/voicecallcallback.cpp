/*
 * Turns chat-manager events into VoiceCallSignals signals. VoiceLost becomes a disconnect, and
 * VoiceOpenResult becomes a build result whose success means ChatResult_Ok. Other events and every
 * OnChatExtra call are ignored, and all of them return 0.
 */
#include "voicecallcallback.h"

#include "voicecallsignals.h"

namespace TALKMOD_MODULE {

VoiceCallCallBack::VoiceCallCallBack(QObject* parent)
    : QObject(parent)
{
}

int VoiceCallCallBack::OnChatEvent(int /*sessionId*/, int /*channelIndex*/, int eventType, int resultCode,
                                   int /*reserved*/)
{
    VoiceCallSignals& hub = VoiceCallSignals::_instance();
    if (eventType == ChatEvent_VoiceLost)
        emit hub.signalVoiceCallDisconnected();
    else if (eventType == ChatEvent_VoiceOpenResult)
        emit hub.signalBuildVoiceRequestResult(resultCode == ChatResult_Ok, resultCode);
    return 0;
}

int VoiceCallCallBack::OnChatExtra(int /*kind*/, int /*value1*/, int /*value2*/, int /*value3*/, int /*value4*/)
{
    return 0;
}

} // namespace TALKMOD_MODULE
