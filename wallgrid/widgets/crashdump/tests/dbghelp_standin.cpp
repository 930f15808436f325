// Stands in for DBGHELP.dll beside the crashing program: notes in
// dbghelp_standin.log (beside itself) that it was loaded and asked for a dump, then hands
// the dump on to the system's dbghelp, or fails when that cannot be reached. With a file
// dbghelp_standin.diskfull beside it, it fails as the system's does when the disk fills
// up: the dump begun, then ERROR_DISK_FULL.
#include <windows.h>

#include <cwchar>

namespace {

HMODULE g_self = nullptr;

// The path of `name` beside this library; false when it does not fit.
bool besideSelf(const wchar_t* name, wchar_t* path)
{
    const DWORD length = GetModuleFileNameW(g_self, path, MAX_PATH);
    wchar_t* slash = length && length < MAX_PATH ? wcsrchr(path, L'\\') : nullptr;
    if (!slash || static_cast<size_t>(slash - path) + wcslen(name) + 1 >= MAX_PATH)
        return false;
    wcscpy(slash + 1, name);
    return true;
}

void note(const char* line)
{
    wchar_t path[MAX_PATH];
    if (!besideSelf(L"dbghelp_standin.log", path))
        return;
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
    CloseHandle(file);
}

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, int, void*, void*, void*);

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = instance;
        note("loaded\n");
    }
    return TRUE;
}

extern "C" __declspec(dllexport) BOOL WINAPI MiniDumpWriteDump(HANDLE process, DWORD processId,
                                                               HANDLE file, int type,
                                                               void* exception, void* userStreams,
                                                               void* callback)
{
    note("MiniDumpWriteDump\n");
    wchar_t marker[MAX_PATH];
    if (besideSelf(L"dbghelp_standin.diskfull", marker)
        && GetFileAttributesW(marker) != INVALID_FILE_ATTRIBUTES) {
        DWORD written = 0;
        WriteFile(file, "MDMP", 4, &written, nullptr);
        note("disk full\n");
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + 14 >= MAX_PATH)
        return FALSE;
    wcscpy(path + length, L"\\dbghelp.dll");
    HMODULE system = LoadLibraryW(path);
    if (!system || system == g_self) {
        note("no system dbghelp\n");
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    BOOL written = FALSE;
    auto forward = reinterpret_cast<MiniDumpWriteDumpFn>(
        reinterpret_cast<void*>(GetProcAddress(system, "MiniDumpWriteDump")));
    if (forward) {
        written = forward(process, processId, file, type, exception, userStreams, callback);
        note(written ? "forwarded\n" : "forward failed\n");
    }
    FreeLibrary(system);
    return written;
}
