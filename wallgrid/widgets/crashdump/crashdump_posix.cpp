// Everything reached from crashFilter runs inside a signal handler: only async-signal-safe
// calls (open, write, read, close, unlink, clock_gettime, nanosleep, sigaction, raise), no
// allocation, no stdio. backtrace() is loaded and primed at installation, after which it
// and backtrace_symbols_fd() do not allocate.
#include "crashdump.h"

#include "safetext.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace WALLGRID {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;
constexpr size_t kAltStackSize = 256 * 1024;
constexpr size_t kPathSize = 4096;

alignas(16) char g_altStack[kAltStackSize];
char g_programDirectory[kPathSize];

// Crashes being reported; kEnding is set once the last of them is done and the process
// is on its way out, after which no new report starts.
constexpr unsigned kEnding = 0x80000000u;
std::atomic<unsigned> g_crashesInFlight{0};

pid_t currentThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

void sleepMilliseconds(long milliseconds)
{
    struct timespec delay = {0, milliseconds * 1000000L};
    nanosleep(&delay, nullptr);
}

[[noreturn]] void waitForProcessEnd()
{
    for (;;)
        sleepMilliseconds(1000);
}

bool writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool writeText(int fd, const SafeText& text)
{
    return writeAll(fd, text.data(), text.length());
}

bool copyFile(const char* path, int fd)
{
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!writeAll(fd, buffer, static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    return ok;
}

const char* signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

uintptr_t instructionPointer(const void* context)
{
    if (!context)
        return 0;
    const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return static_cast<uintptr_t>(machine->gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<uintptr_t>(machine->gregs[REG_EIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(machine->pc);
#else
    (void)machine;
    return 0;
#endif
}

bool writeHeader(int fd, int signalNumber, const siginfo_t* info, const void* context)
{
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    const CrashTime time = crashLocalTime(now.tv_sec);
    char buffer[1024];
    SafeText text(buffer, sizeof buffer);
    text.append("Wallgrid crash report\n")
        .append("Signal: ").appendDecimal(signalNumber).append(" (")
        .append(signalName(signalNumber)).append(")\n")
        .append("Signal code: ").appendDecimal(info ? info->si_code : 0).append("\n");
    // A signal sent by a process carries its sender, not an address.
    if (info && info->si_code <= 0)
        text.append("Sent by process: ").appendDecimal(info->si_pid).append("\n");
    else
        text.append("Fault address: ")
            .appendHex(info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0).append("\n");
    text.append("Instruction: ").appendHex(instructionPointer(context)).append("\n")
        .append("Process: ").appendDecimal(getpid()).append("\n")
        .append("Thread: ").appendDecimal(currentThreadId()).append("\n")
        .append("Local time: ").appendDecimal(time.year, 4).append("-")
        .appendDecimal(time.month, 2).append("-").appendDecimal(time.day, 2).append(" ")
        .appendDecimal(time.hour, 2).append(":").appendDecimal(time.minute, 2).append(":")
        .appendDecimal(time.second, 2).append("\n");
    return text.ok() && writeText(fd, text);
}

// The frames from the crashing instruction outwards, without the handler's own. The
// frames above the crashing one hold return addresses, which may already lie in the next
// function (after a call that never returns): they are named by the byte before.
bool writeBacktrace(int fd, const void* context)
{
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    const uintptr_t crashed = instructionPointer(context);
    int first = 0;
    while (first < count && reinterpret_cast<uintptr_t>(frames[first]) != crashed)
        ++first;
    if (first == count)
        first = 0;
    else
        for (int i = first + 1; i < count; ++i)
            frames[i] = static_cast<char*>(frames[i]) - 1;
    static const char title[] = "\nBacktrace:\n";
    if (!writeAll(fd, title, sizeof title - 1))
        return false;
    backtrace_symbols_fd(frames + first, count - first, fd);
    return true;
}

bool writeReport(int fd, int signalNumber, const siginfo_t* info, const void* context)
{
    static const char mapTitle[] = "\nMemory map:\n";
    static const char end[] = "End of report\n";
    return writeHeader(fd, signalNumber, info, context) && writeBacktrace(fd, context)
           && writeAll(fd, mapTitle, sizeof mapTitle - 1)
           && copyFile("/proc/self/maps", fd) && writeAll(fd, end, sizeof end - 1);
}

// The dump file name for this moment and thread in `directory`.
bool dumpPathNow(char* path, size_t pathSize, const char* directory)
{
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return formatDumpFileName(path, pathSize, directory, getpid(), currentThreadId(),
                              crashLocalTime(now.tv_sec));
}

bool writeReportFile(const char* path, int signalNumber, const siginfo_t* info,
                     const void* context, CrashLock* lock)
{
    if (!lock->lock())
        return false;
    bool written = false;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        written = writeReport(fd, signalNumber, info, context);
        written = ::close(fd) == 0 && written;
        // A report cut short (a full disk) would pass for a whole one, or for none at all.
        if (!written)
            ::unlink(path);
    }
    lock->unlock();
    return written;
}

void tellStandardError(bool written, const char* path)
{
    char buffer[kPathSize + 64];
    SafeText text(buffer, sizeof buffer);
    text.append(written ? "Successfully wrote crash dump " : "Failed to write crash dump ")
        .append(path).append("\n");
    writeText(STDERR_FILENO, text);
}

bool enterCrash()
{
    unsigned state = g_crashesInFlight.load();
    do {
        if (state & kEnding)
            return false;
    } while (!g_crashesInFlight.compare_exchange_weak(state, state + 1));
    return true;
}

// True for the last crash to finish: it ends the process.
bool leaveCrash()
{
    unsigned state = g_crashesInFlight.load();
    unsigned next;
    do {
        next = state - 1 == 0 ? kEnding : state - 1;
    } while (!g_crashesInFlight.compare_exchange_weak(state, next));
    return next == kEnding;
}

void endWithDefaultAction(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
    // Blocked until the handler returns; a fault would also recur on return.
    raise(signalNumber);
}

bool noteProgramDirectory()
{
    char path[kPathSize];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    char* slash = strrchr(path, '/');
    if (!slash)
        return false;
    *slash = '\0';
    memcpy(g_programDirectory, path, static_cast<size_t>(slash - path) + 1);
    return true;
}

bool installAltStack()
{
    stack_t stack = {};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    return sigaltstack(&stack, nullptr) == 0;
}

} // namespace

bool CrashLock::lock()
{
    const pid_t self = currentThreadId();
    pid_t expected = 0;
    while (!m_owner.compare_exchange_weak(expected, self)) {
        if (expected == self)
            return false;
        expected = 0;
        sleepMilliseconds(1);
    }
    return true;
}

void CrashLock::unlock()
{
    m_owner.store(0);
}

CrashLock* crashDumpLock()
{
    static CrashLock lock;
    return &lock;
}

bool installCrashHandler()
{
    // Loads the unwinder now: its first use may allocate.
    void* frame[1];
    backtrace(frame, 1);
    prepareCrashLocalTime(time(nullptr));
    if (!noteProgramDirectory() || !installAltStack())
        return false;

    struct sigaction action = {};
    action.sa_sigaction = crashFilter;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // A fault inside the handler then ends the process at once instead of recursing.
    for (int signalNumber : kFatalSignals)
        sigaddset(&action.sa_mask, signalNumber);
    bool installed = true;
    for (int signalNumber : kFatalSignals)
        installed = sigaction(signalNumber, &action, nullptr) == 0 && installed;
    return installed;
}

void crashFilter(int signalNumber, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    if (!enterCrash())
        waitForProcessEnd();
    char path[kPathSize];
    const bool written = dumpPathNow(path, sizeof path, g_programDirectory)
                         && writeReportFile(path, signalNumber, info, context, crashDumpLock());
    tellStandardError(written, path);
    if (!leaveCrash())
        waitForProcessEnd();
    endWithDefaultAction(signalNumber);
    errno = savedErrno;
}

bool writeCrashDump(const char* directory, int signalNumber, const siginfo_t* info,
                    const void* context, CrashLock* lock)
{
    char path[kPathSize];
    return dumpPathNow(path, sizeof path, directory)
           && writeReportFile(path, signalNumber, info, context, lock);
}

bool formatDumpFileName(char* path, size_t pathSize, const char* directory, long processId,
                        long threadId, const CrashTime& localTime)
{
    SafeText text(path, pathSize);
    text.append(directory).append("/DUMP-").appendDecimal(processId).append("-")
        .appendDecimal(threadId).append("-").appendDecimal(localTime.year, 4)
        .appendDecimal(localTime.month, 2).appendDecimal(localTime.day, 2).append("-")
        .appendDecimal(localTime.hour, 2).appendDecimal(localTime.minute, 2)
        .appendDecimal(localTime.second, 2).append(".dmp");
    return text.ok();
}

} // namespace WALLGRID
