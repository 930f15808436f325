/*
 * Stands in for the four exported SDK functions with a fake: its one MatrixWallControl object
 * turns each operation into a text, and every recording operation returns RELAYDESK_OK. Each text
 * passes through record into g_calls under g_mutex, so tests on any thread read one ordered,
 * consistent copy. setCallbacks keeps the connection-state and layout callbacks, which let
 * fireConnectState and fireLayout run them as the SDK's network thread would; the refused callback
 * is only noted as set or null. GetWallgrid creates the object on first use, and ReleaseWallgrid
 * deletes it.
 */
#include "recordingwall.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

namespace relaydesk_recording {

namespace {

// Guards g_calls, g_entries and the callback fields of the wall object.
std::mutex g_mutex;
std::vector<std::string> g_calls;
std::vector<RelaydeskChannelEntry> g_entries;

void record(const std::string& call)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.push_back(call);
    // The variable is read on every call, so a test may set or change it at any time. The file is
    // opened and closed per line, so each line is written out before record returns, even if the
    // process is killed afterwards. Appending under the mutex keeps the file in the same order as
    // g_calls.
    if (const char* file = std::getenv("RELAYDESK_RECORDING_LOG")) {
        if (FILE* out = std::fopen(file, "a")) {
            std::fprintf(out, "%s\n", call.c_str());
            std::fclose(out);
        }
    }
}

// The separator is empty before the first argument and "," after it: format("setWallSize", 2, 6)
// gives "setWallSize(2,6)". Bools print as 1 or 0, so setArrangeMode(true) is logged as
// "setArrangeMode(1)".
template <typename... Args>
std::string format(const char* name, const Args&... args)
{
    std::ostringstream text;
    text << name << '(';
    const char* separator = "";
    ((text << separator << args, separator = ","), ...);
    (void)separator; // unused when there are no arguments
    text << ')';
    return text.str();
}

class RecordingWall final : public MatrixWallControl
{
public:
    int connectServer(const char* ipv4Address, int port) override
    {
        // A null address is written as "(null)", because streaming a null char pointer is
        // undefined.
        record(format("connectServer", ipv4Address ? ipv4Address : "(null)", port));
        return RELAYDESK_OK;
    }
    int disconnectServer() override { return ok(format("disconnectServer")); }
    int setCallbacks(void* context, RelaydeskConnectStateCallback connectState, RelaydeskRefusedCallback refused,
                     RelaydeskLayoutCallback layout, void* reserved2, void* reserved3) override
    {
        {
            // Stored under the lock because fireConnectState and fireLayout read these fields from
            // the test's threads.
            std::lock_guard<std::mutex> lock(g_mutex);
            m_context = context;
            m_connectState = connectState;
            m_layout = layout;
        }
        auto set = [](const void* p) { return p ? "set" : "null"; };
        // A context equal to the object itself is logged as "self", which tells that case apart
        // from other non-null data.
        return ok(format("setCallbacks", context == this ? "self" : set(context),
                         set(reinterpret_cast<const void*>(connectState)), set(reinterpret_cast<const void*>(refused)),
                         set(reinterpret_cast<const void*>(layout)), set(reserved2), set(reserved3)));
    }
    // The fake never connects, holds no layout and has no status (-1, as before any callback).
    bool isConnected() const override { return false; }
    int requestLayout() override { return ok(format("requestLayout")); }
    int setWallSize(int rows, int columns) override { return ok(format("setWallSize", rows, columns)); }
    int setScreenOrder(const int* screenIndexes, int count) override
    {
        // At most the SDK's screen limit is read; the count is recorded as passed.
        std::ostringstream list;
        list << '[';
        // With count 70, only 64 indexes are listed but 70 is recorded; a negative count lists
        // none.
        for (int i = 0; i < count && i < RELAYDESK_MAX_SCREENS; ++i)
            list << (i ? "," : "") << screenIndexes[i];
        list << ']';
        return ok(format("setScreenOrder", list.str(), count));
    }
    int lastLayout(RelaydeskLayoutReport*) const override { return RELAYDESK_NO_LAYOUT; }
    int setArrangeMode(bool on) override { return ok(format("setArrangeMode", on)); }
    int setWallEnabled(int wallIndex, bool enabled) override
    {
        return ok(format("setWallEnabled", wallIndex, enabled));
    }
    int identifyScreens(bool on) override { return ok(format("identifyScreens", on)); }
    int lastStatus() const override { return -1; }
    int setBatchUpdate(bool on) override { return ok(format("setBatchUpdate", on)); }
    int splitScreen(int screenIndex, int splitCount) override
    {
        return ok(format("splitScreen", screenIndex, splitCount));
    }
    int setScreenChannels(int screenIndex, const RelaydeskChannelEntry* entries, int count) override
    {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            // A negative count stores an empty list. The entries are copied, so a test may inspect
            // them after the caller's buffer is gone.
            g_entries.assign(entries, entries + (count > 0 ? count : 0));
        }
        return ok(format("setScreenChannels", screenIndex, count));
    }
    int clearScreenChannels(int screenIndex, int flags) override
    {
        return ok(format("clearScreenChannels", screenIndex, flags));
    }

    bool fireConnectState(int status)
    {
        // The callback and context are copied under the lock and called without it. The callback
        // may call back into the wall, and record would then lock the non-recursive g_mutex again.
        std::unique_lock<std::mutex> lock(g_mutex);
        const auto callback = m_connectState;
        void* context = m_context;
        lock.unlock();
        if (callback)
            callback(context, status);
        // Reports whether a callback was registered, not what it did.
        return callback != nullptr;
    }
    bool fireLayout(const RelaydeskLayoutReport& report)
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        const auto callback = m_layout;
        void* context = m_context;
        lock.unlock();
        if (callback)
            callback(context, &report);
        return callback != nullptr;
    }

private:
    static int ok(const std::string& call)
    {
        record(call);
        return RELAYDESK_OK;
    }

    void* m_context = nullptr;
    RelaydeskConnectStateCallback m_connectState = nullptr;
    RelaydeskLayoutCallback m_layout = nullptr;
};

// The single object handed out by GetWallgrid, shared by wall() and the fire functions.
RecordingWall* g_wall = nullptr;

} // namespace

std::vector<std::string> calls()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_calls;
}

void clearCalls()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.clear();
    g_entries.clear();
}

// Unlike record, this writes nothing to RELAYDESK_RECORDING_LOG; the event appears only in
// calls().
void note(const std::string& event)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.push_back(event);
}

std::vector<RelaydeskChannelEntry> lastChannelEntries()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_entries;
}

MatrixWallControl* wall()
{
    return g_wall;
}

bool fireConnectState(int status)
{
    // False also when no object exists yet, or after it was released.
    return g_wall && g_wall->fireConnectState(status);
}

bool fireLayout(const RelaydeskLayoutReport& report)
{
    return g_wall && g_wall->fireLayout(report);
}

} // namespace relaydesk_recording

using namespace relaydesk_recording;

int InitRelaydeskSdk()
{
    record("InitRelaydeskSdk()");
    return RELAYDESK_OK;
}

MatrixWallControl* GetWallgrid()
{
    // Only the exact value "1" suppresses the object.
    const char* noObject = std::getenv("RELAYDESK_RECORDING_NO_OBJECT");
    if (noObject && std::strcmp(noObject, "1") == 0) {
        record("GetWallgrid()=null");
        return nullptr;
    }
    // Repeated calls hand out the same object until ReleaseWallgrid deletes it.
    if (!g_wall)
        g_wall = new RecordingWall;
    record("GetWallgrid()");
    return g_wall;
}

void ReleaseWallgrid(MatrixWallControl* wall)
{
    // Null or any foreign pointer is logged as "other" and left untouched.
    record(wall == g_wall && wall ? "ReleaseWallgrid(wall)" : "ReleaseWallgrid(other)");
    if (wall && wall == g_wall) {
        delete g_wall;
        g_wall = nullptr;
    }
}

void ReleaseRelaydeskSdk()
{
    // Only recorded; nesting of Init and Release calls is not counted.
    record("ReleaseRelaydeskSdk()");
}
