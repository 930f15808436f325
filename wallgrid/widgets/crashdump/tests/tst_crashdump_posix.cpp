#include "crashdump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace WALLGRID;

namespace {

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string localStamp(time_t when)
{
    struct tm local = {};
    localtime_r(&when, &local);
    char text[32];
    strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

// time() reads a coarse clock that may lag a crash's clock_gettime() across a second.
time_t preciseNow()
{
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

struct DumpName
{
    long processId = 0;
    long threadId = 0;
    std::string stamp; // YYYYMMDDhhmmss
};

bool parseDumpName(const std::string& name, DumpName& parsed)
{
    char date[9] = {};
    char clock[7] = {};
    int length = 0;
    if (sscanf(name.c_str(), "DUMP-%ld-%ld-%8[0-9]-%6[0-9].dmp%n", &parsed.processId,
               &parsed.threadId, date, clock, &length) != 4
        || static_cast<size_t>(length) != name.size() || strlen(date) != 8 || strlen(clock) != 6)
        return false;
    parsed.stamp = std::string(date) + clock;
    return true;
}

// A complete report has one header, one backtrace, one memory map, in that order, and
// ends with the closing line.
void expectCompleteReport(const std::string& report)
{
    EXPECT_EQ(report.rfind("Wallgrid crash report\n", 0), 0u) << report;
    EXPECT_EQ(countOf(report, "Wallgrid crash report"), 1u);
    EXPECT_EQ(countOf(report, "\nBacktrace:\n"), 1u);
    EXPECT_EQ(countOf(report, "\nMemory map:\n"), 1u);
    EXPECT_LT(report.find("\nBacktrace:\n"), report.find("\nMemory map:\n"));
    const std::string end = "End of report\n";
    ASSERT_GE(report.size(), end.size());
    EXPECT_EQ(report.compare(report.size() - end.size(), end.size(), end), 0);
    EXPECT_EQ(countOf(report, end), 1u);
}

// The crasher copied into a fresh directory of its own, which is its program directory.
class CrashingChild : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The default action of these signals would also leave core files behind.
        struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
    }

    void SetUp() override
    {
        char pattern[] = "/tmp/crashdump-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_directory = pattern;
        m_program = m_directory / "crasher";
        fs::copy_file(CRASHER_PATH, m_program);
        fs::permissions(m_program, fs::perms::owner_all);
    }

    void TearDown() override { fs::remove_all(m_directory); }

    // Runs the crasher with `mode`, standard error into a file outside its directory;
    // returns the wait status. With a file size limit, its writes beyond that many bytes
    // fail as on a full disk.
    int run(const char* mode, rlim_t fileSizeLimit = RLIM_INFINITY)
    {
        // The child inherits both; the hard limit stays, so this process gets its own back.
        struct rlimit ownLimit = {};
        getrlimit(RLIMIT_FSIZE, &ownLimit);
        struct rlimit childLimit = ownLimit;
        childLimit.rlim_cur = std::min(fileSizeLimit, ownLimit.rlim_max);
        setrlimit(RLIMIT_FSIZE, &childLimit);
        const sighandler_t ownAction = signal(SIGXFSZ, SIG_IGN); // EFBIG rather than death
        m_stderrPath = m_directory.string() + ".stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string program = m_program.string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(mode), nullptr};
        m_before = preciseNow();
        int status = -1;
        const bool started = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ) == 0;
        signal(SIGXFSZ, ownAction);
        setrlimit(RLIMIT_FSIZE, &ownLimit);
        if (started)
            waitpid(m_pid, &status, 0);
        m_after = preciseNow();
        posix_spawn_file_actions_destroy(&actions);
        m_stderr = readFile(m_stderrPath);
        fs::remove(m_stderrPath);
        return status;
    }

    std::vector<fs::path> dumps() const
    {
        std::vector<fs::path> found;
        if (fs::exists(m_directory))
            for (const auto& entry : fs::directory_iterator(m_directory))
                if (entry.path().filename().string().rfind("DUMP-", 0) == 0)
                    found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }

    // Checks the name of a dump the last run left and returns its contents.
    std::string checkDump(const fs::path& dump, DumpName& name)
    {
        EXPECT_TRUE(parseDumpName(dump.filename().string(), name)) << dump;
        EXPECT_EQ(name.processId, m_pid);
        EXPECT_GE(name.stamp, localStamp(m_before));
        EXPECT_LE(name.stamp, localStamp(m_after));
        const std::string report = readFile(dump);
        expectCompleteReport(report);
        EXPECT_NE(report.find("Thread: " + std::to_string(name.threadId) + "\n"),
                  std::string::npos);
        EXPECT_NE(m_stderr.find("Successfully wrote crash dump " + dump.string() + "\n"),
                  std::string::npos)
            << m_stderr;
        return report;
    }

    fs::path m_directory;
    fs::path m_program;
    std::string m_stderrPath;
    std::string m_stderr;
    pid_t m_pid = 0;
    time_t m_before = 0;
    time_t m_after = 0;
};

struct CrashCase
{
    const char* mode;
    int signalNumber;
    const char* signalLine;
    const char* function;
};

class CrashBySignal : public CrashingChild, public ::testing::WithParamInterface<CrashCase>
{
};

TEST_P(CrashBySignal, leavesNamedReportAndDiesOfTheSignal)
{
    const CrashCase crash = GetParam();
    const int status = run(crash.mode);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << m_stderr;
    EXPECT_EQ(WTERMSIG(status), crash.signalNumber);

    const std::vector<fs::path> found = dumps();
    ASSERT_EQ(found.size(), 1u) << m_stderr;
    DumpName name;
    const std::string report = checkDump(found.front(), name);
    EXPECT_EQ(name.threadId, m_pid); // the main thread crashed

    EXPECT_NE(report.find(crash.signalLine), std::string::npos) << report;
    const size_t backtraceStart = report.find("\nBacktrace:\n");
    const std::string backtrace =
        report.substr(backtraceStart, report.find("\nMemory map:\n") - backtraceStart);
    EXPECT_NE(backtrace.find(crash.function), std::string::npos) << backtrace;
    EXPECT_NE(report.find(m_program.string()), std::string::npos)
        << "the memory map names the program";
}

INSTANTIATE_TEST_SUITE_P(
    FatalSignals, CrashBySignal,
    ::testing::Values(
        CrashCase{"null", SIGSEGV, "Signal: 11 (SIGSEGV)\nSignal code: 1\n"
                                   "Fault address: 0x0000000000000000\n",
                  "crashByNullWrite"},
        CrashCase{"divide", SIGFPE, "(SIGFPE)", "crashByDivision"},
        CrashCase{"abort", SIGABRT, "(SIGABRT)\nSignal code: -6\nSent by process: ", "crashByAbort"},
        CrashCase{"illegal", SIGILL, "(SIGILL)", "crashByIllegalInstruction"},
        CrashCase{"bus", SIGBUS, "(SIGBUS)", "crashByBusError"},
        CrashCase{"overflow", SIGSEGV, "(SIGSEGV)", "crashByRecursion"}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.mode); });

// Two threads crash at the same moment. The reports take turns and the process ends only
// after the last one that started is complete: every report left is whole.
TEST_F(CrashingChild, concurrentCrashesNeverLeaveAnInterleavedReport)
{
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const int status = run("threads");
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        const std::vector<fs::path> found = dumps();
        ASSERT_GE(found.size(), 1u);
        ASSERT_LE(found.size(), 2u);
        for (const fs::path& dump : found) {
            DumpName name;
            const std::string report = checkDump(dump, name);
            EXPECT_NE(name.threadId, m_pid); // a worker thread crashed
            EXPECT_NE(report.find("crashByNullWrite"), std::string::npos);
            fs::remove(dump);
        }
    }
}

// The disk fills up within the report's first write, or further on: no file is left
// that would pass for a report. (Standard error, a file too, keeps room for its line.)
class FullDisk : public CrashingChild, public ::testing::WithParamInterface<rlim_t>
{
};

TEST_P(FullDisk, leavesNoPartialReportAndTheProcessStillDies)
{
    const int status = run("null", GetParam());
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << m_stderr;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(dumps(), std::vector<fs::path>{});
    EXPECT_NE(m_stderr.find("Failed to write crash dump " + m_directory.string() + "/DUMP-"),
              std::string::npos)
        << m_stderr;
}

INSTANTIATE_TEST_SUITE_P(RoomLeft, FullDisk, ::testing::Values(rlim_t(200), rlim_t(1000)),
                         [](const ::testing::TestParamInfo<rlim_t>& info) {
                             return "bytes" + std::to_string(info.param);
                         });

TEST_F(CrashingChild, missingProgramDirectoryIsReportedAndTheProcessStillDies)
{
    const int status = run("orphan");
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_FALSE(fs::exists(m_directory));
    EXPECT_NE(m_stderr.find("Failed to write crash dump " + m_directory.string() + "/DUMP-"),
              std::string::npos)
        << m_stderr;
}

TEST(CrashDumpFileName, carriesProcessThreadDateAndTime)
{
    char path[256];
    ASSERT_TRUE(formatDumpFileName(path, sizeof path, "/opt/wallgrid", 1234, 5678,
                                   CrashTime{2016, 3, 7, 9, 5, 1}));
    EXPECT_STREQ(path, "/opt/wallgrid/DUMP-1234-5678-20160307-090501.dmp");
}

TEST(CrashDumpFileName, failsWhenItDoesNotFit)
{
    const std::string expected = "/opt/wallgrid/DUMP-1234-5678-20160307-090501.dmp";
    std::vector<char> path(expected.size()); // one short: no room for the terminator
    EXPECT_FALSE(formatDumpFileName(path.data(), path.size(), "/opt/wallgrid", 1234, 5678,
                                    CrashTime{2016, 3, 7, 9, 5, 1}));
    path.resize(expected.size() + 1);
    EXPECT_TRUE(formatDumpFileName(path.data(), path.size(), "/opt/wallgrid", 1234, 5678,
                                   CrashTime{2016, 3, 7, 9, 5, 1}));
}

class CrashLocalTime : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        const char* old = getenv("TZ");
        m_oldZone = old ? old : "";
        m_hadZone = old != nullptr;
        setenv("TZ", GetParam(), 1);
        tzset();
    }

    void TearDown() override
    {
        if (m_hadZone)
            setenv("TZ", m_oldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        prepareCrashLocalTime(time(nullptr));
    }

    static std::string stamp(const CrashTime& t)
    {
        char text[32];
        snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                 t.minute, t.second);
        return text;
    }

    std::string m_oldZone;
    bool m_hadZone = false;
};

// Over the year after preparation, including the seconds around each daylight saving
// change, the crash-time clock agrees with the C library.
TEST_P(CrashLocalTime, agreesWithTheLibraryForAYear)
{
    const time_t start = 1705312800; // 2024-01-15 10:00:00 UTC
    prepareCrashLocalTime(start);
    std::vector<time_t> moments;
    for (time_t t = start; t < start + 366 * 86400; t += 3607)
        moments.push_back(t);
    // Around the changes in Europe and North America in 2024, and a leap day.
    for (time_t change : {1711846800L, 1729990800L, 1710054000L, 1730613600L, 1709164800L})
        for (time_t delta = -2; delta <= 2; ++delta)
            moments.push_back(change + delta);
    for (time_t t : moments)
        ASSERT_EQ(stamp(crashLocalTime(t)), localStamp(t)) << "at " << t;
}

INSTANTIATE_TEST_SUITE_P(Zones, CrashLocalTime,
                         ::testing::Values("UTC0", "Europe/Berlin", "America/New_York",
                                           "Australia/Lord_Howe", "Asia/Kolkata",
                                           "Asia/Shanghai"));

class InProcessDump : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/crashdump-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_directory = pattern;
    }
    void TearDown() override { fs::remove_all(m_directory); }

    size_t dumpCount() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(m_directory),
                                                 fs::directory_iterator()));
    }

    fs::path m_directory;
};

TEST_F(InProcessDump, writesACompleteReportOfTheCallingThread)
{
    CrashLock lock;
    ASSERT_TRUE(writeCrashDump(m_directory.c_str(), SIGSEGV, nullptr, nullptr, &lock));
    ASSERT_EQ(dumpCount(), 1u);
    const fs::path dump = fs::directory_iterator(m_directory)->path();
    EXPECT_EQ(fs::status(dump).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    expectCompleteReport(readFile(dump));
}

// Every name this thread's dump could take from one second ago to a few seconds ahead.
std::vector<fs::path> namesAround(const fs::path& directory)
{
    std::vector<fs::path> names;
    const long threadId = static_cast<long>(syscall(SYS_gettid));
    const time_t now = preciseNow();
    for (time_t when = now - 1; when <= now + 5; ++when) {
        char path[4096];
        formatDumpFileName(path, sizeof path, directory.c_str(), getpid(), threadId,
                           crashLocalTime(when));
        names.emplace_back(path);
    }
    return names;
}

// A crash in the same second on the same thread replaces the earlier file completely.
TEST_F(InProcessDump, replacesAnEarlierFileOfTheSameName)
{
    prepareCrashLocalTime(preciseNow());
    const std::string junk(1 << 20, 'J'); // longer than any report
    // One list for both loops: a list made a second later would name a file never written.
    const std::vector<fs::path> names = namesAround(m_directory);
    for (const fs::path& name : names)
        std::ofstream(name) << junk;
    CrashLock lock;
    ASSERT_TRUE(writeCrashDump(m_directory.c_str(), SIGSEGV, nullptr, nullptr, &lock));
    int replaced = 0;
    for (const fs::path& name : names) {
        const std::string contents = readFile(name);
        if (contents == junk)
            continue;
        ++replaced;
        expectCompleteReport(contents);
    }
    EXPECT_EQ(replaced, 1);
}

// A link planted under the dump's name is not followed to overwrite its target.
TEST_F(InProcessDump, refusesToWriteThroughALink)
{
    prepareCrashLocalTime(preciseNow());
    const fs::path victim = m_directory / "victim";
    std::ofstream(victim) << "keep";
    for (const fs::path& name : namesAround(m_directory))
        fs::create_symlink(victim, name);
    CrashLock lock;
    EXPECT_FALSE(writeCrashDump(m_directory.c_str(), SIGSEGV, nullptr, nullptr, &lock));
    EXPECT_EQ(readFile(victim), "keep");
}

TEST_F(InProcessDump, failsWithoutADirectory)
{
    CrashLock lock;
    EXPECT_FALSE(writeCrashDump((m_directory / "missing").c_str(), SIGSEGV, nullptr, nullptr,
                                &lock));
}

TEST_F(InProcessDump, waitsForTheLockAndRefusesToReenterIt)
{
    CrashLock lock;
    ASSERT_TRUE(lock.lock());
    // The holder crashing again inside the writer must not deadlock.
    EXPECT_FALSE(writeCrashDump(m_directory.c_str(), SIGSEGV, nullptr, nullptr, &lock));

    std::atomic<bool> written{false};
    std::thread other([&] {
        written = writeCrashDump(m_directory.c_str(), SIGSEGV, nullptr, nullptr, &lock);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(dumpCount(), 0u) << "another thread wrote while the lock was held";
    lock.unlock();
    other.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(dumpCount(), 1u);
}

} // namespace
