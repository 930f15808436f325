#pragma once

#include "ichatmgr.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace BELLWIRE_SIM {

// One call the chat manager received, in order of arrival.
struct ChatCall
{
    enum Kind { SetEventHandler, VoiceChannelCtrl, VoiceTalkCtrl };
    Kind kind;
    std::string deviceId;   // empty for SetEventHandler
    int channelIndex;       // -1 for SetEventHandler
    int operation;          // ChatVoiceOperation; for SetEventHandler 1 = handler set, 0 = withdrawn

    bool operator==(const ChatCall& other) const
    {
        return kind == other.kind && deviceId == other.deviceId && channelIndex == other.channelIndex
            && operation == other.operation;
    }
};

// How a device answers voice-channel requests.
struct VoiceScript
{
    int answer = ChatResult_Ok;  // result code of the VoiceOpen answer
    int lossAfterMs = -1;        // >= 0: a built channel is lost this long after it was built
};

// The chat manager of the Bellwire stand-in. No audio flows: it keeps the state of each
// device channel, answers every VoiceOpen on its own event thread after a delay, and
// reports scripted failures and losses there as the real SDK's network thread would.
class ChatMgrSimulator : public IChatMgr
{
public:
    using Clock = std::chrono::steady_clock;

    ChatMgrSimulator();
    ~ChatMgrSimulator();

    int SetEventHandler(IChatMgrEvent* handler) override;
    int VoiceChannelCtrl(const char* deviceId, int channelIndex, int operation) override;
    int VoiceTalkCtrl(const char* deviceId, int channelIndex, int operation) override;

    // ---- scripting ----
    void setAnswerDelay(std::chrono::milliseconds delay);
    void setDeviceScript(const std::string& deviceId, const VoiceScript& script);
    // The next VoiceOpen (whichever device) is answered with this code; queued in order.
    void pushNextAnswer(int resultCode);
    // Forgets scripts, queued answers, recorded calls and channel state; keeps the handler.
    void reset();
    // Reports the loss of a built channel now (from the event thread); false if not built.
    bool loseChannel(const std::string& deviceId, int channelIndex);
    // Sends an arbitrary event now (from the event thread), whatever the channels' state:
    // for receivers that must cope with events they do not expect.
    void injectEvent(int sessionId, int channelIndex, int eventType, int resultCode);

    // ---- observation ----
    std::vector<ChatCall> calls() const;
    void clearCalls();
    bool isChannelOpen(const std::string& deviceId, int channelIndex) const;
    bool isTalking(const std::string& deviceId, int channelIndex) const;
    // Events handed to a handler so far.
    int deliveredEvents() const;
    // Waits until at least count events have been handed to a handler; false on timeout.
    bool waitForDeliveredEvents(int count, std::chrono::milliseconds timeout) const;
    // Waits until every event asked for has been sent (losses scripted with lossAfterMs
    // may still be pending); false on timeout.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;
    std::thread::id eventThreadId() const { return m_thread.get_id(); }

private:
    using ChannelKey = std::pair<std::string, int>;
    struct Channel
    {
        int session = 0;       // bumped by every VoiceOpen and VoiceClose
        bool open = false;
        bool talking = false;
    };
    struct Job
    {
        long long id;
        Clock::time_point due;
        ChannelKey key;
        int session;           // the job is void once the channel's session moved on
        int eventType;
        int resultCode;
        bool injected;      // sent whatever the channel's state
        bool scriptedLoss;  // a VoiceScript::lossAfterMs loss, which waitUntilIdle() does not wait for
    };

    // Jobs ordered by due time, then by order of scheduling: the next one is the first.
    using JobKey = std::pair<Clock::time_point, long long>;

    void schedule(const ChannelKey& key, int session, int eventType, int resultCode, std::chrono::milliseconds after,
                  bool scriptedLoss = false);
    void addJob(const Job& job);
    void removeJob(const JobKey& key);
    void run();
    bool takeDueJob(std::unique_lock<std::mutex>& lock, Job* job);
    // Applies a due job to the channel state; false when it has become void.
    bool applyJob(const Job& job, int* sessionId);
    // True when a handler received the event.
    bool deliver(int sessionId, int channelIndex, int eventType, int resultCode);
    void record(const ChatCall& call);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<ChannelKey, Channel> m_channels;
    std::map<std::string, VoiceScript> m_scripts;
    std::vector<int> m_nextAnswers;
    std::map<JobKey, Job> m_jobs;
    int m_requestedJobs = 0;  // jobs in m_jobs that are not scripted losses
    std::vector<ChatCall> m_calls;
    std::chrono::milliseconds m_answerDelay{300};
    int m_nextSession = 1;
    long long m_nextJobId = 1;
    int m_delivered = 0;
    bool m_stopping = false;

    // Held while a handler runs, so that SetEventHandler can promise no call is under way.
    std::recursive_mutex m_handlerMutex;
    IChatMgrEvent* m_handler = nullptr;

    std::thread m_thread;
};

// The simulator behind DataCache::Instance()->GetChatMgrPtr().
ChatMgrSimulator& chatMgrSimulator();

} // namespace BELLWIRE_SIM
