#pragma once

// Timing helpers shared by the benchmarks that report a ratio of two
// measurements made side by side in one run.

#include <algorithm>
#include <ctime>
#include <vector>

namespace bench {

// This thread's processor time (user and system), in seconds: on a machine
// shared with other work it varies far less than the time on the clock.
inline double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double best(const std::vector<double>& passes) { return *std::min_element(passes.begin(), passes.end()); }

inline double median(std::vector<double> passes)
{
    std::sort(passes.begin(), passes.end());
    const size_t n = passes.size();
    return n % 2 ? passes[n / 2] : (passes[n / 2 - 1] + passes[n / 2]) / 2;
}

} // namespace bench
