// bench-links: quarnel_editruns quarnel_setup quarnel_demorecords
//
// The edit run over the in-process store (RunEditsScr) on 10,000 demo
// abstracts of a new installation, beside RunEditsBatch alone on the same
// records as EditsBatchBench runs it: abstracts per second of each, and the
// share of the run's time that the store, the failure bookkeeping and the
// lists take. Each RunEditsScr iteration is a first run: the stored failures
// are removed and the counts put back to 0 (untimed) before it.
//
// The figure that counts is `x_batch` of BM_RunEditsScr: the processor time
// (user and system, of this thread) of its best pass over that of
// BM_RunEditsBatch's best pass, both measured in this run (aim: at most 1.2).

#include "AppSession.h"
#include "ComponentVersions.h"
#include "DemoRecords.h"
#include "EditRuns.h"
#include "InitDbs.h"
#include "Installation.h"
#include "Login.h"
#include "MessageBox.h"
#include "QuarnelIni.h"
#include "RunEditsScr.h"
#include "Startup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;

constexpr size_t kAbstracts = 10000;

class NoProgress : public editruns::RunEditsProgress {
public:
    void Show() override {}
    void SetEditSetName(const std::string&) override {}
    int32_t Percent() const override { return percent_; }
    void SetPercent(int32_t p) override { percent_ = p; }
    void BringToFront() override {}
    void Unload() override {}

private:
    int32_t percent_ = 0;
};

struct Installed {
    fs::path dir;
    shell::ConfiguredStagingLibrary staging;
    shell::MorvetLibrary conversion;
    shell::AppSession s;
    editruns::EditRunSession run;
    std::unique_ptr<editruns::EditRuns> runs;
    std::vector<std::string> records;

    Installed()
    {
        std::string templ = (fs::temp_directory_path() / "editruns-bench-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            std::abort();
        dir = templ;
        setup::InstallOptions options;
        options.adminPassword = "BENCH1";
        options.demoUserId = "BEN";
        options.demoUserPassword = "BENCH2";
        setup::createInstallation(dir / "install", options);
        s.gIniFile = (dir / "install" / "Quarnel.ini").string();
        s.gAppPath = quarnel::programFolderFor(s.gIniFile);
        shell::InitDbs(s, staging, conversion);
        shell::CompleteLogin(s, "BEN");
        shell::LoadNAACCRParameters(s);
        shell::LoadControlTable(s);
        s.gErrorOption = 0;
        runs = std::make_unique<editruns::EditRuns>(s, run);
        runs->InitEditsEngine();

        demo::DemoOptions demoOptions;
        demoOptions.count = kAbstracts;
        Transaction tx(*s.gInProcessDB);
        int32_t id = 1;
        for (const demo::DemoRecord& r : demo::demoRecords(demoOptions)) {
            std::string record = r.text;
            std::string stamp = std::to_string(id);
            stamp.resize(editruns::kAbsRefIdLength, ' ');
            record.replace(editruns::kAbsRefIdStart - 1, editruns::kAbsRefIdLength, stamp);
            s.gInProcessDB->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract) VALUES (?, ?)",
                                    {Variant(id), Variant(record)});
            records.push_back(record);
            ++id;
        }
        tx.commit();
    }

    ~Installed()
    {
        s.closeConnections();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Installed& installed()
{
    static Installed inst;
    return inst;
}

// This thread's processor time, the kernel's share included.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The best pass of each, for the ratio.
double g_batchSeconds = 0;
double g_scrSeconds = 0;

void rate(benchmark::State& state, size_t abstracts)
{
    state.counters["abstracts/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(abstracts), benchmark::Counter::kIsRate);
}

void BM_RunEditsBatch(benchmark::State& state)
{
    ScriptedMessageBox boxes;
    Installed& inst = installed();
    g_batchSeconds = 1e9;
    for (auto _ : state) {
        const double started = threadSeconds();
        for (const std::string& record : inst.records)
            benchmark::DoNotOptimize(inst.run.gEditsEngine->RunEditsBatch(record, 1)->Count());
        g_batchSeconds = std::min(g_batchSeconds, threadSeconds() - started);
    }
    rate(state, inst.records.size());
}

void BM_RunEditsScr(benchmark::State& state)
{
    ScriptedMessageBox boxes;
    Installed& inst = installed();
    NoProgress progress;
    g_scrSeconds = 1e9;
    for (auto _ : state) {
        state.PauseTiming();
        inst.s.gEditDB->execute("DELETE FROM ImportEditResult");
        inst.s.gInProcessDB->execute("UPDATE tblProcessHeld SET EditsError = 0");
        state.ResumeTiming();
        const double started = threadSeconds();
        editruns::RunEditsScr(*inst.runs, false, progress);
        g_scrSeconds = std::min(g_scrSeconds, threadSeconds() - started);
    }
    if (!boxes.shown().empty())
        state.SkipWithError(("message box: " + boxes.shown().front().text).c_str());
    rate(state, inst.records.size());
    state.counters["failures stored"] =
        inst.s.gEditDB->scalar("SELECT COUNT(*) FROM ImportEditResult").toDouble();
    if (g_batchSeconds > 0 && g_batchSeconds < 1e9)
        state.counters["x_batch"] = g_scrSeconds / g_batchSeconds;
}

BENCHMARK(BM_RunEditsBatch)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RunEditsScr)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
