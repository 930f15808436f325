#pragma once

// Chat manager of the Bellwire alarm-network SDK: voice channels with the devices of the
// monitored sites. Plain C++ interfaces (no toolkit types), called as ordinary virtual
// member functions; the slot order of their operations is part of the SDK's binary interface,
// which is why they declare no virtual destructor.

// Operations of IChatMgr::VoiceChannelCtrl (0, 1) and IChatMgr::VoiceTalkCtrl (2, 3).
enum ChatVoiceOperation {
    VoiceOpen = 0,   // build the voice channel; answered later by a ChatEvent_VoiceOpenResult
    VoiceClose = 1,  // tear it down; an answer still pending for it is not delivered
    TalkStart = 2,   // send the operator's voice
    TalkStop = 3,
};

// Event types of IChatMgrEvent::OnChatEvent.
enum ChatEventType {
    ChatEvent_VoiceOpenResult = 0,  // result code 0: the channel is built; other codes: it failed
    ChatEvent_TalkState = 3,        // result code 0: talking started or stopped as asked
    ChatEvent_VoiceLost = 4,        // a built channel was lost
};

// Result codes of the SDK's events.
enum ChatResultCode {
    ChatResult_Ok = 0,
    ChatResult_DeviceOffline = 5,
    ChatResult_ChannelNotOpen = 7,
};

// Receiver of the chat manager's events. The SDK calls it on a thread of its own.
class IChatMgrEvent
{
public:
    // sessionId: the SDK's number for the voice channel; channelIndex: its channel;
    // eventType: ChatEventType; resultCode: ChatResultCode; reserved: 0.
    virtual int OnChatEvent(int sessionId, int channelIndex, int eventType, int resultCode, int reserved) = 0;
    // Events outside the voice call (messages, presence); five SDK-defined values.
    virtual int OnChatExtra(int kind, int value1, int value2, int value3, int value4) = 0;

protected:
    ~IChatMgrEvent() = default;
};

class IChatMgr
{
public:
    // Sets (or, with null, withdraws) the receiver of events. When it returns, no call of a
    // previous receiver is running or will start.
    virtual int SetEventHandler(IChatMgrEvent* handler) = 0;
    // deviceId: UTF-8 text; operation: VoiceOpen or VoiceClose. Returns 0 when accepted.
    virtual int VoiceChannelCtrl(const char* deviceId, int channelIndex, int operation) = 0;
    // operation: TalkStart or TalkStop. Returns 0 when accepted.
    virtual int VoiceTalkCtrl(const char* deviceId, int channelIndex, int operation) = 0;

protected:
    ~IChatMgr() = default;
};
