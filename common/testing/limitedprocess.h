#pragma once

// A QProcess whose program starts under resource limits, for tests of how a program
// copes when it runs out: of descriptors (RLIMIT_NOFILE), or of room to write
// (RLIMIT_FSIZE: a write beyond it fails with EFBIG, as on a full disk, instead of
// SIGXFSZ killing the process). POSIX only.

#include <QProcess>

#include <csignal>
#include <sys/resource.h>
#include <utility>
#include <vector>

class LimitedProcess : public QProcess
{
public:
    using Resource = decltype(RLIMIT_NOFILE);

    void setLimit(Resource resource, rlim_t value) { m_limits.emplace_back(resource, value); }

protected:
    // Runs in the child between fork and exec: only async-signal-safe calls.
    void setupChildProcess() override
    {
        ::signal(SIGXFSZ, SIG_IGN);
        for (const auto& limit : m_limits) {
            const rlimit both{limit.second, limit.second};
            ::setrlimit(limit.first, &both);
        }
    }

private:
    std::vector<std::pair<Resource, rlim_t>> m_limits;
};
