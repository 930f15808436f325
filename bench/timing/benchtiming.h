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

// Processor time rather than wall time: the figures should not depend on what else the
// machine runs meanwhile.
inline double timed(const std::function<void()>& work)
{
    const std::clock_t start = std::clock();
    work();
    return double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
}

} // namespace bench
