// bench-links: morvet_core quarnel_platform
//
// Converts a version 9 file of 100,000 type "A" records to version 10, and in
// the same run copies the same file plainly: read in large blocks and written
// through the same atomic writer (temporary file, fsync, rename, folder
// synced) as the conversion writes its output. The figure to watch is
// `x_copy` of ConvertVersion9To10: the best conversion's time on the clock
// over the best plain copy's (aim: at most 1.2); `x_copy_median` is the same
// for the median passes, steadier where other work shares the disk. The copy
// runs first.

#include "AtomicWrite.h"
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
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRecords = 100000;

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

// Every pass of each on the clock, for the ratios.
std::vector<double> g_copySeconds;
std::vector<double> g_convertSeconds;

using bench::best;
using bench::median;

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The same file copied without conversion: 1 MiB blocks through the atomic
// writer, as the conversion's output is written.
void PlainCopy(benchmark::State& state)
{
    BenchFiles& f = files();
    constexpr size_t kBlock = 1 << 20;
    std::unique_ptr<char[]> block(new char[kBlock]);
    g_copySeconds.clear();
    for (auto _ : state) {
        const double started = wallSeconds();
        const int in = ::open(f.input.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            state.SkipWithError("cannot open the input");
            break;
        }
        quarnel::AtomicFileWriter out(f.output);
        ssize_t got = 0;
        while ((got = ::read(in, block.get(), kBlock)) > 0)
            out.write(std::string_view(block.get(), static_cast<size_t>(got)));
        ::close(in);
        out.commit();
        g_copySeconds.push_back(wallSeconds() - started);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void ConvertVersion9To10(benchmark::State& state)
{
    BenchFiles& f = files();
    set_output_size(6696, 3, 'A');
    g_convertSeconds.clear();
    for (auto _ : state) {
        const double started = wallSeconds();
        const int32_t written = convert_file_to_10(f.input.c_str(), f.output.c_str());
        if (written != kRecords)
            state.SkipWithError("conversion failed");
        g_convertSeconds.push_back(wallSeconds() - started);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    if (!g_copySeconds.empty() && !g_convertSeconds.empty()) {
        state.counters["x_copy"] = best(g_convertSeconds) / best(g_copySeconds);
        state.counters["x_copy_median"] = median(g_convertSeconds) / median(g_copySeconds);
    }
}

} // namespace

BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ConvertVersion9To10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
