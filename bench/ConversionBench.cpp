// bench-links: morvet_core quarnel_platform
//
// Converts a version 9 file of 100,000 type "A" records to version 10, and
// after each conversion makes a durable copy of the bytes it wrote: `dd`
// copies the conversion's own output in 1 MiB blocks and syncs it
// (conv=fsync). The figure to watch is `x_copy`: the best conversion's time
// on the clock over the best copy's (aim: at most 1.2); `x_copy_median`, the
// median of each pass's conversion over its own copy, is steadier where
// other work shares the disk.

#include "BenchTiming.h"
#include "FileConversion.h"
#include "Morvet.h"
#include "MorvetState.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const int kRecords = static_cast<int>(bench::sized(100000));

struct BenchFiles {
    std::filesystem::path dir;
    std::string input;
    std::string output;

    BenchFiles()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "morvet-bench-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            std::abort();
        dir = templ;
        input = (dir / "in.dat").string();
        output = (dir / "out.dat").string();
        // Records that exercise the rules: dates, sites, histologies and
        // treatment codes vary from record to record.
        const char* sites[] = {"C180", "C509", "C340", "C619", "C440", "C770"};
        const char* histologies[] = {"81403", "85003", "98003", "80703", "96803"};
        std::ofstream out(input, std::ios::binary);
        std::string record(morvet::kRecordLengthOld, ' ');
        for (int i = 0; i < kRecords; ++i) {
            std::fill(record.begin(), record.end(), ' ');
            record[0] = 'A';
            record[18] = '9';
            char date[9];
            std::snprintf(date, sizeof date, "%02d%02d%04d", 1 + i % 12, 1 + i % 28, 1995 + i % 12);
            record.replace(218, 8, date);
            record.replace(226, 4, sites[i % 6]);
            record.replace(231, 5, histologies[i % 5]);
            if (i % 2)
                record.replace(252, 5, histologies[(i + 1) % 5]);
            record.replace(340, 6, i % 3 ? "50" "1" "203" : "00" "0" "000");
            record.replace(536, 8, date);
            record.replace(608, 6, i % 4 ? "501203" : "000000");
            record.replace(624, 2, std::to_string(i % 8) + std::to_string(i % 6));
            out.write(record.data(), static_cast<std::streamsize>(record.size()));
        }
    }
    ~BenchFiles()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

BenchFiles& files()
{
    static BenchFiles f;
    return f;
}

using bench::best;
using bench::median;

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A durable copy of `from` into `to`, as `dd bs=1M conv=fsync` makes it;
// answers its time on the clock, negative when dd failed.
double durableCopy(const std::string& from, const std::string& to)
{
    std::filesystem::remove(to);
    const std::string in = "if=" + from;
    const std::string out = "of=" + to;
    const double started = wallSeconds();
    const pid_t child = fork();
    if (child == 0) {
        execlp("dd", "dd", in.c_str(), out.c_str(), "bs=1M", "conv=fsync", "status=none", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return wallSeconds() - started;
}

// Each pass converts the file and then copies the conversion's output with
// dd: the two side by side, so that a disk shared with other work slows both
// alike. x_copy: best conversion over best copy; x_copy_median: the median
// of the passes' own ratios.
void ConvertVersion9To10(benchmark::State& state)
{
    BenchFiles& f = files();
    set_output_size(6696, 3, 'A');
    const std::string copy = (f.dir / "copy.dat").string();
    std::vector<double> convertSeconds, copySeconds, ratios;
    for (auto _ : state) {
        // Each pass writes a new file, as dd does (replacing the last pass's
        // output would add the time of freeing it).
        state.PauseTiming();
        std::filesystem::remove(f.output);
        state.ResumeTiming();
        const double started = wallSeconds();
        const int32_t written = convert_file_to_10(f.input.c_str(), f.output.c_str());
        const double converted = wallSeconds() - started;
        if (written != kRecords) {
            state.SkipWithError("conversion failed");
            break;
        }
        state.PauseTiming();
        const double copied = durableCopy(f.output, copy);
        state.ResumeTiming();
        if (copied <= 0) {
            state.SkipWithError("dd failed");
            break;
        }
        convertSeconds.push_back(converted);
        copySeconds.push_back(copied);
        ratios.push_back(converted / copied);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    if (!ratios.empty()) {
        state.counters["copy_ms"] = best(copySeconds) * 1e3;
        state.counters["x_copy"] = best(convertSeconds) / best(copySeconds);
        state.counters["x_copy_median"] = median(ratios);
    }
}

} // namespace

BENCHMARK(ConvertVersion9To10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::passes(7));

BENCHMARK_MAIN();
