#pragma once

#include "ichatmgr.h"

#include <QObject>

Q_DECLARE_INTERFACE(IChatMgrEvent, "IChatMgrEvent")

namespace TALKMOD_MODULE {

// Receives the chat manager's events, on whatever thread the SDK calls from, and turns
// them into VoiceCallSignals signals. It touches no other state.
class VoiceCallCallBack : public QObject, public IChatMgrEvent
{
    Q_OBJECT
    Q_INTERFACES(IChatMgrEvent)

public:
    explicit VoiceCallCallBack(QObject* parent = nullptr);

    int OnChatEvent(int sessionId, int channelIndex, int eventType, int resultCode, int reserved) override;
    int OnChatExtra(int kind, int value1, int value2, int value3, int value4) override;
};

} // namespace TALKMOD_MODULE
