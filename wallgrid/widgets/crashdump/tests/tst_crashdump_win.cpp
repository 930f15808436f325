// Runs the crasher in a directory of its own and looks at what it leaves. The debugger
// channel is read without a debugger (a debugger would take the exception before the
// filter): OutputDebugStringA hands its text to whoever holds the shared DBWIN_BUFFER, as
// debug viewers do, and this test holds it while the crasher runs.
#include "crashdump.h"

#include <dbghelp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace WALLGRID;

namespace {

std::wstring directoryOf(const std::wstring& path)
{
    return path.substr(0, path.rfind(L'\\'));
}

std::wstring testProgramDirectory()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return directoryOf(path);
}

std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

std::string readFile(const std::wstring& path)
{
    // Binary mode reads the bytes as they are, with no newline translation, which matters for
    // dumps and for the exact log comparisons below.
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::wstring stamp(const SYSTEMTIME& t)
{
    wchar_t text[32];
    // Fixed-width, zero-padded digits give 14 characters; hour 9, minute 5 and second 1 end in
    // "090501". Since every field is padded, comparing two stamps as strings orders them in time,
    // which theDump relies on.
    swprintf(text, 32, L"%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute, t.wSecond);
    return text;
}

SYSTEMTIME localTimeIn(int seconds)
{
    FILETIME file;
    GetSystemTimeAsFileTime(&file);
    ULARGE_INTEGER ticks;
    ticks.LowPart = file.dwLowDateTime;
    ticks.HighPart = file.dwHighDateTime;
    // FILETIME counts 100-nanosecond ticks, so one second is 10,000,000 ticks. A negative count
    // wraps: -1 becomes 2^64-1, the product wraps to 2^64-10,000,000, and the addition then moves
    // the time back one second.
    ticks.QuadPart += static_cast<ULONGLONG>(seconds) * 10000000ULL;
    file.dwLowDateTime = ticks.LowPart;
    file.dwHighDateTime = ticks.HighPart;
    FILETIME local;
    // Converted to local time, the clock GetLocalTime reads in runCrasher, so names built from it
    // use the same clock as the stamps checked in theDump.
    FileTimeToLocalFileTime(&file, &local);
    SYSTEMTIME time;
    FileTimeToSystemTime(&local, &time);
    return time;
}

// A fresh directory under the temporary folder, removed with what it holds.
class ScratchDirectory
{
public:
    ScratchDirectory()
    {
        // Process id plus a per-process counter keeps apart the directories of concurrent runs and
        // of several instances within one run.
        static int counter = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_path = std::wstring(temp) + L"crashdump-" + std::to_wstring(GetCurrentProcessId())
                 + L"-" + std::to_wstring(++counter);
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~ScratchDirectory() { removeTree(m_path); }

    const std::wstring& path() const { return m_path; }

    // Returns bare names, not paths, of files and directories matching the pattern, and an empty
    // vector when nothing matches.
    std::vector<std::wstring> names(const wchar_t* pattern) const
    {
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW((m_path + L"\\" + pattern).c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE)
            return found;
        do
            found.push_back(entry.cFileName);
        while (FindNextFileW(find, &entry));
        FindClose(find);
        return found;
    }

private:
    // Depth-first: each subdirectory is emptied before RemoveDirectoryW, which only removes empty
    // directories. Skipping "." and ".." keeps the recursion from entering the directory itself or
    // its parent.
    static void removeTree(const std::wstring& path)
    {
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring child = path + L"\\" + name;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    removeTree(child);
                else
                    DeleteFileW(child.c_str());
            } while (FindNextFileW(find, &entry));
            FindClose(find);
        }
        RemoveDirectoryW(path.c_str());
    }

    std::wstring m_path;
};

// Collects what processes send to OutputDebugStringA while no debugger is attached.
class DebugChannel
{
public:
    // Reading side of the OutputDebugStringA handshake: the reader signals DBWIN_BUFFER_READY, and
    // a writing process puts its process id followed by its text into DBWIN_BUFFER, then signals
    // DBWIN_DATA_READY. Named objects that already exist are opened rather than created.
    DebugChannel()
    {
        // Test runs in the same wine session (other build folders) take turns at the buffer.
        m_turn = CreateMutexW(nullptr, FALSE, L"wallgrid-crashdump-test-dbwin");
        // Waits at most two minutes for the turn. On timeout no reader is started, listening()
        // stays false and SetUp fails with its message. The mutex is held for the channel's
        // lifetime, so only one run reads the buffer at a time.
        if (m_turn && WaitForSingleObject(m_turn, 120000) == WAIT_TIMEOUT) {
            CloseHandle(m_turn);
            m_turn = nullptr;
            return;
        }
        // Auto-reset events (second argument FALSE): each SetEvent lets exactly one wait through,
        // one hand-off per message.
        m_bufferReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
        m_dataReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
        // Backed by the paging file and sized kBufferSize, the same size used for the view and for
        // the text limit in read().
        m_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                       kBufferSize, L"DBWIN_BUFFER");
        if (m_mapping)
            m_view = static_cast<const char*>(
                MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, kBufferSize));
        // The reader starts only when both events and the view exist; otherwise listening()
        // reports false.
        if (m_bufferReady && m_dataReady && m_view)
            m_reader = std::thread([this] { read(); });
    }

    ~DebugChannel()
    {
        // The reader rechecks m_stop at least every 50 ms, so the join returns quickly. It must
        // finish before the view is unmapped, because it reads from it.
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
        if (m_view)
            UnmapViewOfFile(m_view);
        for (HANDLE handle : {m_mapping, m_dataReady, m_bufferReady})
            if (handle)
                CloseHandle(handle);
        // The turn is handed on only after this channel has stopped reading and closed its
        // handles.
        if (m_turn) {
            ReleaseMutex(m_turn);
            CloseHandle(m_turn);
        }
    }

    bool listening() const { return m_reader.joinable(); }

    // Returns a copy, taken under the lock, of one process's messages in arrival order; it is
    // empty while none has arrived.
    std::vector<std::string> messagesOf(DWORD processId)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<std::string> found;
        for (const auto& message : m_messages)
            if (message.first == processId)
                found.push_back(message.second);
        return found;
    }

private:
    static constexpr DWORD kBufferSize = 4096;

    // Buffer-ready is signalled once before the loop and again after each message is copied. A
    // writer is thus let in only after the previous text has been taken out of the view.
    void read()
    {
        SetEvent(m_bufferReady);
        while (!m_stop) {
            // The 50 ms timeout exists only to recheck m_stop.
            if (WaitForSingleObject(m_dataReady, 50) != WAIT_OBJECT_0)
                continue;
            DWORD processId;
            // The first four bytes hold the sender's process id; memcpy avoids relying on
            // alignment. The text that follows is read up to its terminator, but never past the
            // bytes left in the view.
            memcpy(&processId, m_view, sizeof processId);
            const char* text = m_view + sizeof processId;
            std::string message(text, strnlen(text, kBufferSize - sizeof processId));
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                m_messages.emplace_back(processId, message);
            }
            SetEvent(m_bufferReady);
        }
    }

    // Named mutex giving this channel its turn at DBWIN_BUFFER; null when no turn was obtained.
    HANDLE m_turn = nullptr;
    HANDLE m_bufferReady = nullptr;
    HANDLE m_dataReady = nullptr;
    HANDLE m_mapping = nullptr;
    const char* m_view = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
    std::mutex m_mutex;
    // Pairs of sender process id and text. The reader thread fills them and messagesOf reads them,
    // both under m_mutex.
    std::vector<std::pair<DWORD, std::string>> m_messages;
};

// Outcome of one runCrasher call. processId stays 0 when the process could not be created, which
// expectEndedByFilter checks first.
struct CrashRun
{
    bool ended = false;
    DWORD exitCode = 0;
    DWORD processId = 0;
    DWORD threadId = 0;
    // Local times read before creation and after the end; together they bound the timestamp in the
    // dump's name.
    SYSTEMTIME before = {};
    SYSTEMTIME after = {};
};

// Runs `program` and waits for it to end; `whileSuspended` runs before its first
// instruction, knowing its ids.
template <typename Prepare>
CrashRun runCrasher(const std::wstring& program, Prepare whileSuspended)
{
    CrashRun run;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The path is quoted so spaces in the temporary folder's path don't split it into arguments.
    // CreateProcessW may write into the command-line buffer, hence a mutable string.
    std::wstring commandLine = L"\"" + program + L"\"";
    GetLocalTime(&run.before);
    // CREATE_SUSPENDED lets whileSuspended create files before the crasher's first instruction
    // runs. The working directory is the program's own scratch directory.
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED, nullptr, directoryOf(program).c_str(), &startup,
                        &process))
        return run;
    run.processId = process.dwProcessId;
    run.threadId = process.dwThreadId;
    whileSuspended(run);
    ResumeThread(process.hThread);
    // An error dialog would keep the process alive.
    run.ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    if (!run.ended)
        TerminateProcess(process.hProcess, 1);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    GetLocalTime(&run.after);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

// For runs that need nothing prepared while the process is suspended.
CrashRun runCrasher(const std::wstring& program)
{
    return runCrasher(program, [](const CrashRun&) {});
}

// The exception stream of a minidump, or null.
const MINIDUMP_EXCEPTION_STREAM* exceptionStream(const std::string& dump)
{
    // Each part is bounds-checked against the buffer before the cast: first the header, then the
    // whole stream directory, then the exception stream itself. A short or malformed file gives
    // null.
    if (dump.size() < sizeof(MINIDUMP_HEADER))
        return nullptr;
    const auto* header = reinterpret_cast<const MINIDUMP_HEADER*>(dump.data());
    const size_t directoryEnd = header->StreamDirectoryRva
                                + header->NumberOfStreams * sizeof(MINIDUMP_DIRECTORY);
    if (directoryEnd > dump.size())
        return nullptr;
    const auto* directory =
        reinterpret_cast<const MINIDUMP_DIRECTORY*>(dump.data() + header->StreamDirectoryRva);
    // Returns the first ExceptionStream entry whose stream fits within the dump.
    for (ULONG32 i = 0; i < header->NumberOfStreams; ++i)
        if (directory[i].StreamType == ExceptionStream
            && directory[i].Location.Rva + sizeof(MINIDUMP_EXCEPTION_STREAM) <= dump.size())
            return reinterpret_cast<const MINIDUMP_EXCEPTION_STREAM*>(
                dump.data() + directory[i].Location.Rva);
    return nullptr;
}

class CrashingProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every CrashingProgram test compares debugger messages, so it stops at once without the
        // channel. The crasher is copied into the scratch directory, so the dump and any
        // DBGHELP.dll placed there sit beside the program.
        ASSERT_TRUE(m_channel.listening()) << "another reader holds the debugger channel";
        m_program = m_directory.path() + L"\\crasher.exe";
        ASSERT_TRUE(CopyFileW((testProgramDirectory() + L"\\crashdump_crasher.exe").c_str(),
                              m_program.c_str(), FALSE));
    }

    void placeStandInDbgHelp()
    {
        // Named DBGHELP.dll beside crasher.exe. The tests using it then expect dbghelp_standin.log
        // in the same directory to record what happened.
        ASSERT_TRUE(CopyFileW((testProgramDirectory() + L"\\dbghelp_standin.dll").c_str(),
                              (m_directory.path() + L"\\DBGHELP.dll").c_str(), FALSE));
    }

    // The crasher ended by the filter, without a dialog, with the exception's code.
    static void expectEndedByFilter(const CrashRun& run)
    {
        ASSERT_NE(run.processId, 0u) << "the crasher did not start";
        EXPECT_TRUE(run.ended) << "the crasher did not end (an error dialog?)";
        // Exit code equal to EXCEPTION_ACCESS_VIOLATION, not the 1 that TerminateProcess leaves
        // after a timeout.
        EXPECT_EQ(run.exitCode, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    }

    // Every name the dump of a crasher not yet started could take within the next minute.
    std::vector<std::wstring> dumpNamesAhead(const CrashRun& suspended) const
    {
        std::vector<std::wstring> names;
        // Seconds -1 through 59 give 61 candidate names, one per second where formatDumpFileName
        // succeeds. Each uses the suspended crasher's process and thread ids.
        for (int second = -1; second < 60; ++second) {
            wchar_t name[MAX_PATH];
            if (formatDumpFileName(name, MAX_PATH, m_directory.path().c_str(),
                                   suspended.processId, suspended.threadId, localTimeIn(second)))
                names.push_back(name);
        }
        return names;
    }

    // Messages arrive on the reader's thread; wait a little for them.
    std::vector<std::string> messagesOf(DWORD processId)
    {
        // Polls up to 100 times, 20 ms apart (about 2 s), for the first message. Then it returns
        // whatever has arrived, possibly nothing.
        for (int i = 0; i < 100 && m_channel.messagesOf(processId).empty(); ++i)
            Sleep(20);
        return m_channel.messagesOf(processId);
    }

    // Checks the one dump the run left and returns its contents.
    std::string theDump(const CrashRun& run)
    {
        // Exactly one DUMP-* entry is expected. With none, empty text is returned so the callers'
        // content checks fail.
        const std::vector<std::wstring> dumps = m_directory.names(L"DUMP-*");
        EXPECT_EQ(dumps.size(), 1u);
        if (dumps.empty())
            return {};
        const std::wstring name = dumps.front();
        const std::wstring prefix = L"DUMP-" + std::to_wstring(run.processId) + L"-"
                                    + std::to_wstring(run.threadId) + L"-";
        EXPECT_EQ(name.rfind(prefix, 0), 0u) << narrow(name);
        // The 19 characters are "YYYYMMDD-hhmmss.dmp": 8 date digits, a dash, 6 time digits and
        // ".dmp".
        EXPECT_EQ(name.size(), prefix.size() + 19) << narrow(name); // YYYYMMDD-hhmmss.dmp
        // Skips the dash at offset 8 to join a 14-digit stamp; a name ending "-090501.dmp"
        // contributes "090501". Both sides are zero-padded digits, so string comparison with
        // run.before and run.after checks that the time lies within the run.
        std::wstring when = name.substr(prefix.size(), 8) + name.substr(prefix.size() + 9, 6);
        EXPECT_GE(when, stamp(run.before)) << narrow(name);
        EXPECT_LE(when, stamp(run.after)) << narrow(name);
        EXPECT_EQ(name.substr(name.size() - 4), L".dmp");
        return readFile(m_directory.path() + L"\\" + name);
    }

    // Declared before m_directory, so the channel is listening before the scratch directory exists
    // and is destroyed after it is removed.
    DebugChannel m_channel;
    ScratchDirectory m_directory;
    std::wstring m_program;
};

TEST_F(CrashingProgram, nullDereferenceLeavesAMinidumpBesideTheProgram)
{
    const CrashRun run = runCrasher(m_program);
    expectEndedByFilter(run);
    const std::string dump = theDump(run);
    ASSERT_GE(dump.size(), 4u);
    // A minidump file starts with the signature "MDMP".
    EXPECT_EQ(dump.substr(0, 4), "MDMP");
    const MINIDUMP_EXCEPTION_STREAM* exception = exceptionStream(dump);
    ASSERT_NE(exception, nullptr) << "the dump holds no exception stream";
    // The exception must be recorded on the thread CreateProcessW started, the same thread id the
    // dump's name carries.
    EXPECT_EQ(exception->ThreadId, run.threadId);
    EXPECT_EQ(exception->ExceptionRecord.ExceptionCode,
              static_cast<ULONG32>(EXCEPTION_ACCESS_VIOLATION));
    // Exactly one message from the crasher's process, with this text.
    EXPECT_EQ(messagesOf(run.processId),
              std::vector<std::string>{"Successfully wrote crash dump "});
}

TEST_F(CrashingProgram, dbgHelpBesideTheProgramIsTheOneLoaded)
{
    placeStandInDbgHelp();
    // Wine prefers its own build of the libraries it implements; CTest runs this test with
    // WINEDLLOVERRIDES=dbghelp=n,b so that, as on Windows, the file beside the program wins.
    const CrashRun run = runCrasher(m_program);
    expectEndedByFilter(run);
    // The log lines show the library was loaded and its MiniDumpWriteDump called, ending in
    // "forwarded". The file checked below must still be a minidump.
    EXPECT_EQ(readFile(m_directory.path() + L"\\dbghelp_standin.log"),
              "loaded\nMiniDumpWriteDump\nforwarded\n")
        << "under wine, run with WINEDLLOVERRIDES=dbghelp=n,b (ctest sets it)";
    EXPECT_EQ(theDump(run).substr(0, 4), "MDMP");
    EXPECT_EQ(messagesOf(run.processId),
              std::vector<std::string>{"Successfully wrote crash dump "});
}

// The dump file cannot be created: every name it could take in the next minute is
// already taken by a directory.
TEST_F(CrashingProgram, unwritableDumpIsReportedAndTheProcessStillEnds)
{
    // Runs while the crasher is suspended, so every possible dump path exists as a directory
    // before the crasher can build its name.
    const CrashRun run = runCrasher(m_program, [this](const CrashRun& suspended) {
        for (const std::wstring& name : dumpNamesAhead(suspended))
            CreateDirectoryW(name.c_str(), nullptr);
    });
    expectEndedByFilter(run);
    // Any DUMP-* entry left must be one of those directories; a file here would mean a dump was
    // created anyway.
    for (const std::wstring& name : m_directory.names(L"DUMP-*"))
        EXPECT_TRUE(GetFileAttributesW((m_directory.path() + L"\\" + name).c_str())
                    & FILE_ATTRIBUTE_DIRECTORY)
            << narrow(name) << " is a file";
    EXPECT_EQ(messagesOf(run.processId), std::vector<std::string>{"Failed to write crash dump "});
}

// The disk fills up while the dump is written: no file is left that would pass for one.
TEST_F(CrashingProgram, dumpCutShortByAFullDiskIsRemoved)
{
    placeStandInDbgHelp();
    // Creates an empty marker file, closed at the end of the statement. With it present, the log
    // is expected to end in "disk full" instead of "forwarded".
    std::ofstream((m_directory.path() + L"\\dbghelp_standin.diskfull").c_str());
    const CrashRun run = runCrasher(m_program);
    expectEndedByFilter(run);
    EXPECT_EQ(readFile(m_directory.path() + L"\\dbghelp_standin.log"),
              "loaded\nMiniDumpWriteDump\ndisk full\n");
    // No DUMP-* entry may remain at all, not even a partial one.
    EXPECT_EQ(m_directory.names(L"DUMP-*"), std::vector<std::wstring>{});
    EXPECT_EQ(messagesOf(run.processId), std::vector<std::string>{"Failed to write crash dump "});
}

// A crash in the same second on the same thread replaces the earlier file completely.
TEST_F(CrashingProgram, replacesAnEarlierFileOfTheSameName)
{
    // 1 << 20 is 1,048,576 bytes of 'J'. A dump written over it without truncation would leave J's
    // after the dump's end.
    const std::string junk(1 << 20, 'J'); // longer than the dump
    std::vector<std::wstring> names;
    // Each of the 61 names gets a junk file. The temporary ofstream closes at the end of each
    // statement, before the crasher resumes.
    const CrashRun run = runCrasher(m_program, [&](const CrashRun& suspended) {
        names = dumpNamesAhead(suspended);
        for (const std::wstring& name : names)
            std::ofstream(name.c_str(), std::ios::binary) << junk;
    });
    expectEndedByFilter(run);
    ASSERT_EQ(names.size(), 61u);
    int replaced = 0;
    for (const std::wstring& name : names) {
        const std::string contents = readFile(name);
        // A file still equal to junk is a name the crasher did not use.
        if (contents == junk)
            continue;
        ++replaced;
        EXPECT_EQ(contents.substr(0, 4), "MDMP");
        EXPECT_EQ(contents.find("JJJJJJJJ"), std::string::npos) << "a tail of the old file";
    }
    // Exactly one of the 61 candidates is rewritten.
    EXPECT_EQ(replaced, 1);
}

TEST(CrashDumpFileName, carriesProcessThreadDateAndTime)
{
    SYSTEMTIME time = {};
    time.wYear = 2016;
    time.wMonth = 3;
    time.wDay = 7;
    time.wHour = 9;
    time.wMinute = 5;
    time.wSecond = 1;
    wchar_t path[262];
    // Expected layout: directory, a backslash, then "DUMP-", process id, thread id and date joined
    // by dashes, a dash, the time as hhmmss, and ".dmp".
    ASSERT_TRUE(formatDumpFileName(path, 262, L"C:\\Program Files\\Wallgrid", 1234, 5678, time));
    EXPECT_STREQ(path, L"C:\\Program Files\\Wallgrid\\DUMP-1234-5678-20160307-090501.dmp");
}

// The whole path must fit 262 characters with its terminator.
TEST(CrashDumpFileName, failsWhenThePathIsTooLong)
{
    SYSTEMTIME time = {};
    time.wYear = 2016;
    time.wMonth = 3;
    time.wDay = 7;
    // 35 characters including the leading backslash. 261 - 35 = 226 'a's make a 261-character
    // path, which with its terminator fills the 262-character buffer exactly.
    const size_t nameLength = wcslen(L"\\DUMP-1234-5678-20160307-000000.dmp");
    wchar_t path[262];
    const std::wstring fits(261 - nameLength, L'a');
    EXPECT_TRUE(formatDumpFileName(path, 262, fits.c_str(), 1234, 5678, time));
    EXPECT_EQ(wcslen(path), 261u);
    // One more 'a' makes 262 characters plus the terminator, one more than the buffer holds, so
    // formatDumpFileName must fail.
    const std::wstring tooLong(262 - nameLength, L'a');
    EXPECT_FALSE(formatDumpFileName(path, 262, tooLong.c_str(), 1234, 5678, time));
}

// A library beside the given module is found even where the normal search would not look.
TEST(LoadDbgHelp, takesTheLibraryBesideTheModule)
{
    // The same DLL is copied under two names. module.dll is the module whose directory is
    // searched, and crashdump_probe.dll is the library expected to be found there.
    ScratchDirectory directory;
    const std::wstring standIn = testProgramDirectory() + L"\\dbghelp_standin.dll";
    const std::wstring module = directory.path() + L"\\module.dll";
    const std::wstring beside = directory.path() + L"\\crashdump_probe.dll";
    ASSERT_TRUE(CopyFileW(standIn.c_str(), module.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(standIn.c_str(), beside.c_str(), FALSE));
    HMODULE moduleHandle = LoadLibraryW(module.c_str());
    ASSERT_NE(moduleHandle, nullptr);

    HMODULE library = loadDbgHelp(moduleHandle, L"crashdump_probe.dll");
    ASSERT_NE(library, nullptr);
    wchar_t loaded[MAX_PATH];
    GetModuleFileNameW(library, loaded, MAX_PATH);
    // lstrcmpiW compares case-insensitively, as Windows treats file names.
    EXPECT_EQ(lstrcmpiW(loaded, beside.c_str()), 0) << narrow(loaded);
    FreeLibrary(library);
    FreeLibrary(moduleHandle);
}

TEST(LoadDbgHelp, fallsBackToTheSystemSearch)
{
    // Nothing named so beside the test program; the system's copy is found by name.
    HMODULE library = loadDbgHelp(nullptr, L"DBGHELP.dll");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(GetProcAddress(library, "MiniDumpWriteDump"), nullptr);
    FreeLibrary(library);
    // A name found nowhere yields null.
    EXPECT_EQ(loadDbgHelp(nullptr, L"no_such_library_here.dll"), nullptr);
}

// Whether `token` holds `privilege` enabled.
bool privilegeEnabled(HANDLE token, const wchar_t* privilege)
{
    LUID luid;
    if (!LookupPrivilegeValueW(nullptr, privilege, &luid))
        return false;
    DWORD size = 0;
    // The first call only reports the needed size. Zero means the query failed, and the privilege
    // is then reported as not enabled.
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size))
        return false;
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    // The LUID is compared field by field, since the struct has no ==. A privilege absent from the
    // token counts as not enabled.
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        const LUID_AND_ATTRIBUTES& entry = privileges->Privileges[i];
        if (entry.Luid.LowPart == luid.LowPart && entry.Luid.HighPart == luid.HighPart)
            return entry.Attributes & SE_PRIVILEGE_ENABLED;
    }
    return false;
}

TEST(EnableTokenPrivilege, reportsWhatTheTokenHoldsAndCanBeUndone)
{
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), 0x28, &token));
    const bool before = privilegeEnabled(token, L"SeDebugPrivilege");
    TOKEN_PRIVILEGES previous = {};
    const bool enabled = enableTokenPrivilege(L"SeDebugPrivilege", token, &previous);
    // Whatever enableTokenPrivilege reports must match the token's real state afterwards, whether
    // or not the account may enable SeDebugPrivilege.
    EXPECT_EQ(enabled, privilegeEnabled(token, L"SeDebugPrivilege"));
    if (enabled)
        AdjustTokenPrivileges(token, FALSE, &previous, 0, nullptr, nullptr);
    EXPECT_EQ(privilegeEnabled(token, L"SeDebugPrivilege"), before);

    // An unknown privilege name must make enableTokenPrivilege report false.
    EXPECT_FALSE(enableTokenPrivilege(L"SeNoSuchPrivilege", token, &previous));
    CloseHandle(token);
}

TEST(CrashDumpLock, isOneSectionForTheProcess)
{
    CRITICAL_SECTION* lock = crashDumpLock();
    ASSERT_NE(lock, nullptr);
    // Repeated calls return the same section.
    EXPECT_EQ(crashDumpLock(), lock);
    // TryEnterCriticalSection succeeding shows the section is initialized and not held by another
    // thread; LeaveCriticalSection undoes the entry.
    EXPECT_TRUE(TryEnterCriticalSection(lock));
    LeaveCriticalSection(lock);
}

} // namespace
