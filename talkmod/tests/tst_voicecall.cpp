// Talkmod's call sequences: the host's requests, the chat manager's answers (from the
// Bellwire stand-in's own thread), and the operator's actions on the voice-call dialog.
#include "voicecalltesting.h"

#include "chatmgrsimulator.h"
#include "moduleaccesssignals.h"
#include "moduleformmoduleinit.h"
#include "videomanager.h"
#include "voicecallbusiness.h"
#include "voicecallmoduleinit.h"
#include "voicecallsignals.h"

#include <QPointer>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>

using namespace TALKMOD_MODULE;
using namespace VoiceCallTesting;
using namespace std::chrono_literals;
using BELLWIRE_SIM::ChatCall;

namespace {

// Builds the record the simulator keeps for a channel open or close, so it can be compared with
// sim().calls() element by element.
ChatCall channelCall(const char* device, int channel, int operation)
{
    return {ChatCall::VoiceChannelCtrl, device, channel, operation};
}

ChatCall talkCall(const char* device, int channel, int operation)
{
    return {ChatCall::VoiceTalkCtrl, device, channel, operation};
}

// Renders each call as kind(device,channel,operation), separated by spaces, for the failure
// message of COMPARE_CALLS.
QString describe(const std::vector<ChatCall>& calls)
{
    QStringList lines;
    for (const ChatCall& call : calls) {
        lines << QStringLiteral("%1(%2,%3,%4)").arg(call.kind).arg(QString::fromStdString(call.deviceId))
                     .arg(call.channelIndex).arg(call.operation);
    }
    return lines.join(' ');
}

// Counts the hide and show events of a widget.
class VisibilityCounter : public QObject
{
public:
    // Returns false, so the hide and show events still reach the dialog; the filter only watches
    // them.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            sequence += 'H';
        else if (event->type() == QEvent::Show)
            sequence += 'S';
        return false;
    }
    // Hide and show events in arrival order, for example HS when the dialog was hidden and then
    // shown again.
    QString sequence;
};

} // namespace

// Compares the calls the chat manager received with the expected ones, listing both on failure.
#define COMPARE_CALLS(expected)                                                                     \
    do {                                                                                            \
        const std::vector<ChatCall> actual_ = sim().calls();                                        \
        const std::vector<ChatCall> expected_ = expected;                                           \
        QVERIFY2(actual_ == expected_, qPrintable(describe(actual_) + " != " + describe(expected_))); \
    } while (false)

// QtTest runs the private slots in declaration order, with init before and cleanup after each
// test. The business, module and simulator are singletons shared by all tests, so each test
// depends on cleanup having closed the previous dialog.
class VoiceCallTest : public QObject
{
    Q_OBJECT

private:
    BELLWIRE_SIM::ChatMgrSimulator& sim() { return BELLWIRE_SIM::chatMgrSimulator(); }
    VoiceCallBusiness& business() { return VoiceCallBusiness::_instance(); }

    // The tests compare the recorded calls right after this returns, so they expect the channel
    // calls of a request to be made before the emit returns.
    void request(const QString& device, int channel)
    {
        emit TERN_CONTACT_MODULE::ModuleAccessSignals::_instance().signalVoiceCall(device, channel);
    }

    // A call with A:1 that the chat manager has answered; the recorded calls are cleared.
    VoiceCallDlg* connectedCall()
    {
        // Waits up to 5 s for the answer and returns null on a timeout, so callers QVERIFY the
        // result. Clearing the calls leaves only the calls made by the test itself.
        request("A", 1);
        VoiceCallDlg* dialog = openDialog();
        if (!dialog || !QTest::qWaitFor([this] { return business().callState() == VoiceCallBusiness::Connected; }, 5000))
            return nullptr;
        sim().clearCalls();
        return dialog;
    }

    // A connected call in the active dialog, so that its shortcut takes the Space key.
    VoiceCallDlg* activeConnectedCall()
    {
        // The Space key reaches the dialog's shortcut only once the window is active, so the
        // dialog is activated and this waits for that.
        VoiceCallDlg* dialog = connectedCall();
        if (dialog) {
            dialog->activateWindow();
            if (!QTest::qWaitForWindowActive(dialog))
                return nullptr;
        }
        return dialog;
    }

    // A Space key event as the window system delivers it, auto-repeated or not.
    static void sendSpace(QWidget* target, QEvent::Type type, bool autoRepeat)
    {
        // sendEvent delivers at once, so the dialog has handled the key before the next line runs.
        // The autoRepeat flag marks the events that a held key generates.
        QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), autoRepeat);
        QApplication::sendEvent(target, &event);
    }

    // The line under the lamps says why the call failed (empty otherwise), inside the dialog.
    static bool callStateShows(VoiceCallDlg* dialog, const QString& text)
    {
        // Passes only when the text matches, the label lies wholly inside the dialog and the text
        // is no wider than the label's contents. The warning prints all three so a failure shows
        // which one broke.
        const QLabel* line = label(dialog, "callStateText");
        if (!line) {
            qWarning("no callStateText");
            return false;
        }
        const QRect area(line->mapTo(dialog, QPoint()), line->size());
        const bool fits = line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width();
        if (line->text() != text || !dialog->rect().contains(area) || !fits) {
            qWarning() << "callStateText" << line->text() << area << fits;
            return false;
        }
        return true;
    }

    // findChild returns the first QTimer child found; the tests treat it as the timer that drives
    // the connecting lamps.
    QTimer* connectingTimer(VoiceCallDlg* dialog) { return dialog->findChild<QTimer*>(); }

    // Acts as the host's main window: the dialog is registered against it and slides to its
    // bottom-right corner.
    QWidget m_mainWindow;
    // Written from whichever thread emits the result signal, because the connection is direct, and
    // read on the test thread, hence atomic.
    std::atomic<QThread*> m_resultThread{nullptr};

private slots:
    // The main window is shown and registered before the module is created. The business must be
    // Idle until moduleInit, and the first call the chat manager records after init is
    // SetEventHandler with an empty device, channel -1 and operation 1.
    void initTestCase()
    {
        setHostRecords();
        m_mainWindow.setGeometry(100, 80, 800, 600);
        m_mainWindow.show();
        TERN_MODULEFORM_MODULE::ModuleFormModuleInit::_instance().setMainWindow(&m_mainWindow);

        // As the host does: the module object (which creates the business), then its operations.
        VoiceCallModuleInit& module = VoiceCallModuleInit::_instance();
        QCOMPARE(business().callState(), int(VoiceCallBusiness::Idle));
        module.moduleInit();
        static_cast<TERN_BASE_MODULE::ModuleInitialization&>(module).init();

        QCOMPARE(sim().calls().front(), (ChatCall{ChatCall::SetEventHandler, "", -1, 1}));
        // A direct connection runs the lambda on the emitting thread, which records the thread the
        // result arrived on.
        connect(&VoiceCallSignals::_instance(), &VoiceCallSignals::signalBuildVoiceRequestResult, this,
                [this] { m_resultThread = QThread::currentThread(); }, Qt::DirectConnection);
    }

    // Every test starts from fresh host records and simulator state, with answers arriving 20 ms
    // later on the simulator's thread.
    void init()
    {
        setHostRecords();
        sim().reset();
        sim().setAnswerDelay(20ms);
    }

    // Closing and then flushing deferred deletes destroys the dialog, so the next test's
    // openDialog starts from none. waitUntilIdle lets pending answers finish before the next test
    // resets the simulator.
    void cleanup()
    {
        if (VoiceCallDlg* dialog = openDialog()) {
            dialog->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY(sim().waitUntilIdle(5s));
        QCoreApplication::processEvents();
    }

    // With no earlier call, the business first closes the empty pair ("" and -1) and then opens
    // A:1. The dialog shows the store and channel names on two lines joined by CR LF, and the lamp
    // timer ticks every 200 ms until the answer stops it.
    void firstRequestClosesTheEmptyPairThenOpens()
    {
        request("A", 1);
        COMPARE_CALLS((std::vector<ChatCall>{channelCall("", -1, VoiceClose), channelCall("A", 1, VoiceOpen)}));
        QCOMPARE(business().callState(), int(VoiceCallBusiness::Connecting));
        VoiceCallDlg* dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(label(dialog, "deviceName")->text(), QStringLiteral("Store One\r\nGate"));
        QVERIFY(connectingTimer(dialog)->isActive());
        QCOMPARE(connectingTimer(dialog)->interval(), 200);

        QTRY_COMPARE_WITH_TIMEOUT(business().callState(), int(VoiceCallBusiness::Connected), 5000);
        QVERIFY(lampsShow(dialog, {"green", "green", "green", "green"}));
        QVERIFY(!connectingTimer(dialog)->isActive());
        // The SDK answered on its own thread; the business took it on ours.
        QVERIFY(m_resultThread != nullptr);
        QVERIFY(m_resultThread != QThread::currentThread());
    }

    // Asking again for the open pair makes no chat-manager call. The same dialog is hidden and
    // shown again, and the connected state and green lamps stay.
    void repeatedRequestOnlyShowsTheDialogAgain()
    {
        VoiceCallDlg* dialog = connectedCall();
        QVERIFY(dialog);
        VisibilityCounter counter;
        dialog->installEventFilter(&counter);
        request("A", 1);
        COMPARE_CALLS(std::vector<ChatCall>{});
        QCOMPARE(openDialog(), dialog);
        QCOMPARE(counter.sequence, QStringLiteral("HS"));
        QCOMPARE(business().callState(), int(VoiceCallBusiness::Connected));
        QVERIFY(lampsShow(dialog, {"green", "green", "green", "green"}));
        dialog->removeEventFilter(&counter);
    }

    // Space starts talking, which shows the animation. Switching to A:2 then closes A:1 before
    // opening A:2, puts the talk image back to normal, shows the new channel name and restarts the
    // lamp timer.
    void switchingChannelClosesTheOldAndOpensTheNew()
    {
        VoiceCallDlg* dialog = activeConnectedCall();
        QVERIFY(dialog);
        QTest::keyClick(dialog, Qt::Key_Space);
        QVERIFY(label(dialog, "voiceCall")->movie());
        sim().clearCalls();

        request("A", 2);
        COMPARE_CALLS((std::vector<ChatCall>{channelCall("A", 1, VoiceClose), channelCall("A", 2, VoiceOpen)}));
        QCOMPARE(openDialog(), dialog);
        QCOMPARE(business().callState(), int(VoiceCallBusiness::Connecting));
        QVERIFY(connectingTimer(dialog)->isActive());
        QVERIFY(shows(label(dialog, "voiceCall"), ":/images/images/voiceCall_normal.png"));
        QCOMPARE(label(dialog, "deviceName")->text(), QStringLiteral("Store One\r\nTill"));
        QTRY_COMPARE_WITH_TIMEOUT(business().callState(), int(VoiceCallBusiness::Connected), 5000);
        QVERIFY(sim().isChannelOpen("A", 2));
        QVERIFY(!sim().isChannelOpen("A", 1));
    }

    // Each row gives the answer the simulator returns to the next open and what the dialog must
    // show: the call state, the colour of all four lamps, and the state text, which is empty on
    // success.
    void buildResult_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("lamp");
        QTest::addColumn<QString>("text");
        QTest::newRow("built") << int(ChatResult_Ok) << int(VoiceCallBusiness::Connected) << "green" << "";
        QTest::newRow("device offline") << int(ChatResult_DeviceOffline) << int(VoiceCallBusiness::Failed) << "red"
                                        << QString::fromUtf8("设备离线");
        QTest::newRow("refused") << int(ChatResult_ChannelNotOpen) << int(VoiceCallBusiness::Failed) << "red"
                                 << QString::fromUtf8("对讲建立失败");
    }

    void buildResult()
    {
        QFETCH(int, answer);
        QFETCH(int, state);
        QFETCH(QString, lamp);
        QFETCH(QString, text);
        // Queued before the request, so this answer applies to the open of B:1.
        sim().pushNextAnswer(answer);
        request("B", 1);
        VoiceCallDlg* dialog = openDialog();
        QVERIFY(dialog);
        QTRY_COMPARE_WITH_TIMEOUT(business().callState(), state, 5000);
        QVERIFY(lampsShow(dialog, {lamp, lamp, lamp, lamp}));
        QVERIFY(!connectingTimer(dialog)->isActive());
        QVERIFY(callStateShows(dialog, text));
    }

    // A TalkState event and an event of unknown type 7 are delivered but change neither the state
    // nor the lamps. Waiting for delivery and then processing events lets any queued handling run
    // before the checks.
    void otherEventTypesChangeNothing()
    {
        VoiceCallDlg* dialog = connectedCall();
        QVERIFY(dialog);
        const int before = sim().deliveredEvents();
        sim().injectEvent(1, 1, ChatEvent_TalkState, ChatResult_DeviceOffline);
        sim().injectEvent(1, 1, 7, 0);
        QVERIFY(sim().waitForDeliveredEvents(before + 2, 5s));
        QCoreApplication::processEvents();
        QCOMPARE(business().callState(), int(VoiceCallBusiness::Connected));
        QVERIFY(lampsShow(dialog, {"green", "green", "green", "green"}));
    }

    // With sound switched on for B:1 beforehand, a press on close emits signalVoiceCallClosed
    // once, deletes the dialog, closes A:1 and leaves no video sounding. The business state is not
    // reset by closing.
    void closingHangsUpAndForgetsThePair()
    {
        TERN_BASE_MODULE::VideoManager::_instance().setVideoSound("B", 1, true);
        QPointer<VoiceCallDlg> dialog = connectedCall();
        QVERIFY(dialog);
        QSignalSpy closed(dialog.data(), &VoiceCallDlg::signalVoiceCallClosed);
        QTest::mousePress(label(dialog, "close"), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog.isNull());
        COMPARE_CALLS(std::vector<ChatCall>{channelCall("A", 1, VoiceClose)});
        QVERIFY(!sim().isChannelOpen("A", 1));
        QCOMPARE(TERN_BASE_MODULE::VideoManager::_instance().soundingVideoCount(), 0);
        QCOMPARE(business().callState(), int(VoiceCallBusiness::Connected));

        // The former pair is a new call now.
        request("A", 1);
        // The pair was forgotten, so the request runs as a first call: it closes A:1, then the
        // empty pair, then opens A:1 in a new dialog.
        COMPARE_CALLS((std::vector<ChatCall>{channelCall("A", 1, VoiceClose), channelCall("", -1, VoiceClose),
                                             channelCall("A", 1, VoiceOpen)}));
        QVERIFY(openDialog());
        QVERIFY(openDialog() != dialog);
    }

    // The 10 s delay keeps the real answer away, so only injected events arrive. A successful open
    // result after the dialog is gone leaves the state Connecting, a loss still sets Failed, and
    // neither brings back a dialog. reset drops the pending answer.
    void eventsAfterTheDialogIsGone()
    {
        sim().setAnswerDelay(10s);
        request("A", 1);
        VoiceCallDlg* dialog = openDialog();
        QVERIFY(dialog);
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!openDialog());

        // A late build result is dropped; a loss still marks the call failed. No dialog appears.
        const int before = sim().deliveredEvents();
        sim().injectEvent(1, 1, ChatEvent_VoiceOpenResult, ChatResult_Ok);
        QVERIFY(sim().waitForDeliveredEvents(before + 1, 5s));
        QTest::qWait(20);
        QCOMPARE(business().callState(), int(VoiceCallBusiness::Connecting));
        sim().injectEvent(1, 1, ChatEvent_VoiceLost, ChatResult_Ok);
        QTRY_COMPARE_WITH_TIMEOUT(business().callState(), int(VoiceCallBusiness::Failed), 5000);
        QVERIFY(!openDialog());
        sim().reset();
    }

    // Losing the channel while talking sets Failed, turns the lamps red, shows the disconnect text
    // and returns the talk image to normal. Space afterwards sends nothing, not even a TalkStop.
    void lossWhileTalkingEndsTheTalk()
    {
        VoiceCallDlg* dialog = activeConnectedCall();
        QVERIFY(dialog);
        QTest::keyClick(dialog, Qt::Key_Space);
        QVERIFY(sim().isTalking("A", 1));
        QVERIFY(sim().loseChannel("A", 1));
        QTRY_COMPARE_WITH_TIMEOUT(business().callState(), int(VoiceCallBusiness::Failed), 5000);
        QVERIFY(lampsShow(dialog, {"red", "red", "red", "red"}));
        QVERIFY(callStateShows(dialog, QString::fromUtf8("对讲连接已断开")));
        QVERIFY(shows(label(dialog, "voiceCall"), ":/images/images/voiceCall_normal.png"));
        sim().clearCalls();
        QTest::keyClick(dialog, Qt::Key_Space);
        COMPARE_CALLS(std::vector<ChatCall>{});
    }

    // The press on reconnect, not the release, stops the talk and closes and reopens A:1 in that
    // order, and emits signalVoiceCallReconnect once. The button shows its pressed image, then its
    // hover image after release, since the pointer is still over it.
    void reconnectWhileTalking()
    {
        VoiceCallDlg* dialog = activeConnectedCall();
        QVERIFY(dialog);
        QTest::keyClick(dialog, Qt::Key_Space);
        sim().clearCalls();
        QSignalSpy reconnect(dialog, &VoiceCallDlg::signalVoiceCallReconnect);

        QLabel* button = label(dialog, "reconnect");
        QTest::mousePress(button, Qt::LeftButton);
        COMPARE_CALLS((std::vector<ChatCall>{talkCall("A", 1, TalkStop), channelCall("A", 1, VoiceClose),
                                             channelCall("A", 1, VoiceOpen)}));
        QCOMPARE(reconnect.count(), 1);
        QVERIFY(shows(button, ":/images/images/reconnect_press.png"));
        QVERIFY(shows(label(dialog, "voiceCall"), ":/images/images/voiceCall_normal.png"));
        QVERIFY(connectingTimer(dialog)->isActive());
        QCOMPARE(business().callState(), int(VoiceCallBusiness::Connecting));
        QTest::mouseRelease(button, Qt::LeftButton);
        QVERIFY(shows(button, ":/images/images/reconnect_hover.png"));
        QTRY_COMPARE_WITH_TIMEOUT(business().callState(), int(VoiceCallBusiness::Connected), 5000);
        QVERIFY(sim().isChannelOpen("A", 1));
        QVERIFY(!sim().isTalking("A", 1));
    }

    void lampAnimationAfterAFailure()
    {
        sim().pushNextAnswer(ChatResult_DeviceOffline);
        request("A", 1);
        VoiceCallDlg* dialog = openDialog();
        QVERIFY(dialog);
        QTRY_COMPARE_WITH_TIMEOUT(business().callState(), int(VoiceCallBusiness::Failed), 5000);
        QVERIFY(lampsShow(dialog, {"red", "red", "red", "red"}));

        QVERIFY(callStateShows(dialog, QString::fromUtf8("设备离线")));

        // The long delay keeps the reconnect in Connecting, so the lamp animation runs from the
        // red lamps of the failure.
        sim().setAnswerDelay(10s);
        QTest::mousePress(label(dialog, "reconnect"), Qt::LeftButton);
        QVERIFY(callStateShows(dialog, QString()));
        QTimer* timer = connectingTimer(dialog);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 200);
        // Stopping the timer and invoking the slot by name makes each tick happen exactly once, so
        // the lamp table below is deterministic.
        timer->stop();  // the ticks below are driven one by one

        const QVector<QStringList> afterTick = {
            {"red", "red", "red", "red"},
            {"red", "red", "green", "red"},
            {"red", "red", "green", "red"},
            {"green", "red", "green", "red"},
            {"normal", "normal", "normal", "normal"},
            {"normal", "normal", "normal", "red"},  // the next cycle starts from the bottom lamp
        };
        for (int tick = 0; tick < afterTick.size(); ++tick) {
            QMetaObject::invokeMethod(dialog, "slotConnectingTimerTimeout");
            QVERIFY2(lampsShow(dialog, afterTick.at(tick)), qPrintable(QStringLiteral("tick %1").arg(tick + 1)));
        }
        sim().reset();
    }

    // With the real 200 ms timer, lamp_4 turns red, then lamp_1 turns green, then all four return
    // to normal, each within 2 s.
    void connectingLampsRunOnTheirTimer()
    {
        sim().setAnswerDelay(10s);
        request("B", 1);
        VoiceCallDlg* dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(lampsShow(dialog, {"normal", "normal", "normal", "normal"}));
        QTRY_VERIFY_WITH_TIMEOUT(shows(label(dialog, "lamp_4"), lampImage("red")), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(shows(label(dialog, "lamp_1"), lampImage("green")), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(lampsShow(dialog, {"normal", "normal", "normal", "normal"}), 2000);
        sim().reset();
    }

    // Two presses of Space send TalkStart and then TalkStop. After switching to A:2 with a long
    // delay the call is Connecting, and Space sends nothing. The calls are cleared after the
    // request so that its close and open are not compared.
    void spaceTogglesTalkingOnlyWhileConnected()
    {
        VoiceCallDlg* dialog = activeConnectedCall();
        QVERIFY(dialog);
        QLabel* voiceCall = label(dialog, "voiceCall");
        QTest::keyClick(dialog, Qt::Key_Space);
        COMPARE_CALLS(std::vector<ChatCall>{talkCall("A", 1, TalkStart)});
        QVERIFY(voiceCall->movie());
        QTest::keyClick(dialog, Qt::Key_Space);
        COMPARE_CALLS((std::vector<ChatCall>{talkCall("A", 1, TalkStart), talkCall("A", 1, TalkStop)}));
        QVERIFY(shows(voiceCall, ":/images/images/voiceCall_normal.png"));

        sim().setAnswerDelay(10s);
        request("A", 2);
        sim().clearCalls();
        QCOMPARE(business().callState(), int(VoiceCallBusiness::Connecting));
        QTest::keyClick(dialog, Qt::Key_Space);
        COMPARE_CALLS(std::vector<ChatCall>{});
        sim().reset();
    }

    // A held key is one press followed by auto-repeated release/press pairs, then a release.
    void heldSpaceTogglesOnce_data()
    {
        QTest::addColumn<int>("repeats");
        QTest::newRow("tapped") << 0;
        QTest::newRow("held briefly") << 1;
        QTest::newRow("held 1.5 s") << 37;
    }

    // Whatever the number of repeats, one hold toggles talking once: the first hold starts it and
    // the second stops it, so the auto-repeated events never toggle.
    void heldSpaceTogglesOnce()
    {
        QFETCH(int, repeats);
        VoiceCallDlg* dialog = activeConnectedCall();
        QVERIFY(dialog);
        auto holdSpace = [&] {
            sendSpace(dialog, QEvent::KeyPress, false);
            for (int i = 0; i < repeats; ++i) {
                sendSpace(dialog, QEvent::KeyRelease, true);
                sendSpace(dialog, QEvent::KeyPress, true);
            }
            sendSpace(dialog, QEvent::KeyRelease, false);
        };
        holdSpace();
        COMPARE_CALLS(std::vector<ChatCall>{talkCall("A", 1, TalkStart)});
        QVERIFY(sim().isTalking("A", 1));
        holdSpace();
        COMPARE_CALLS((std::vector<ChatCall>{talkCall("A", 1, TalkStart), talkCall("A", 1, TalkStop)}));
        QVERIFY(!sim().isTalking("A", 1));
    }

    void mousePushToTalk_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("connected") << true;
        QTest::newRow("connecting") << false;
    }

    // A press on the talk image starts talking only when the call is connected. The release sends
    // TalkStop in both rows, even when no talk was started.
    void mousePushToTalk()
    {
        QFETCH(bool, connected);
        if (!connected)
            sim().setAnswerDelay(10s);
        request("A", 1);
        VoiceCallDlg* dialog = openDialog();
        QVERIFY(dialog);
        if (connected)
            QTRY_COMPARE_WITH_TIMEOUT(business().callState(), int(VoiceCallBusiness::Connected), 5000);
        sim().clearCalls();

        QLabel* voiceCall = label(dialog, "voiceCall");
        QTest::mousePress(voiceCall, Qt::LeftButton);
        if (connected) {
            COMPARE_CALLS(std::vector<ChatCall>{talkCall("A", 1, TalkStart)});
            QVERIFY(voiceCall->movie());
        } else {
            COMPARE_CALLS(std::vector<ChatCall>{});
        }
        // Releasing always stops talking.
        QTest::mouseRelease(voiceCall, Qt::LeftButton);
        QCOMPARE(sim().calls().back(), talkCall("A", 1, TalkStop));
        QVERIFY(shows(voiceCall, ":/images/images/voiceCall_normal.png"));
        sim().reset();
    }

    // While the mouse holds the talk image, Space sends nothing. Only the mouse release stops the
    // talk.
    void holdingTheMouseBlocksSpace()
    {
        VoiceCallDlg* dialog = activeConnectedCall();
        QVERIFY(dialog);
        QLabel* voiceCall = label(dialog, "voiceCall");
        QTest::mousePress(voiceCall, Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_Space);
        QTest::keyClick(dialog, Qt::Key_Space);
        COMPARE_CALLS(std::vector<ChatCall>{talkCall("A", 1, TalkStart)});
        QVERIFY(sim().isTalking("A", 1));
        QTest::mouseRelease(voiceCall, Qt::LeftButton);
        COMPARE_CALLS((std::vector<ChatCall>{talkCall("A", 1, TalkStart), talkCall("A", 1, TalkStop)}));
        QVERIFY(!sim().isTalking("A", 1));
    }

    void hoverImages_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("hover");
        QTest::addColumn<QString>("normal");
        QTest::newRow("talk") << "voiceCall" << "voiceCall_hover" << "voiceCall_normal";
        QTest::newRow("close") << "close" << "close_hover" << "close_normal";
        QTest::newRow("reconnect") << "reconnect" << "reconnect_hover" << "reconnect_normal";
    }

    // Enter and Leave events are sent straight to the label, and each must switch its image to the
    // row's hover or normal picture.
    void hoverImages()
    {
        QFETCH(QString, button);
        QFETCH(QString, hover);
        QFETCH(QString, normal);
        VoiceCallDlg* dialog = connectedCall();
        QVERIFY(dialog);
        QLabel* target = label(dialog, button.toLatin1().constData());
        const QString path = QStringLiteral(":/images/images/%1.png");
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(target, &enter);
        QVERIFY(shows(target, path.arg(hover)));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(target, &leave);
        QVERIFY(shows(target, path.arg(normal)));
    }

    void escapeDoesNotClose()
    {
        VoiceCallDlg* dialog = activeConnectedCall();
        QVERIFY(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Flushing deferred deletes shows that Escape did not schedule the dialog for deletion
        // either.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(openDialog(), dialog);
        QVERIFY(dialog->isVisible());
        COMPARE_CALLS(std::vector<ChatCall>{});
    }

    // The dialog has a fixed 240 by 120 size and is frameless and stays on top. ensurePolished
    // applies the style before the name's 12 px font and its text colour are read.
    void looksAndTexts()
    {
        VoiceCallDlg* dialog = connectedCall();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("语音对讲"));
        QCOMPARE(dialog->size(), QSize(240, 120));
        QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
        QLabel* name = label(dialog, "deviceName");
        QVERIFY(name->property("Talkmod_deviceName").toBool());
        name->ensurePolished();
        QCOMPARE(name->font().pixelSize(), 12);
        QCOMPARE(name->palette().color(QPalette::WindowText), QColor("#eceff4"));
    }

    // Whatever the host's names hold, the label shows them as plain text on two lines that
    // fit, with the full names in the tool tip, and the buttons stay inside the dialog.
    void namesStayPlainAndInside_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("channel");
        QTest::newRow("image markup") << "<img src=x onerror=alert(1)>" << "Gate";
        QTest::newRow("bold markup") << "<b>bold</b>" << "<i>Till</i>";
        QTest::newRow("multi-line") << "North\nSouth\r\nEast" << "Line 1\nLine 2";
        QTest::newRow("very long") << QString("Shopping Centre ").repeated(12) << QString("Loading bay ").repeated(6);
        QTest::newRow("long without spaces") << QString(300, 'W') << "Gate";
        QTest::newRow("long Chinese") << QString::fromUtf8("北京朝阳门店").repeated(10)
                                      << QString::fromUtf8("大门");
    }

    void namesStayPlainAndInside()
    {
        QFETCH(QString, store);
        QFETCH(QString, channel);
        // The host records take the row's names before the request, so the dialog for C:1 reads
        // them.
        setHostRecords(store, channel);
        request("C", 1);
        VoiceCallDlg* dialog = openDialog();
        QVERIFY(dialog);
        // Waiting until the window is exposed lets the layout settle before sizes and positions
        // are measured.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->size(), QSize(240, 120));

        QLabel* name = label(dialog, "deviceName");
        QCOMPARE(name->textFormat(), Qt::PlainText);
        // simplified collapses each run of whitespace, line breaks included, into one space:
        // North\nSouth\r\nEast becomes North South East.
        const QStringList full = {store.simplified(), channel.simplified()};
        const QStringList shown = name->text().split(QStringLiteral("\r\n"));
        QCOMPARE(shown.size(), 2);
        bool elided = false;
        for (int i = 0; i < 2; ++i) {
            QVERIFY2(name->fontMetrics().horizontalAdvance(shown.at(i)) <= name->contentsRect().width(),
                     qPrintable(shown.at(i)));
            // A shortened line must end in an ellipsis and keep the start of the full name before
            // it.
            if (shown.at(i) != full.at(i)) {
                QVERIFY(shown.at(i).endsWith(QChar(0x2026)));
                QVERIFY(full.at(i).startsWith(shown.at(i).chopped(1)));
                elided = true;
            }
        }
        if (elided) {
            QTextDocument tip;
            tip.setHtml(name->toolTip());
            // A line break in the tip's HTML comes out as QChar::LineSeparator, so it is mapped to
            // \n before the comparison with both full names.
            QCOMPARE(tip.toPlainText().replace(QChar::LineSeparator, '\n'), full.join('\n'));
        } else {
            QVERIFY(name->toolTip().isEmpty());
        }

        auto inDialog = [dialog](const QWidget* widget) {
            return QRect(widget->mapTo(dialog, QPoint()), widget->size());
        };
        QVERIFY(dialog->rect().contains(inDialog(name)));
        for (const char* button : {"voiceCall", "close", "reconnect"}) {
            const QRect area = inDialog(label(dialog, button));
            QVERIFY2(dialog->rect().contains(area), button);
            QCOMPARE(area.size(), QSize(52, 52));
            // Each button is 52 by 52 pixels, lies inside the dialog and starts below the name
            // label.
            QVERIFY2(inDialog(name).bottom() < area.top(), button);
        }
    }

    // The window manager places the host's window after the call was asked for (alarmhost
    // --call): the dialog slides into the corner where the window ends up.
    void slidesIntoTheCornerOfAWindowPlacedLater()
    {
        const QRect before = m_mainWindow.geometry();
        request("A", 1);
        VoiceCallDlg* dialog = openDialog();
        QVERIFY(dialog);
        m_mainWindow.move(before.topLeft() + QPoint(60, 40));
        const QPoint corner = m_mainWindow.mapToGlobal(QPoint(m_mainWindow.width(), m_mainWindow.height()));
        QTRY_COMPARE_WITH_TIMEOUT(dialog->pos(), corner - QPoint(240 + 10, 120 + 10), 6000);
        m_mainWindow.setGeometry(before);
    }

    // Without any move, the dialog slides to the same place as above, computed from the main
    // window's current corner.
    void slidesIntoTheMainWindowsCorner()
    {
        VoiceCallDlg* dialog = connectedCall();
        QVERIFY(dialog);
        const QPoint corner = m_mainWindow.mapToGlobal(QPoint(m_mainWindow.width(), m_mainWindow.height()));
        const QPoint target = corner - QPoint(240 + 10, 120 + 10);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->pos(), target, 6000);
    }
};

// Creates the application object the widgets need and runs the slots of VoiceCallTest.
QTEST_MAIN(VoiceCallTest)
#include "tst_voicecall.moc"
