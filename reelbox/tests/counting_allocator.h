// Counts what global operator new hands out in the program that links counting_allocator.cpp
// (single-threaded use).
#pragma once

#include <cstddef>

// Bytes allocated and not yet freed.
size_t countedBytes();
// Starts a new peak at the bytes in use now.
void resetPeakBytes();
// Highest count of bytes in use since the last reset.
size_t peakBytes();
