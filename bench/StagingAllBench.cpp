// bench-links: quarnel_staging quarnel_setup
//
// CalculateStagingAll over an in-process database of 2,000 abstracts with
// the built staging library: abstracts staged and stored per second. Each
// iteration restores the table first (outside the timing).

#include "BenchTiming.h"
#include "CalculateStagingAll.h"
#include "ConnectionRegistry.h"
#include "ControlDatabase.h"
#include "FieldDescription.h"
#include "ProcessHeldAbstracts.h"
#include "RecordFields.h"
#include "VexDataSets.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace quarnel;
using namespace quarnel::staging;

const int kAbstracts = static_cast<int>(bench::sized(2000, 50));

// CalculateStagingAll reports to a progress object; this one ignores the calls, so no display work
// enters the timing.
struct NoProgress : StagingProgress {
    void Show() override {}
    void SetPercent(double) override {}
    void Unload() override {}
};

struct Installation {
    std::filesystem::path dir;
    std::shared_ptr<NAACCRLayout> layout;
    std::shared_ptr<Connection> inProcess;
    std::string abstract;

    // The control database is in its registry slot before the layout is asked for, and the
    // layout's length then sizes the blank abstract into which the fields are written.
    Installation()
    {
        dir = std::filesystem::temp_directory_path() / ("quarnel-staging-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        setup::createControlDatabase(dir / "Control.mdb", setup::FieldDescription::version10());
        auto control = Connection::create();
        control->open(quarnel::connectionStringFor((dir / "Control.mdb").string()), "", "");
        connectionRegistry().setSlot(ConnectionRegistry::Control, control);
        layout = VexDataSets().GetNAACCRLayout(-1, "ColumnStart");

        abstract.assign(static_cast<size_t>(layout->LengthOfAbstract()), ' ');
        // Only the first entry names std::pair; it fixes the element type, a pair of character
        // pointers, to which the bare braces after it are converted.
        for (auto [name, value] : {std::pair{"DxDate", "03142006"}, {"PSite", "C509"}, {"HistTypeICDO3", "8500"},
                                   {"AgeDx", "061"}, {"CSTumorSize", "030"}, {"CSExt", "10"}, {"CSSizeExtEval", "2"},
                                   {"CSLymphNodes", "10"}, {"CSNodesEval", "2"}, {"CSMetsDx", "00"},
                                   {"CSMetsEval", "0"}, {"CSSSF1", "999"}, {"CSSSF2", "999"}, {"CSSSF3", "888"},
                                   {"CSSSF4", "888"}, {"CSSSF5", "888"}, {"CSSSF6", "888"}})
            WriteRecordField(*layout, abstract, name, value);

        // EditsError and PrevEditsError have defaults because refill supplies only the number and
        // the text.
        setup::createDatabase(dir / "Inproces.mdb",
                              "CREATE TABLE tblProcessHeld (AbsRefID INTEGER NOT NULL PRIMARY KEY, Abstract TEXT, "
                              "EditsError INTEGER DEFAULT 0, PrevEditsError INTEGER DEFAULT 0, SortFieldValue TEXT);");
        inProcess = Connection::create();
        inProcess->open(quarnel::connectionStringFor((dir / "Inproces.mdb").string()), "", "");
    }
    ~Installation()
    {
        // The connection is closed before the folder with its file is deleted.
        inProcess->close();
        std::filesystem::remove_all(dir);
    }

    // Puts the same unstaged abstract under the numbers 1 to kAbstracts. The delete must come
    // first, since AbsRefID is the primary key, and one transaction keeps the many inserts quick.
    void refill()
    {
        Transaction t(*inProcess);
        inProcess->execute("DELETE FROM tblProcessHeld");
        for (int32_t i = 1; i <= kAbstracts; ++i)
            inProcess->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract) VALUES (?, ?)",
                               {Variant(i), Variant(abstract)});
        t.commit();
    }
};

void CalculateStagingAllOverTheStore(benchmark::State& state)
{
    Installation inst;
    modCollabStaging staging(inst.layout, 7);
    NoProgress progress;
    for (auto _ : state) {
        // Without the refill, later iterations would work on abstracts that already carry the
        // results of the first.
        state.PauseTiming();
        inst.refill();
        state.ResumeTiming();
        // Made anew after each refill, so it starts from the restored rows; its construction
        // counts towards the measured time.
        ProcessHeldAbstracts store(inst.inProcess);
        CalculateStagingAll(staging, store, progress);
    }
    // With kAbstracts at 2,000, 10 iterations count as 20,000 abstracts, from which the library
    // derives the rate per second.
    state.SetItemsProcessed(state.iterations() * kAbstracts);
}
BENCHMARK(CalculateStagingAllOverTheStore)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
