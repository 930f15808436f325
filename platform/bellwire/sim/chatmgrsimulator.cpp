/*
 * Simulates the chat manager with one worker thread and a time-ordered job map guarded by m_mutex.
 * Public calls record themselves, update per-channel state and schedule event jobs. run() waits
 * for the earliest due job and applies it to channel state under the lock. It then delivers the
 * event with the lock released, and only afterwards removes the job, so waitUntilIdle() sees the
 * receiver's call finished. Each channel has a session number that VoiceOpen and VoiceClose
 * change, and a job whose session no longer matches is dropped. A separate recursive mutex held
 * across delivery lets SetEventHandler wait out a running call.
 */
#include "chatmgrsimulator.h"

namespace BELLWIRE_SIM {

ChatMgrSimulator::ChatMgrSimulator()
    : m_thread([this] { run(); })
{
}

ChatMgrSimulator::~ChatMgrSimulator()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so run() cannot miss it between testing the flag and waiting; jobs
        // still queued are dropped, not delivered.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

int ChatMgrSimulator::SetEventHandler(IChatMgrEvent* handler)
{
    // Recorded before taking the handler mutex, so the call appears in calls() even while a
    // delivery keeps this one waiting.
    record({ChatCall::SetEventHandler, std::string(), -1, handler ? 1 : 0});
    // Blocks until an OnChatEvent in progress returns; being recursive, it lets a handler withdraw
    // or replace itself from inside its own call without deadlock.
    std::lock_guard<std::recursive_mutex> lock(m_handlerMutex);
    m_handler = handler;
    return 0;
}

int ChatMgrSimulator::VoiceChannelCtrl(const char* deviceId, int channelIndex, int operation)
{
    // A null device becomes the empty name, both in the record and as a channel key.
    const std::string device = deviceId ? deviceId : "";
    // Every call is recorded, including those refused just below with -1.
    record({ChatCall::VoiceChannelCtrl, device, channelIndex, operation});
    if (operation != VoiceOpen && operation != VoiceClose)
        return -1;

    std::lock_guard<std::mutex> lock(m_mutex);
    const ChannelKey key(device, channelIndex);
    if (operation == VoiceClose) {
        const auto it = m_channels.find(key);
        if (it != m_channels.end())
            it->second = Channel{it->second.session + 1, false, false};
        return 0;
    }
    Channel& channel = m_channels[key];
    // One counter serves all channels: with a fresh counter, two opens of the same channel get
    // sessions 1 and 2, and only the answer for session 2 survives.
    channel = Channel{m_nextSession++, false, false};
    int answer = ChatResult_Ok;
    // A queued answer takes precedence over the device script and is used up; with neither, the
    // answer is ChatResult_Ok.
    if (!m_nextAnswers.empty()) {
        answer = m_nextAnswers.front();
        m_nextAnswers.erase(m_nextAnswers.begin());
    } else if (m_scripts.count(device)) {
        answer = m_scripts[device].answer;
    }
    schedule(key, channel.session, ChatEvent_VoiceOpenResult, answer, m_answerDelay);
    return 0;
}

int ChatMgrSimulator::VoiceTalkCtrl(const char* deviceId, int channelIndex, int operation)
{
    const std::string device = deviceId ? deviceId : "";
    record({ChatCall::VoiceTalkCtrl, device, channelIndex, operation});
    if (operation != TalkStart && operation != TalkStop)
        return -1;

    std::lock_guard<std::mutex> lock(m_mutex);
    const ChannelKey key(device, channelIndex);
    const auto it = m_channels.find(key);
    const bool open = it != m_channels.end() && it->second.open;
    // Talking changes at once, before the event; on a channel not open the request is still
    // answered, with ChatResult_ChannelNotOpen and session 0.
    if (open)
        it->second.talking = operation == TalkStart;
    schedule(key, open ? it->second.session : 0, ChatEvent_TalkState,
             open ? ChatResult_Ok : ChatResult_ChannelNotOpen, std::chrono::milliseconds(0));
    return 0;
}

void ChatMgrSimulator::setAnswerDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answerDelay = delay;
}

void ChatMgrSimulator::setDeviceScript(const std::string& deviceId, const VoiceScript& script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[deviceId] = script;
}

void ChatMgrSimulator::pushNextAnswer(int resultCode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nextAnswers.push_back(resultCode);
}

void ChatMgrSimulator::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels.clear();
    m_scripts.clear();
    m_nextAnswers.clear();
    m_jobs.clear();
    m_requestedJobs = 0;
    m_calls.clear();
    // Wakes run() so it re-examines the emptied job list, and any waiters; m_delivered,
    // m_nextSession and the handler are kept.
    m_changed.notify_all();
}

bool ChatMgrSimulator::loseChannel(const std::string& deviceId, int channelIndex)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const ChannelKey key(deviceId, channelIndex);
    const auto it = m_channels.find(key);
    // Only an open channel can be lost; one still waiting for its answer returns false.
    if (it == m_channels.end() || !it->second.open)
        return false;
    // The loss carries the current session, so a close or reopen before it runs voids it.
    schedule(key, it->second.session, ChatEvent_VoiceLost, ChatResult_Ok, std::chrono::milliseconds(0));
    return true;
}

void ChatMgrSimulator::injectEvent(int sessionId, int channelIndex, int eventType, int resultCode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Injected jobs skip the channel map in applyJob(), so the key's device is left empty and only
    // its channel index is used.
    addJob(Job{m_nextJobId++, Clock::now(), ChannelKey(std::string(), channelIndex), sessionId, eventType, resultCode,
               true, false});
}

std::vector<ChatCall> ChatMgrSimulator::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void ChatMgrSimulator::clearCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

bool ChatMgrSimulator::isChannelOpen(const std::string& deviceId, int channelIndex) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_channels.find(ChannelKey(deviceId, channelIndex));
    return it != m_channels.end() && it->second.open;
}

bool ChatMgrSimulator::isTalking(const std::string& deviceId, int channelIndex) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_channels.find(ChannelKey(deviceId, channelIndex));
    return it != m_channels.end() && it->second.talking;
}

int ChatMgrSimulator::deliveredEvents() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delivered;
}

bool ChatMgrSimulator::waitForDeliveredEvents(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_delivered >= count; });
}

bool ChatMgrSimulator::waitUntilIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_requestedJobs == 0; });
}

void ChatMgrSimulator::schedule(const ChannelKey& key, int session, int eventType, int resultCode,
                                std::chrono::milliseconds after, bool scriptedLoss)
{
    // Job ids break ties between jobs due at the same instant, keeping them in scheduling order.
    addJob(Job{m_nextJobId++, Clock::now() + after, key, session, eventType, resultCode, false, scriptedLoss});
}

void ChatMgrSimulator::addJob(const Job& job)
{
    m_jobs.emplace(JobKey(job.due, job.id), job);
    // Scripted losses are not counted, so waitUntilIdle() is not held up by a loss scheduled far
    // ahead.
    if (!job.scriptedLoss)
        ++m_requestedJobs;
    // Wakes run(), which may be sleeping until a later due time than this job's.
    m_changed.notify_all();
}

void ChatMgrSimulator::removeJob(const JobKey& key)
{
    const auto it = m_jobs.find(key);
    if (it == m_jobs.end())
        return;  // reset() dropped it meanwhile
    if (!it->second.scriptedLoss)
        --m_requestedJobs;
    m_jobs.erase(it);
}

void ChatMgrSimulator::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        Job job;
        // False when it only waited (empty list, job not yet due, spurious or stop wake-up); the
        // loop then rechecks m_stopping.
        if (!takeDueJob(lock, &job))
            continue;
        int sessionId = 0;
        const bool valid = applyJob(job, &sessionId);
        // A job is removed from the list only after its event went out, so that
        // waitUntilIdle() returns once the receiver has been called.
        lock.unlock();
        // The handler runs unlocked, so it may call back into the simulator; a void job is still
        // removed but neither delivered nor counted.
        const bool handled = valid && deliver(sessionId, job.key.second, job.eventType, job.resultCode);
        lock.lock();
        removeJob(JobKey(job.due, job.id));
        if (handled)
            ++m_delivered;
        m_changed.notify_all();
    }
}

bool ChatMgrSimulator::takeDueJob(std::unique_lock<std::mutex>& lock, Job* job)
{
    if (m_jobs.empty()) {
        m_changed.wait(lock);
        return false;
    }
    const Job& next = m_jobs.begin()->second;
    if (Clock::now() < next.due) {
        // Any addJob() notification cuts this wait short, so a newly added earlier job is seen.
        m_changed.wait_until(lock, next.due);
        return false;
    }
    *job = next;
    return true;
}

bool ChatMgrSimulator::applyJob(const Job& job, int* sessionId)
{
    *sessionId = job.session;
    if (job.injected || job.eventType == ChatEvent_TalkState)
        return true;  // answers a talk request whatever happened to the channel since
    const auto it = m_channels.find(job.key);
    if (it == m_channels.end() || it->second.session != job.session)
        return false;  // closed or reopened since: the answer or loss is void
    Channel& channel = it->second;
    if (job.eventType == ChatEvent_VoiceOpenResult) {
        // Any non-zero result leaves the channel closed.
        channel.open = job.resultCode == ChatResult_Ok;
        const auto script = m_scripts.find(job.key.first);
        // Scheduled only for a successful build and with the same session, so closing the channel
        // before lossAfterMs voids the loss.
        if (channel.open && script != m_scripts.end() && script->second.lossAfterMs >= 0)
            schedule(job.key, job.session, ChatEvent_VoiceLost, ChatResult_Ok,
                     std::chrono::milliseconds(script->second.lossAfterMs), true);
        return true;
    }
    // Here the job is a VoiceLost: a loss of a channel no longer open is dropped; otherwise it
    // closes the channel and stops talking.
    if (!channel.open)
        return false;
    channel.open = false;
    channel.talking = false;
    return true;
}

bool ChatMgrSimulator::deliver(int sessionId, int channelIndex, int eventType, int resultCode)
{
    std::lock_guard<std::recursive_mutex> lock(m_handlerMutex);
    if (!m_handler)
        return false;
    // The handler's return value is ignored.
    m_handler->OnChatEvent(sessionId, channelIndex, eventType, resultCode, 0);
    return true;
}

void ChatMgrSimulator::record(const ChatCall& call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
}

} // namespace BELLWIRE_SIM
