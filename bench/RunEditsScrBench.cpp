// bench-links: quarnel_editruns quarnel_components quarnel_setup quarnel_demorecords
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
// BM_RunEditsBatch's best pass, both measured in this run (aim: at most 1.2);
// `x_batch_median` is the same for the median passes.

#include "ReferenceNumber.h"
#include "AppSession.h"
#include "BenchTiming.h"
#include "ComponentLibraries.h"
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

const size_t kAbstracts = static_cast<size_t>(bench::sized(10000));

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
        shell::LoadNAACCRParameters(s.stores(), s.folders(), s.editSettings());
        shell::LoadControlTable(s.objects(), s.editSettings(), s.inProcess());
        s.gErrorOption = 0;
        runs = std::make_unique<editruns::EditRuns>(s.stores(), s.inProcess(), s.editSettings(), s.objects(), run);
        runs->InitEditsEngine();

        demo::DemoOptions demoOptions;
        demoOptions.count = kAbstracts;
        Transaction tx(*s.gInProcessDB);
        int32_t id = 1;
        for (const demo::DemoRecord& r : demo::demoRecords(demoOptions)) {
            std::string record = r.text;
            std::string stamp = std::to_string(id);
            stamp.resize(inprocess::kReferenceNumberWidth, ' ');
            record.replace(inprocess::kReferenceNumberColumn - 1, inprocess::kReferenceNumberWidth, stamp);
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

// Every pass of each, for the ratios.
std::vector<double> g_batchSeconds;
std::vector<double> g_scrSeconds;

using bench::best;
using bench::median;
using bench::threadSeconds;

void rate(benchmark::State& state, size_t abstracts)
{
    state.counters["abstracts/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(abstracts), benchmark::Counter::kIsRate);
}

void BM_RunEditsBatch(benchmark::State& state)
{
    ScriptedMessageBox boxes;
    Installed& inst = installed();
    g_batchSeconds.clear();
    for (auto _ : state) {
        const double started = threadSeconds();
        for (const std::string& record : inst.records)
            benchmark::DoNotOptimize(inst.run.gEditsEngine->RunEditsBatch(record, 1)->Count());
        g_batchSeconds.push_back(threadSeconds() - started);
    }
    rate(state, inst.records.size());
}

void BM_RunEditsScr(benchmark::State& state)
{
    ScriptedMessageBox boxes;
    Installed& inst = installed();
    NoProgress progress;
    g_scrSeconds.clear();
    for (auto _ : state) {
        state.PauseTiming();
        inst.s.gEditDB->execute("DELETE FROM ImportEditResult");
        inst.s.gInProcessDB->execute("UPDATE tblProcessHeld SET EditsError = 0");
        state.ResumeTiming();
        const double started = threadSeconds();
        editruns::RunEditsScr(*inst.runs, false, progress);
        g_scrSeconds.push_back(threadSeconds() - started);
    }
    if (!boxes.shown().empty())
        state.SkipWithError(("message box: " + boxes.shown().front().text).c_str());
    rate(state, inst.records.size());
    state.counters["failures stored"] =
        inst.s.gEditDB->scalar("SELECT COUNT(*) FROM ImportEditResult").toDouble();
    if (!g_batchSeconds.empty() && !g_scrSeconds.empty()) {
        state.counters["x_batch"] = best(g_scrSeconds) / best(g_batchSeconds);
        state.counters["x_batch_median"] = median(g_scrSeconds) / median(g_batchSeconds);
    }
}

BENCHMARK(BM_RunEditsBatch)->Unit(benchmark::kMillisecond)->Iterations(bench::passes(5));
BENCHMARK(BM_RunEditsScr)->Unit(benchmark::kMillisecond)->Iterations(bench::passes(5));

} // namespace

BENCHMARK_MAIN();
