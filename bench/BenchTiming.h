#pragma once

// Timing helpers shared by the benchmarks that report a ratio of two
// measurements made side by side in one run.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace bench {

// QUARNEL_BENCH_SMOKE set (scripts/test sets it): every benchmark runs one
// pass over a small workload, so that each one is seen to build and run; its
// figures then mean nothing.
inline bool smokeRun()
{
    static const bool on = std::getenv("QUARNEL_BENCH_SMOKE") != nullptr;
    return on;
}

// The size of a workload: `full` when measuring, `smoke` in a smoke run.
inline int64_t sized(int64_t full, int64_t smoke = 200) { return smokeRun() ? smoke : full; }

// Passes of a benchmark: `full` when measuring, one in a smoke run.
inline int64_t passes(int64_t full) { return smokeRun() ? 1 : full; }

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
