// A burst of events through the Bellwire stand-in's chat manager: n events injected at once,
// timed until its event thread has handed the last one to the receiver. The cost per event
// should stay flat as n grows (each delivery takes the earliest pending job from an ordered
// queue); a scheduler that re-sorts its whole job list per delivery grows with n.
//   bellwire_events_bench [largest burst]      (default 20000 events)

#include "benchtiming.h"
#include "chatmgrsimulator.h"

#include <cstdio>
#include <cstdlib>

namespace {

class CountingHandler : public IChatMgrEvent
{
public:
    int OnChatEvent(int, int, int, int, int) override { return 0; }
    int OnChatExtra(int, int, int, int, int) override { return 0; }
};

} // namespace

int main(int argc, char* argv[])
{
    const int largest = argc > 1 ? std::atoi(argv[1]) : 20000;
    BELLWIRE_SIM::ChatMgrSimulator sim;
    CountingHandler handler;
    sim.SetEventHandler(&handler);

    std::printf("%10s | %12s %12s\n", "events", "delivery ms", "us/event");
    for (int shift = 4; shift >= 0; --shift) {
        const int n = largest >> shift;
        const int before = sim.deliveredEvents();
        bool delivered = false;
        const double ms = bench::timed([&] {
            for (int i = 0; i < n; ++i)
                sim.injectEvent(i, i % 16, ChatEvent_TalkState, ChatResult_Ok);
            delivered = sim.waitForDeliveredEvents(before + n, std::chrono::minutes(10));
        });
        if (!delivered) {
            std::fprintf(stderr, "bellwire_events_bench: %d of %d events delivered\n",
                         sim.deliveredEvents() - before, n);
            return 1;
        }
        std::printf("%10d | %12.1f %12.2f\n", n, ms, ms * 1000.0 / n);
    }
    sim.SetEventHandler(nullptr);
    return 0;
}
