#pragma once

#include "relaydesk.h"

#include <QByteArray>
#include <QJsonObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace relaydesk {

// The SDK's interface object: talks to one matrix server over TCP from its own network
// thread, which also runs the callbacks.
//
// Calling threads only queue commands (under m_mutex) and wake the network thread through
// a pipe; the socket belongs to the network thread alone. connectServer/disconnectServer
// bump a generation number so that a connection the caller has already given up on never
// reports back.
class NetworkWall final : public MatrixWallControl
{
public:
    static constexpr int connectTimeoutMs = 3000; // TCP connect plus the server's greeting
    static constexpr int flushTimeoutMs = 1000;   // for queued operations on disconnect
    // A connected server that has completed no message for pingAfterMs is pinged; one
    // that then completes none for answerTimeoutMs more is reported lost (a hung server
    // keeps taking bytes into its socket buffer, so writing alone never notices; one stuck
    // inside a frame may keep sending bytes, so reading them proves nothing either).
    static constexpr int pingAfterMs = 1000;
    static constexpr int answerTimeoutMs = 3000;

    NetworkWall();
    ~NetworkWall();
    bool isValid() const { return m_thread.joinable(); }

    int connectServer(const char* ipv4Address, int port) override;
    int disconnectServer() override;
    int setCallbacks(void* context, RelaydeskConnectStateCallback connectState, RelaydeskRefusedCallback refused,
                     RelaydeskLayoutCallback layout, void* reserved2, void* reserved3) override;
    bool isConnected() const override;
    int requestLayout() override;
    int setWallSize(int rows, int columns) override;
    int setScreenOrder(const int* screenIndexes, int count) override;
    int lastLayout(RelaydeskLayoutReport* report) const override;
    int setArrangeMode(bool on) override;
    int setWallEnabled(int wallIndex, bool enabled) override;
    int identifyScreens(bool on) override;
    int lastStatus() const override;
    int setBatchUpdate(bool on) override;
    int splitScreen(int screenIndex, int splitCount) override;
    int setScreenChannels(int screenIndex, const RelaydeskChannelEntry* entries, int count) override;
    int clearScreenChannels(int screenIndex, int flags) override;

private:
    struct Command
    {
        enum Kind { Connect, Disconnect, Send, Stop };
        explicit Command(Kind k) : kind(k) {}

        Kind kind;
        uint64_t generation = 0;
        std::string address;
        int port = 0;
        QByteArray bytes;
    };
    class Link;

    int send(const QJsonObject& message);
    void post(Command command);
    // Ends whatever connection there is, silently, and queues `command` in its place.
    void postRestart(Command command);
    void run();
    bool handleCommands(Link& link);
    // Callbacks, on the network thread, only for the caller's current connection.
    void reportStatus(uint64_t generation, int status);
    void reportLayout(uint64_t generation, const RelaydeskLayoutReport& report);
    void reportRefusal(uint64_t generation, const QJsonObject& message);

    mutable std::mutex m_mutex;
    std::deque<Command> m_commands;
    uint64_t m_generation = 0;
    bool m_connected = false; // operations are sent only while true
    void* m_context = nullptr;
    RelaydeskConnectStateCallback m_connectStateCallback = nullptr;
    RelaydeskLayoutCallback m_layoutCallback = nullptr;
    RelaydeskRefusedCallback m_refusedCallback = nullptr;
    RelaydeskLayoutReport m_lastLayout{};
    bool m_hasLayout = false;
    std::atomic<int> m_lastStatus{-1};

    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;
};

// Fills a report from a "layout" message; false when the message is malformed.
bool layoutFromMessage(const QJsonObject& message, RelaydeskLayoutReport* report);

} // namespace relaydesk
