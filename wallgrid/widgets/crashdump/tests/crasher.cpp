// Installs the crash handler as the program does at start-up, then crashes the way the
// first argument names (default: a write through a null pointer).
#include "crashdump.h"

#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

// The crashing functions have external linkage so that the backtrace can name them.
namespace crasher {

int* volatile g_null = nullptr;

__attribute__((noinline)) void crashByNullWrite()
{
    *g_null = 42;
}

#ifndef _WIN32
volatile int g_dividend = 7;
volatile int g_zero = 0;
int g_quotient;

__attribute__((noinline)) void crashByDivision()
{
    g_quotient = g_dividend / g_zero;
}

__attribute__((noinline)) void crashByAbort()
{
    abort();
}

__attribute__((noinline)) void crashByIllegalInstruction()
{
    __builtin_trap();
}

// Reading a mapped page that lies past the end of its file.
__attribute__((noinline)) void crashByBusError()
{
    char path[] = "/tmp/crasherXXXXXX";
    const int fd = mkstemp(path);
    unlink(path);
    auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    if (page != MAP_FAILED)
        g_quotient = page[0];
}

// Deep enough to run off the end of the stack; the handler then needs a stack of its own.
__attribute__((noinline)) int crashByRecursion(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (g_zero == 1)
        return frame[0];
    return crashByRecursion(depth + 1) + frame[0];
}

pthread_barrier_t g_barrier;

void* crashTogether(void*)
{
    pthread_barrier_wait(&g_barrier);
    crashByNullWrite();
    return nullptr;
}

// Two threads released at the same moment, each writing through a null pointer.
void crashTwoThreads()
{
    pthread_barrier_init(&g_barrier, nullptr, 2);
    pthread_t threads[2];
    for (pthread_t& thread : threads)
        pthread_create(&thread, nullptr, crashTogether, nullptr);
    for (pthread_t& thread : threads)
        pthread_join(thread, nullptr);
}

// Takes away the program's own directory (it holds only this program), then crashes.
void crashWithoutDirectory(const char* programPath)
{
    char directory[4096];
    strncpy(directory, programPath, sizeof directory - 1);
    directory[sizeof directory - 1] = '\0';
    if (char* slash = strrchr(directory, '/'))
        *slash = '\0';
    unlink(programPath);
    rmdir(directory);
    crashByNullWrite();
}
#endif

} // namespace crasher

using namespace crasher;

int main(int argc, char* argv[])
{
    WALLGRID::crashDumpLock();
    WALLGRID::installCrashHandler();

    const char* mode = argc > 1 ? argv[1] : "null";
#ifndef _WIN32
    if (!strcmp(mode, "divide"))
        crashByDivision();
    else if (!strcmp(mode, "abort"))
        crashByAbort();
    else if (!strcmp(mode, "illegal"))
        crashByIllegalInstruction();
    else if (!strcmp(mode, "bus"))
        crashByBusError();
    else if (!strcmp(mode, "overflow"))
        crashByRecursion(0);
    else if (!strcmp(mode, "threads"))
        crashTwoThreads();
    else if (!strcmp(mode, "orphan"))
        crashWithoutDirectory(argv[0]);
    else
#endif
        crashByNullWrite();
    std::printf("%s: did not crash\n", mode);
    return 0;
}
