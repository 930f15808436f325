/*
 * Writes a minidump of the crashed process into its executable's directory when an unhandled
 * exception reaches crashFilter. crashFilter passes the exception to writeCrashDump, which opens a
 * token and loads DBGHELP.dll, first from the given module's directory and then by name. It then
 * builds the file name from the process and thread ids and the local time, and calls
 * MiniDumpWriteDump with debug privilege enabled for that call. The critical section from
 * crashDumpLock serializes the dump calls, and a failed dump's file is deleted.
 */
#include "crashdump.h"

#include <dbghelp.h>
#include <cwchar>

namespace WALLGRID {

namespace {

// TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY
constexpr DWORD kTokenAccess = 0x28;
// The formatted name (at most 259 characters) and the whole path.
constexpr size_t kNameSize = 260;
constexpr size_t kPathSize = 262;

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                          PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION,
                                          PMINIDUMP_CALLBACK_INFORMATION);

// Copying is deleted so that each section is initialized and deleted exactly once.
class CriticalSection
{
public:
    CriticalSection() { InitializeCriticalSection(&m_section); }
    ~CriticalSection() { DeleteCriticalSection(&m_section); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    CRITICAL_SECTION* get() { return &m_section; }

private:
    CRITICAL_SECTION m_section;
};

// Tries the thread's own token first, then the process token only when the thread has none; any
// other failure gives nullptr, and the caller closes a returned handle.
HANDLE openCrashToken()
{
    HANDLE token = nullptr;
    if (OpenThreadToken(GetCurrentThread(), kTokenAccess, TRUE, &token))
        return token;
    if (GetLastError() == ERROR_NO_TOKEN
        && OpenProcessToken(GetCurrentProcess(), kTokenAccess, &token))
        return token;
    return nullptr;
}

// Writes into `path` the full path of `module` cut after its last backslash; returns the
// length kept, or 0 when the path is unknown or has no backslash.
size_t moduleDirectory(HMODULE module, wchar_t* path, DWORD pathSize)
{
    const DWORD length = GetModuleFileNameW(module, path, pathSize);
    // A length equal to pathSize means GetModuleFileNameW cut the path short, so that counts as
    // unknown too.
    if (length == 0 || length >= pathSize)
        return 0;
    wchar_t* slash = wcsrchr(path, L'\\');
    if (!slash)
        return 0;
    slash[1] = L'\0';
    return static_cast<size_t>(slash + 1 - path);
}

bool dumpFilePath(wchar_t* path, size_t pathSize)
{
    wchar_t directory[MAX_PATH];
    const size_t length = moduleDirectory(nullptr, directory, MAX_PATH);
    if (length == 0)
        return false;
    directory[length - 1] = L'\0'; // the name brings its own backslash
    SYSTEMTIME now;
    GetLocalTime(&now);
    return formatDumpFileName(path, pathSize, directory, GetCurrentProcessId(),
                              GetCurrentThreadId(), now);
}

} // namespace

CRITICAL_SECTION* crashDumpLock()
{
    // Constructed on the first call and then shared by every later caller.
    static CriticalSection section;
    return section.get();
}

LPTOP_LEVEL_EXCEPTION_FILTER installCrashHandler()
{
    // Returns the filter that was installed before this one.
    return SetUnhandledExceptionFilter(crashFilter);
}

LONG WINAPI crashFilter(EXCEPTION_POINTERS* exceptionPointers)
{
    // A null module makes loadDbgHelp look for DBGHELP.dll beside the executable.
    if (writeCrashDump(nullptr, exceptionPointers, crashDumpLock()))
        OutputDebugStringA("Successfully wrote crash dump ");
    else
        OutputDebugStringA("Failed to write crash dump ");
    // Marks the exception as handled by this filter, so the process then ends.
    return EXCEPTION_EXECUTE_HANDLER;
}

bool formatDumpFileName(wchar_t* path, size_t pathSize, const wchar_t* directory,
                        DWORD processId, DWORD threadId, const SYSTEMTIME& localTime)
{
    wchar_t name[kNameSize];
    // The count kNameSize - 1 keeps one slot for the terminator written below, because _snwprintf
    // adds none when the output fills the count and returns a negative value when it does not fit.
    const int written = _snwprintf(name, kNameSize - 1,
                                   L"%sDUMP-%ld-%ld-%04d%02d%02d-%02d%02d%02d.dmp", L"\\",
                                   static_cast<long>(processId), static_cast<long>(threadId),
                                   localTime.wYear, localTime.wMonth, localTime.wDay,
                                   localTime.wHour, localTime.wMinute, localTime.wSecond);
    if (written < 0 || static_cast<size_t>(written) > kNameSize - 1)
        return false;
    name[written] = L'\0';
    const size_t directoryLength = wcslen(directory);
    // Example: directory C:\app (6 characters) and the 35-character name
    // \DUMP-1234-5678-20160307-090501.dmp need a pathSize of at least 42.
    if (directoryLength + static_cast<size_t>(written) + 1 > pathSize)
        return false;
    wmemcpy(path, directory, directoryLength);
    wmemcpy(path + directoryLength, name, static_cast<size_t>(written) + 1);
    return true;
}

HMODULE loadDbgHelp(HMODULE module, const wchar_t* libraryName)
{
    wchar_t path[MAX_PATH];
    const size_t length = moduleDirectory(module, path, MAX_PATH);
    // Both the name and its terminator must fit after the directory; otherwise the loader's own
    // search by name is used.
    if (length != 0 && length + wcslen(libraryName) < MAX_PATH) {
        wcscpy(path + length, libraryName);
        if (HMODULE library = LoadLibraryW(path))
            return library;
    }
    return LoadLibraryW(libraryName);
}

bool enableTokenPrivilege(const wchar_t* privilege, HANDLE token, TOKEN_PRIVILEGES* previous)
{
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    if (!LookupPrivilegeValueW(nullptr, privilege, &privileges.Privileges[0].Luid))
        return false;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD previousSize = sizeof(*previous);
    if (!AdjustTokenPrivileges(token, FALSE, &privileges, sizeof(privileges), previous,
                               &previousSize))
        return false;
    // AdjustTokenPrivileges also succeeds when the token lacks the privilege, and reports that
    // only through ERROR_NOT_ALL_ASSIGNED.
    return GetLastError() != ERROR_NOT_ALL_ASSIGNED;
}

BOOL writeCrashDump(HMODULE module, EXCEPTION_POINTERS* exceptionPointers,
                    CRITICAL_SECTION* lock)
{
    HANDLE token = openCrashToken();
    if (!token)
        return FALSE;

    HMODULE dbgHelp = loadDbgHelp(module, L"DBGHELP.dll");
    if (!dbgHelp) {
        CloseHandle(token);
        return FALSE;
    }
    BOOL written = FALSE;
    auto miniDumpWriteDump = reinterpret_cast<MiniDumpWriteDumpFn>(
        reinterpret_cast<void*>(GetProcAddress(dbgHelp, "MiniDumpWriteDump")));
    wchar_t path[kPathSize];
    HANDLE file = INVALID_HANDLE_VALUE;
    // A missing export or an unbuildable path leaves file invalid, so only the library and token
    // are released below.
    if (miniDumpWriteDump && dumpFilePath(path, kPathSize))
        file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        MINIDUMP_EXCEPTION_INFORMATION exceptionInfo;
        exceptionInfo.ThreadId = GetCurrentThreadId();
        exceptionInfo.ExceptionPointers = exceptionPointers;
        exceptionInfo.ClientPointers = TRUE;

        TOKEN_PRIVILEGES previous = {};
        // previous receives the privilege's earlier state, which is restored after the dump only
        // if it was changed here.
        const bool privilegeEnabled = enableTokenPrivilege(L"SeDebugPrivilege", token, &previous);

        // The lock covers only the dump call, so a second crashing thread waits here until the
        // first dump is finished.
        EnterCriticalSection(lock);
        written = miniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file,
                                    MiniDumpWithDataSegs, &exceptionInfo, nullptr, nullptr);
        LeaveCriticalSection(lock);

        if (privilegeEnabled)
            AdjustTokenPrivileges(token, FALSE, &previous, 0, nullptr, nullptr);
        CloseHandle(file);
        // A dump cut short (a full disk) would pass for a whole one, or for none at all.
        if (!written)
            DeleteFileW(path);
    }
    FreeLibrary(dbgHelp);
    CloseHandle(token);
    return written;
}

} // namespace WALLGRID
