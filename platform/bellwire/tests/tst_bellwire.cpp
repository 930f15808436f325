// The Bellwire stand-in's chat manager: answers on its own thread, scripted outcomes,
// voided answers, withdrawal of the receiver.
#include "chatmgrsimulator.h"
#include "datacache.h"

#include <QtTest>

#include <atomic>
#include <mutex>
#include <thread>

using namespace BELLWIRE_SIM;
using namespace std::chrono_literals;

namespace {

// One OnChatEvent call as RecordingHandler saw it, including the thread that made it.
struct Event
{
    int session;
    int channel;
    int type;
    int result;
    std::thread::id thread;
};

// Records events; optionally lingers in each call, to widen the window of a race.
class RecordingHandler : public IChatMgrEvent
{
public:
    int OnChatEvent(int sessionId, int channelIndex, int eventType, int resultCode, int /*reserved*/) override
    {
        // running covers the whole call, sleep included, so a test can tell the event thread is
        // inside the handler.
        running = true;
        std::this_thread::sleep_for(linger);
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Appended under the mutex because the event thread writes while the test thread reads
            // through taken().
            events.push_back({sessionId, channelIndex, eventType, resultCode, std::this_thread::get_id()});
        }
        running = false;
        return 0;
    }
    int OnChatExtra(int, int, int, int, int) override { return 0; }

    // Returns a copy, so the caller can inspect it while further events arrive.
    std::vector<Event> taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

    std::chrono::milliseconds linger{0};
    std::atomic<bool> running{false};
    std::mutex mutex;
    std::vector<Event> events;
};

} // namespace

class BellwireTest : public QObject
{
    Q_OBJECT

private:
    // Every test works on the one process-wide simulator, so init() must undo what the previous
    // test left.
    ChatMgrSimulator& sim() { return chatMgrSimulator(); }
    RecordingHandler m_handler;

private slots:
    void init()
    {
        // reset() neither clears the delivered-event count nor withdraws the handler, so tests
        // compare counts against a value read at their start.
        sim().reset();
        // 30 ms keeps answers quick yet measurable; tests that need a window to close or reopen
        // raise it.
        sim().setAnswerDelay(30ms);
        {
            std::lock_guard<std::mutex> lock(m_handler.mutex);
            m_handler.events.clear();
        }
        m_handler.linger = 0ms;
        // Reinstalls the handler, since a previous test may have withdrawn it.
        sim().SetEventHandler(&m_handler);
    }

    void dataCacheHandsOutTheSimulator()
    {
        // The cast gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(DataCache::Instance()->GetChatMgrPtr(), static_cast<IChatMgr*>(&sim()));
        QCOMPARE(DataCache::Instance(), DataCache::Instance());
    }

    void openIsAnsweredLaterOnTheSimulatorsThread()
    {
        const int before = sim().deliveredEvents();
        const auto start = std::chrono::steady_clock::now();
        QCOMPARE(sim().VoiceChannelCtrl("dev-1", 2, VoiceOpen), 0);
        // The channel opens only when the answer job is applied, so it is still closed right after
        // the request.
        QVERIFY(!sim().isChannelOpen("dev-1", 2));
        QVERIFY(sim().waitForDeliveredEvents(before + 1, 2s));
        // At least the 30 ms answer delay set in init() has passed.
        QVERIFY(std::chrono::steady_clock::now() - start >= 30ms);
        const auto events = m_handler.taken();
        QCOMPARE(events.size(), size_t(1));
        QCOMPARE(events[0].type, int(ChatEvent_VoiceOpenResult));
        QCOMPARE(events[0].result, int(ChatResult_Ok));
        QCOMPARE(events[0].channel, 2);
        QVERIFY(events[0].thread == sim().eventThreadId());
        // The answer comes from the simulator's own thread, not the caller's.
        QVERIFY(events[0].thread != std::this_thread::get_id());
        QVERIFY(sim().isChannelOpen("dev-1", 2));
    }

    void scriptedAnswers_data()
    {
        QTest::addColumn<int>("deviceAnswer");
        // -1 means nothing queued; 9 is an arbitrary code outside the enum, showing a queued value
        // goes out unchanged.
        QTest::addColumn<int>("pushed");  // -1: none
        QTest::addColumn<int>("expected");
        QTest::newRow("default success") << int(ChatResult_Ok) << -1 << int(ChatResult_Ok);
        QTest::newRow("device offline") << int(ChatResult_DeviceOffline) << -1 << int(ChatResult_DeviceOffline);
        // The device script says Ok, but the queued 9 is used first.
        QTest::newRow("queued answer wins") << int(ChatResult_Ok) << 9 << 9;
    }

    void scriptedAnswers()
    {
        QFETCH(int, deviceAnswer);
        QFETCH(int, pushed);
        QFETCH(int, expected);
        sim().setDeviceScript("dev-2", VoiceScript{deviceAnswer, -1});
        if (pushed >= 0)
            sim().pushNextAnswer(pushed);
        sim().VoiceChannelCtrl("dev-2", 1, VoiceOpen);
        // Returns only after the answer was delivered, because a job leaves the list after its
        // delivery.
        QVERIFY(sim().waitUntilIdle(2s));
        const auto events = m_handler.taken();
        QCOMPARE(events.size(), size_t(1));
        QCOMPARE(events[0].result, expected);
        // The channel counts as open only after a ChatResult_Ok answer.
        QCOMPARE(sim().isChannelOpen("dev-2", 1), expected == ChatResult_Ok);
    }

    void closeBeforeTheAnswerVoidsIt()
    {
        sim().setAnswerDelay(100ms);
        sim().VoiceChannelCtrl("dev-3", 1, VoiceOpen);
        // The close bumps the session before the 100 ms answer is due, so that answer is voided
        // and never delivered.
        sim().VoiceChannelCtrl("dev-3", 1, VoiceClose);
        QVERIFY(sim().waitUntilIdle(2s));
        QVERIFY(m_handler.taken().empty());
        QVERIFY(!sim().isChannelOpen("dev-3", 1));
    }

    void reopenAnswersOnlyTheLatestRequest()
    {
        sim().setAnswerDelay(80ms);
        // The first open takes the queued DeviceOffline; the second supersedes it with the default
        // Ok, and only that answer is delivered.
        sim().pushNextAnswer(ChatResult_DeviceOffline);
        sim().VoiceChannelCtrl("dev-3", 2, VoiceOpen);
        sim().VoiceChannelCtrl("dev-3", 2, VoiceOpen);
        QVERIFY(sim().waitUntilIdle(2s));
        const auto events = m_handler.taken();
        QCOMPARE(events.size(), size_t(1));
        QCOMPARE(events[0].result, int(ChatResult_Ok));
    }

    void scriptedLossFollowsTheBuild()
    {
        // Builds the channel, then loses it 40 ms later.
        sim().setDeviceScript("dev-4", VoiceScript{ChatResult_Ok, 40});
        const int before = sim().deliveredEvents();
        sim().VoiceChannelCtrl("dev-4", 1, VoiceOpen);
        // waitUntilIdle() does not wait for scripted losses, so the test counts two deliveries
        // instead.
        QVERIFY(sim().waitForDeliveredEvents(before + 2, 2s));
        const auto events = m_handler.taken();
        QCOMPARE(events[0].type, int(ChatEvent_VoiceOpenResult));
        QCOMPARE(events[1].type, int(ChatEvent_VoiceLost));
        QVERIFY(!sim().isChannelOpen("dev-4", 1));
    }

    void lossOnDemandOnlyForABuiltChannel()
    {
        // No channel exists yet, so there is nothing to lose.
        QVERIFY(!sim().loseChannel("dev-5", 1));
        sim().VoiceChannelCtrl("dev-5", 1, VoiceOpen);
        QVERIFY(sim().waitUntilIdle(2s));
        QVERIFY(sim().loseChannel("dev-5", 1));
        QVERIFY(sim().waitUntilIdle(2s));
        const auto events = m_handler.taken();
        QCOMPARE(events.size(), size_t(2));
        QCOMPARE(events[1].type, int(ChatEvent_VoiceLost));
        // The loss closed the channel, so a second loss is refused.
        QVERIFY(!sim().loseChannel("dev-5", 1));
    }

    void talkFollowsTheChannel()
    {
        // Talk on a channel never opened is still answered, with ChatResult_ChannelNotOpen.
        sim().VoiceTalkCtrl("dev-6", 1, TalkStart);
        QVERIFY(sim().waitUntilIdle(2s));
        QVERIFY(!sim().isTalking("dev-6", 1));
        QCOMPARE(m_handler.taken().back().result, int(ChatResult_ChannelNotOpen));

        sim().VoiceChannelCtrl("dev-6", 1, VoiceOpen);
        QVERIFY(sim().waitUntilIdle(2s));
        sim().VoiceTalkCtrl("dev-6", 1, TalkStart);
        // Talking is set inside VoiceTalkCtrl itself, so this holds before the event arrives.
        QVERIFY(sim().isTalking("dev-6", 1));
        QVERIFY(sim().waitUntilIdle(2s));
        QCOMPARE(m_handler.taken().back().type, int(ChatEvent_TalkState));
        QCOMPARE(m_handler.taken().back().result, int(ChatResult_Ok));
        sim().VoiceChannelCtrl("dev-6", 1, VoiceClose);
        // Closing clears talking at once, without waiting for the event thread.
        QVERIFY(!sim().isTalking("dev-6", 1));
    }

    void callsAreRecordedInOrder()
    {
        sim().clearCalls();
        sim().VoiceChannelCtrl("", -1, VoiceClose);
        sim().VoiceChannelCtrl("dev-7", 3, VoiceOpen);
        sim().VoiceTalkCtrl("dev-7", 3, TalkStop);
        // An invalid operation is still recorded, and the null device is recorded as empty.
        sim().VoiceChannelCtrl(nullptr, 0, 42);
        const std::vector<ChatCall> expected = {
            {ChatCall::VoiceChannelCtrl, "", -1, VoiceClose},
            {ChatCall::VoiceChannelCtrl, "dev-7", 3, VoiceOpen},
            {ChatCall::VoiceTalkCtrl, "dev-7", 3, TalkStop},
            {ChatCall::VoiceChannelCtrl, "", 0, 42},
        };
        // The open above schedules an answer this test does not wait for; the next init() drops it
        // if it is still queued.
        QVERIFY(sim().calls() == expected);
    }

    void withdrawnHandlerIsNeverCalledAgain()
    {
        // A handler busy on the event thread while another thread withdraws it: the
        // withdrawal waits for the call to end, and nothing reaches the handler after it.
        m_handler.linger = 150ms;
        // Zero delay so the answer goes out at once and the handler is soon inside its 150 ms
        // sleep.
        sim().setAnswerDelay(0ms);
        sim().VoiceChannelCtrl("dev-8", 1, VoiceOpen);
        // Waits until the event thread is inside the handler before withdrawing it.
        QTRY_VERIFY_WITH_TIMEOUT(m_handler.running, 2000);
        // Blocks on the handler mutex until the lingering call returns, so running is false
        // afterwards.
        sim().SetEventHandler(nullptr);
        QVERIFY(!m_handler.running);
        QCOMPARE(m_handler.taken().size(), size_t(1));
        // Goes out with no handler set; its job is removed uncounted and the recorded events stay
        // at one.
        sim().injectEvent(1, 1, ChatEvent_VoiceLost, 0);
        QVERIFY(sim().waitUntilIdle(2s));
        QCOMPARE(m_handler.taken().size(), size_t(1));
        // Parenthesised so the commas in the braces are not taken as macro argument separators.
        QCOMPARE(sim().calls().back(), (ChatCall{ChatCall::SetEventHandler, "", -1, 0}));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(BellwireTest)
#include "tst_bellwire.moc"
