#pragma once

// Crash dump writer. Installed once at start-up; when the process dies of an unhandled
// exception (Windows) or a fatal signal (Linux), it leaves
//   <program dir>/DUMP-<process id>-<thread id>-<YYYYMMDD>-<hhmmss>.dmp
// reports the outcome on the debugger channel and lets the process end.
//
// Windows: a minidump written by MiniDumpWriteDump of "DBGHELP.dll", preferring the copy
// beside the program; the outcome goes to OutputDebugStringA.
// Linux: a text report (signal, faulting address, backtrace, memory map) written with
// async-signal-safe calls only; the outcome goes to standard error; the process then dies
// of the same signal with its default action, so its exit status stays honest.

#ifdef _WIN32

// Keep windows.h from defining min/max over the includer's code.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace WALLGRID {

// The process-wide critical section that serialises dumps; created on the first call,
// deleted at process exit.
CRITICAL_SECTION* crashDumpLock();

// Registers crashFilter as the unhandled-exception filter; returns the previous filter.
LPTOP_LEVEL_EXCEPTION_FILTER installCrashHandler();

// Writes the dump, reports it and returns EXCEPTION_EXECUTE_HANDLER, so the process ends
// without the system's error dialog.
LONG WINAPI crashFilter(EXCEPTION_POINTERS* exceptionPointers);

// Nonzero when the dump of the current process was written beside the program.
BOOL writeCrashDump(HMODULE module, EXCEPTION_POINTERS* exceptionPointers,
                    CRITICAL_SECTION* lock);

// The library named `libraryName` beside `module` (null: the program), else the one the
// normal search finds; null when neither loads.
HMODULE loadDbgHelp(HMODULE module, const wchar_t* libraryName);

// True when `privilege` is now enabled in `token`; `previous` receives the former state.
bool enableTokenPrivilege(const wchar_t* privilege, HANDLE token, TOKEN_PRIVILEGES* previous);

// Fills `path` (capacity `pathSize` characters, terminator included) with
// `directory`\DUMP-<pid>-<tid>-<YYYYMMDD>-<hhmmss>.dmp; false when it does not fit.
bool formatDumpFileName(wchar_t* path, size_t pathSize, const wchar_t* directory,
                        DWORD processId, DWORD threadId, const SYSTEMTIME& localTime);

} // namespace WALLGRID

#else // POSIX

#include <atomic>
#include <csignal>
#include <cstddef>
#include <ctime>
#include <sys/types.h>

namespace WALLGRID {

// A lock that may be taken inside a signal handler: a spin on an atomic word holding the
// owner's thread id, sleeping between tries.
class CrashLock
{
public:
    // False (without waiting) when the calling thread already holds it.
    bool lock();
    void unlock();

private:
    std::atomic<pid_t> m_owner{0};
};

// Local calendar time to the second, as the dump file name carries it.
struct CrashTime
{
    int year, month, day, hour, minute, second;
};

// The process-wide lock that serialises reports.
CrashLock* crashDumpLock();

// Catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an alternate stack, so that even a
// stack overflow is reported. The alternate stack serves the calling thread (start-up calls
// this on the GUI thread); other threads' crashes are handled on their own stacks. Also notes the program
// directory and the local-time offsets, which cannot be looked up safely at crash time.
// False when a handler could not be installed.
bool installCrashHandler();

// The signal handler: writes the report, tells standard error, then ends the process with
// the signal's default action. Crashes of several threads take turns; each one that started
// writing finishes before the process ends.
void crashFilter(int signalNumber, siginfo_t* info, void* context);

// Writes the report of the calling thread's crash into `directory` under the lock; true
// when it was written completely. Async-signal-safe.
bool writeCrashDump(const char* directory, int signalNumber, const siginfo_t* info,
                    const void* context, CrashLock* lock);

// Fills `path` (capacity `pathSize`, terminator included) with
// `directory`/DUMP-<pid>-<tid>-<YYYYMMDD>-<hhmmss>.dmp; false when it does not fit.
// Async-signal-safe.
bool formatDumpFileName(char* path, size_t pathSize, const char* directory, long processId,
                        long threadId, const CrashTime& localTime);

// Local time of `when` from the offsets noted by prepareCrashLocalTime. Async-signal-safe.
CrashTime crashLocalTime(time_t when);

// Notes the local-time offset at `from` and every change of it in the following year
// (daylight saving), so crashLocalTime needs no time-zone lookups.
void prepareCrashLocalTime(time_t from);

} // namespace WALLGRID

#endif
