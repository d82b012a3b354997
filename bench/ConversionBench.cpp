// bench-links: morvet_core
//
// Converts a version 9 file of 100,000 type "A" records to version 10, and in
// the same run copies the same file plainly, record by record through the same
// buffer sizes; the ratio of the two rates is the figure to watch.

#include "FileConversion.h"
#include "Morvet.h"
#include "MorvetState.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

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

void ConvertVersion9To10(benchmark::State& state)
{
    BenchFiles& f = files();
    set_output_size(6696, 3, 'A');
    for (auto _ : state) {
        const int32_t written = convert_file_to_10(f.input.c_str(), f.output.c_str());
        if (written != kRecords)
            state.SkipWithError("conversion failed");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The same file read and written record by record, without conversion.
void PlainCopy(benchmark::State& state)
{
    BenchFiles& f = files();
    std::string record(morvet::kRecordLengthOld, ' ');
    for (auto _ : state) {
        std::FILE* in = std::fopen(f.input.c_str(), "rb");
        std::FILE* out = std::fopen(f.output.c_str(), "wb");
        if (!in || !out) {
            state.SkipWithError("cannot open files");
            break;
        }
        while (std::fread(record.data(), 1, record.size(), in) == record.size())
            std::fwrite(record.data(), 1, record.size(), out);
        std::fflush(out);
        fsync(fileno(out));
        std::fclose(out);
        std::fclose(in);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

} // namespace

BENCHMARK(ConvertVersion9To10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
