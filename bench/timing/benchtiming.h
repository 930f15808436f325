#pragma once

// Processor-time measurement for the benchmark programs.

#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

namespace bench {

// The times of one kind of run, in milliseconds.
struct Timing
{
    std::vector<double> milliseconds;

    double median() const
    {
        std::vector<double> sorted = milliseconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double fastest() const { return *std::min_element(milliseconds.begin(), milliseconds.end()); }
};

// The one clock of the benchmarks: the processor time of the whole process (every thread,
// user and system), in milliseconds. Not wall time: the figures should not depend on what
// else the machine runs meanwhile.
inline double processMs()
{
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

inline double timed(const std::function<void()>& work)
{
    const double start = processMs();
    work();
    return processMs() - start;
}

} // namespace bench
