// Global operator new and delete that count the bytes in use and their peak.
#include "counting_allocator.h"

#include <cstdlib>
#include <new>

namespace {

size_t g_current = 0;
size_t g_peak = 0;
constexpr size_t kHeader = 16; // keeps the block's alignment

// Stores the requested size in a header in front of the block, so countedFree can subtract it
// without a size argument; the pointer handed out lies kHeader bytes past malloc's.
void *countedAlloc(size_t size)
{
    auto *block = static_cast<unsigned char *>(std::malloc(size + kHeader));
    if (!block)
        return nullptr;
    *reinterpret_cast<size_t *>(block) = size;
    g_current += size;
    if (g_current > g_peak)
        g_peak = g_current;
    return block + kHeader;
}

void countedFree(void *p)
{
    if (!p)
        return;
    unsigned char *block = static_cast<unsigned char *>(p) - kHeader;
    // Reads the size countedAlloc stored; the sized delete forms ignore their own size argument
    // and use this one.
    g_current -= *reinterpret_cast<size_t *>(block);
    std::free(block);
}

} // namespace

void *operator new(size_t size)
{
    if (void *p = countedAlloc(size))
        return p;
    // Only the throwing forms turn a failed malloc into std::bad_alloc; the nothrow forms pass the
    // null on.
    throw std::bad_alloc();
}
void *operator new[](size_t size) { return operator new(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { return countedAlloc(size); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return countedAlloc(size); }
void operator delete(void *p) noexcept { countedFree(p); }
void operator delete[](void *p) noexcept { countedFree(p); }
void operator delete(void *p, size_t) noexcept { countedFree(p); }
void operator delete[](void *p, size_t) noexcept { countedFree(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { countedFree(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { countedFree(p); }

size_t countedBytes()
{
    return g_current;
}

void resetPeakBytes()
{
    // The peak restarts at the current usage, not at zero, so blocks alive before the reset still
    // count.
    g_peak = g_current;
}

size_t peakBytes()
{
    return g_peak;
}
