#pragma once

#include "wallstate.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace relaydesk {

// Keeps the simulator's state file: each write goes to a file beside it that is then
// renamed over it, so the file always holds one whole wall. Changes are written on a thread
// of its own, so that writing a large wall never holds the clients up; of a burst of
// changes only the latest wall is written.
class StateWriter
{
public:
    explicit StateWriter(const QString& fileName);
    ~StateWriter(); // writes what is still pending, then stops
    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;

    // Writes at once, on the caller's thread; returns the reason when it cannot.
    QString writeNow(const WallState& wall) const;
    // Hands the wall to the writing thread. A failure is reported on standard output (the
    // operation log) and standard error.
    void post(const WallState& wall);

private:
    void run();

    const QString m_fileName;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<WallState> m_pending;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace relaydesk
