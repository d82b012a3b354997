// bench-links: $<LINK_LIBRARY:WHOLE_ARCHIVE,ketrel32_core> quarnel_metafile
//
// Runs one realistic edit over 100,000 records and reports records per
// second. The edit reads four fields, matches the site against a picture
// pattern, checks the diagnosis date, looks the site up in an indexed code
// table and compares the birth and diagnosis dates:
//
//   if (!match(#400, "uddd")) return fail;
//   if (valid_date(#390) != 0) return fail;
//   if (!lookup(#400, "SITES.DBF.CODE")) return fail;
//   if (daydiff(#240, #390, dt_exact) < 0) return fail;
//   return pass;

#include "BenchTiming.h"
#include "DecodedLogic.h"
#include "Failure.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MetafileBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace quarnel::metafile;

const int kRecords = static_cast<int>(bench::sized(100000));

// Built-in indexes: match 25, valid_date 64, lookup 23, daydiff 8.
const std::string kLogic = std::string("@")
                           + "F0003(!MZ(#400,\"04uddd))DQ;"
                           + "F0003(M\x81(#390)JU010)DQ;"
                           + "F0003(!MX(#400,\"14SITES.DBF.CODE))DQ;"
                           + "F0003(MI(#240,#390,T)<U010)DQ;"
                           + "DR;";

const char* const kSites[] = {"C180", "C509", "C340", "C619", "C440", "C770", "C250", "C539",
                              "C679", "C739", "C150", "C160", "C220", "C569", "C649", "C710"};

struct Engine {
    std::filesystem::path dir;
    std::vector<std::string> records;
    int32_t record = -1;

    Engine()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "edit-logic-bench-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            std::abort();
        dir = templ;

        MetafileBuilder b;
        b.addItem({400, 400, "Site", "Primary Site", "Site", 4, "C", "", ' '});
        b.addItem({390, 390, "DxDate", "Date of Diagnosis", "Dx Date", 8, "D1", "", ' '});
        b.addItem({240, 240, "BirthDate", "Date of Birth", "Birth Date", 8, "D1", "", ' '});
        b.addItem({220, 220, "Sex", "Sex", "Sex", 1, "C", "", ' '});
        b.addLayout({1, "BENCH", {{400, "C", 1, 4}, {390, "D1", 5, 8}, {240, "D1", 13, 8}, {220, "C", 21, 1}}});
        std::vector<std::vector<std::string>> rows;
        for (const char* site : kSites)
            rows.push_back({site, std::string("Site ") + site});
        b.addTable(dbfTable("SITES.DBF", {{"CODE", 'C', 4}, {"LABEL", 'C', 30}}, rows));
        b.addIndex("SITES.DBF", {"CODE", {"CODE"}, true});
        const std::string path = (dir / "bench.rmf").string();
        b.write(path);

        char version[8] = {};
        if (KZ_Init(path.c_str(), version) != 0 || KZ_AllocRecord(21, &record) != 0
            || KZ_InitRecordLayout(record, "BENCH") != 0)
            std::abort();

        // A mix close to intake: most records pass; some carry an unknown
        // site, an impossible date or a birth after diagnosis.
        records.reserve(kRecords);
        char text[32];
        for (int i = 0; i < kRecords; ++i) {
            const char* site = (i % 97 == 0) ? "C999" : kSites[i % std::size(kSites)];
            const int year = 1990 + i % 35;
            const int month = (i % 113 == 0) ? 13 : 1 + i % 12;
            const int day = 1 + i % 28;
            const int birthYear = (i % 89 == 0) ? year + 1 : year - 20 - i % 60;
            std::snprintf(text, sizeof text, "%s%04d%02d%02d%04d%02d%02d%c", site, year, month, day, birthYear,
                          1 + i % 12, 1 + i % 27, (i % 2) ? '1' : '2');
            records.emplace_back(text);
        }
    }

    ~Engine()
    {
        KZ_Exit();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

void BM_EditOver100000Records(benchmark::State& state)
{
    static Engine engine;
    // Kept from run to run, as a loaded edit set keeps it.
    ketrel::KZi_DecodedLogic decoded;
    int64_t passed = 0;
    for (auto _ : state) {
        passed = 0;
        for (const std::string& r : engine.records) {
            KZ_UpdateRecord(engine.record, r.c_str());
            int32_t result = 0;
            const int32_t code = ketrel::KZi_Catch([&] {
                result = ketrel::KZi_RunLogic(kLogic, &decoded);
                return 0;
            });
            if (code != 0) {
                state.SkipWithError(ketrel::KZi_ErrorText().c_str());
                return;
            }
            passed += result == 1 ? 1 : 0;
        }
        benchmark::DoNotOptimize(passed);
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRecords, benchmark::Counter::kIsRate);
    state.counters["passed"] = static_cast<double>(passed);
}
BENCHMARK(BM_EditOver100000Records)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
