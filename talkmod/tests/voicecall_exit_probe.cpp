// Ends the process while a voice call is up, as a host does when it quits, and checks from
// a static object that outlives Talkmod's business but not the chat manager that the
// business withdrew its event receiver, and that an event the SDK sends then reaches no one.
// Exit code 0 when it did; 1 otherwise.
#include "voicecalltesting.h"

#include "chatmgrsimulator.h"
#include "moduleaccesssignals.h"
#include "voicecallbusiness.h"
#include "voicecallmoduleinit.h"

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>

using namespace std::chrono_literals;
using BELLWIRE_SIM::ChatCall;

namespace {

struct ExitProbe
{
    ~ExitProbe()
    {
        BELLWIRE_SIM::ChatMgrSimulator& sim = BELLWIRE_SIM::chatMgrSimulator();
        const std::vector<ChatCall> calls = sim.calls();
        const bool withdrawn = !calls.empty() && calls.back() == ChatCall{ChatCall::SetEventHandler, "", -1, 0};
        const int before = sim.deliveredEvents();
        sim.injectEvent(1, 1, ChatEvent_VoiceLost, ChatResult_Ok);
        const bool idle = sim.waitUntilIdle(5s);
        const bool reachedSomeone = sim.deliveredEvents() != before;
        const bool ok = withdrawn && idle && !reachedSomeone;
        std::printf("%s\n", ok ? "handler withdrawn before exit" : "handler still registered at exit");
        std::fflush(stdout);
        if (!ok)
            std::_Exit(1);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    // Built in this order, destroyed in the reverse: chat manager, probe, module.
    BELLWIRE_SIM::chatMgrSimulator().setAnswerDelay(10ms);
    static ExitProbe probe;

    QApplication app(argc, argv);
    VoiceCallTesting::setHostRecords();
    TALKMOD_MODULE::VoiceCallModuleInit::_instance().moduleInit();
    emit TERN_CONTACT_MODULE::ModuleAccessSignals::_instance().signalVoiceCall("A", 1);
    const bool connected = QTest::qWaitFor([] {
        return TALKMOD_MODULE::VoiceCallBusiness::_instance().callState() == TALKMOD_MODULE::VoiceCallBusiness::Connected;
    }, 5000);
    if (!connected) {
        std::printf("the call was not built\n");
        return 1;
    }
    QApplication::closeAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
