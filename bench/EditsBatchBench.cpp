// bench-links: vexedits vexdataobjects2 quarnel_setup
//
// Runs the demo edit set of a new installation over 10,000 demo records, one
// RunEditsBatch per record as the program does after intake, and reports
// records and edits per second. The installation is made in a temporary
// folder by the installation tool's own steps.

#include "BenchTiming.h"
#include "ConnectionRegistry.h"
#include "EditsEngine.h"
#include "Installation.h"
#include "MessageBox.h"
#include "VexConnection.h"
#include "VexDataSets.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;

const size_t kRecords = static_cast<size_t>(bench::sized(10000));

// Construction does all the set-up, so the timed loop pays only for running edits. A step that
// cannot go on aborts the process.
struct Installed {
    fs::path dir;
    std::vector<std::string> records;
    std::shared_ptr<NAACCRLayout> layout;
    edits::EditsEngine engine;
    int32_t editsPerRecord = 0;

    Installed()
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, and
        // templ holds the real folder name only after the call.
        std::string templ = (fs::temp_directory_path() / "edits-bench-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            std::abort();
        dir = templ;
        setup::createInstallation(dir / "install");
        const fs::path install = dir / "install";

        // The demo mix, repeated to the record count.
        std::vector<std::string> mix;
        std::ifstream in(install / "Demo/demo-records-v10.txt", std::ios::binary);
        for (std::string line; std::getline(in, line);)
            mix.push_back(line);
        // An empty mix would make the modulo below divide by zero.
        if (mix.empty())
            std::abort();
        for (size_t i = 0; i < kRecords; ++i)
            records.push_back(mix[i % mix.size()]);

        VexConnection vc;
        auto control = vc.Connect(connectionStringFor(install / "Mdbs/Control.mdb"), 0, 15, 30);
        connectionRegistry().setSlot(ConnectionRegistry::Control, control);
        auto editDb = vc.Connect(connectionStringFor(install / "Mdbs/QuarnEdits.mdb"), 0, 15, 30);
        layout = VexDataSets().GetNAACCRLayout(-1, "ColumnStart");
        // Reads one column of the parameter row marked current. The column name is pasted into the
        // SQL text unescaped, so pass fixed names only.
        auto param = [&](const char* column) {
            return control->scalar(std::string("SELECT ") + column + " FROM NAACCRParameters WHERE \"current\" <> 0")
                .concatText();
        };
        engine.setStrGlobalRecordLayout(param("NAACCRGLOBALVALUES"));
        engine.setStrRecordLayout(param("NAACCRDATAEXCHG"));
        engine.Initialize((install / "Edits" / param("NAACCRMetaFile")).string());
        engine.setAppDefault("QNDefault");
        engine.setEditDB(editDb);
        engine.setRecordLayout(layout);
        // A null set must stop here, since the edit count read from it scales the edits per
        // second.
        auto set = engine.LoadConfig("", "QNDefault");
        if (!set)
            std::abort();
        editsPerRecord = set->NumEdits();
    }

    ~Installed()
    {
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor, which would end the process.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_RunEditsBatch(benchmark::State& state)
{
    // Message boxes would only mean a broken installation; answer them.
    ScriptedMessageBox boxes;
    // Declared after the boxes, so they are in place while the installation is set up. Being
    // local, it is rebuilt each time the library calls this function.
    Installed inst;
    size_t failures = 0;
    for (auto _ : state) {
        for (const std::string& record : inst.records)
            failures += static_cast<size_t>(inst.engine.RunEditsBatch(record, 1)->Count());
    }
    if (!boxes.shown().empty())
        state.SkipWithError(("message box: " + boxes.shown().front().text).c_str());
    // Failures add up over all iterations, so the divisor must count them too: 2 iterations of
    // 10,000 records with 5,000 messages give 0.25 messages per record.
    const double records = static_cast<double>(state.iterations()) * static_cast<double>(inst.records.size());
    state.counters["records/s"] = benchmark::Counter(records, benchmark::Counter::kIsRate);
    state.counters["edits/s"] = benchmark::Counter(records * inst.editsPerRecord, benchmark::Counter::kIsRate);
    state.counters["messages/record"] = static_cast<double>(failures) / records;
}

BENCHMARK(BM_RunEditsBatch)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
