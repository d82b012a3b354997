// The take-in's check for records registered before under whatever name
// (QuarnEngine::BundlesRegisteredFrom) on a tracking database that holds
// 1,000,000 registered abstracts (100,000 bundles of 10), a few of which
// begin as the file does and differ further on, so that the check compares
// some bundles whole. The figures that count:
// - CheckOf10: the check of a file of 10 abstracts, in ms (aim: at most 50);
// - TakeInOf10 and TakeInOf10000: the take-in of 10 and of 10,000 abstracts
//   (the bundle examined, registered, its abstracts registered and moved
//   into a fresh in-process store) on three copies of the same database,
//   one after the other in each pass: "none", without the check and with
//   nothing kept for it (no table of the bundles' first abstracts, no index
//   of the names); "table", the check and the upkeep of the table of the
//   bundles' first abstracts (Bundle_FirstAbstract), as this version does;
//   "index", the check through an index of every registered abstract's
//   names, as an earlier build did. Counters: "<variant>_ms", the median
//   pass; "added_ms_<variant>" and "pct_<variant>", the median of each
//   pass's difference from "none" in ms and in per cent of "none" (aim for
//   "table": at most 50 ms for 10, at most 5 % for 10,000);
// - FillAtStart: the start's making and filling of the table on a tracking
//   file of an earlier version with the 1,000,000 abstracts (once).
// bench-links: quarnobjects quarnel_setup
#include "BenchTiming.h"
#include "ConnectionRegistry.h"
#include "ControlDatabase.h"
#include "MessageBox.h"
#include "ModGlobal.h"
#include "QuarnEngine.h"
#include "Registrations.h"
#include "VexDataSets.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;

const fs::path kSetup = fs::path(QUARNEL_SOURCE_DIR) / "setup";

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", p.c_str());
        std::abort();
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void exec(sqlite3* db, const std::string& sql)
{
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

std::shared_ptr<Connection> open(const fs::path& file)
{
    auto c = Connection::create();
    c->open(quarnel::connectionStringFor(file.string()), "", "");
    return c;
}

const int64_t kRegistered = bench::sized(1000000, 2000);
const int64_t kLarge = bench::sized(10000, 200);
constexpr int64_t kPerBundle = 10;

// A name drawn from a pool of `pool` (family names of a registry's area
// repeat; so do first names).
std::string nameFrom(std::mt19937& draw, int pool, const char* prefix)
{
    return prefix + std::to_string(std::uniform_int_distribution<int>(1, pool)(draw));
}

// The workspace: a control database, a tracking database with the
// registrations, and two converted files (version 10, CR LF) of 10 and
// kLarge abstracts whose records are registered nowhere; the first record's
// names begin five registered bundles.
class Workspace {
public:
    Workspace() : root_(fs::temp_directory_path() / ("quarnel-records-bench-" + std::to_string(::getpid())))
    {
        fs::remove_all(root_);
        fs::create_directories(root_);
        setup::createControlDatabase(root_ / "Control.mdb", setup::FieldDescription::version10());
        control_ = open(root_ / "Control.mdb");
        connectionRegistry().setSlot(ConnectionRegistry::Control, control_);
        layout_ = VexDataSets().GetNAACCRLayout(-1, "ColumnStart");
        fillTracking();
        makeVariants();
        writeFile(small(), 10);
        writeFile(large(), kLarge);
    }
    ~Workspace()
    {
        connectionRegistry() = ConnectionRegistry{};
        control_.reset();
        fs::remove_all(root_);
    }

    // The tracking database as this version keeps it, and as it is without
    // the check's upkeep (kPlain) and with an earlier build's (kIndex).
    enum Variant { kTable, kPlain, kIndex };
    fs::path tracking(Variant v = kTable) const
    {
        return root_ / (v == kTable ? "Tracking.mdb" : v == kPlain ? "TrackingPlain.mdb" : "TrackingIndex.mdb");
    }
    double fillSeconds() const { return fillSeconds_; }
    fs::path inProcess() const { return root_ / "inproces.mdb"; }
    fs::path small() const { return root_ / "SMALL.TXT"; }
    fs::path large() const { return root_ / "LARGE.TXT"; }
    const std::shared_ptr<NAACCRLayout>& layout() const { return layout_; }

    void freshInProcess()
    {
        fs::remove(inProcess());
        sqlite3* db = nullptr;
        sqlite3_open(inProcess().c_str(), &db);
        exec(db, readAll(kSetup / "inprocess-schema.sql"));
        sqlite3_close(db);
    }

private:
    void fillTracking()
    {
        sqlite3* db = nullptr;
        sqlite3_open(tracking().c_str(), &db);
        exec(db, readAll(kSetup / "tracking-schema.sql") + readAll(kSetup / "tracking-seed.sql"));
        exec(db, "BEGIN");
        sqlite3_stmt *bundle = nullptr, *abstract = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO Bundle_Registration (BundleId, FileName, FileDate, Abstractor, Source_Code, "
                           "TimeStamp, Disposition, UserSource_Code, comment) VALUES (?, ?, '2026-01-05 10:00:00', "
                           "'DEM', '', '2026-01-05 10:00:00', 'Selected', '', '')",
                           -1, &bundle, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO Abstract_Registration (AbsRefID, BundleId, LastName, FirstName, MiddleName, "
                           "PrimarySite, Laterality, Histology, Behaviour, Abstractor, ReportingHospital, "
                           "MedicalRecordNo, DxState, DxCounty, DateOfBirth, Ssn, DateOfDx) VALUES (?, ?, ?, ?, '', "
                           "'C509', '1', '8500', '', '', '0000047110', ?, '', '', '1944-06-01', '', '2001-03-15')",
                           -1, &abstract, nullptr);
        std::mt19937 draw(20261218);
        const int64_t bundles = kRegistered / kPerBundle;
        for (int64_t b = 1; b <= bundles; ++b) {
            const std::string file = "B" + std::to_string(b) + ".TXT";
            sqlite3_bind_int64(bundle, 1, b);
            sqlite3_bind_text(bundle, 2, file.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(bundle);
            sqlite3_reset(bundle);
            for (int64_t i = 0; i < kPerBundle; ++i) {
                const int64_t id = (b - 1) * kPerBundle + i + 1;
                // Five bundles begin with the files' first names.
                const bool first = i == 0 && b % (bundles / 5) == 0;
                const std::string last = first ? "FIRSTNAME" : nameFrom(draw, 20000, "LAST");
                const std::string given = first ? "GIVEN" : nameFrom(draw, 2000, "GIVEN");
                const std::string record = "MR" + std::to_string(id);
                sqlite3_bind_int64(abstract, 1, id);
                sqlite3_bind_int64(abstract, 2, b);
                sqlite3_bind_text(abstract, 3, last.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(abstract, 4, given.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(abstract, 5, record.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(abstract);
                sqlite3_reset(abstract);
            }
        }
        sqlite3_finalize(bundle);
        sqlite3_finalize(abstract);
        // The counters past the numbers given.
        exec(db, "UPDATE BundleID SET BundleId = " + std::to_string(bundles + 1) + "; UPDATE AbsRefID SET AbsRefID = " +
                     std::to_string(kRegistered + 1));
        exec(db, "COMMIT");
        exec(db, "ANALYZE");
        sqlite3_close(db);
    }

    // The plain copy lacks the table; the index copy has the index of every
    // abstract's names in its place; the table is then made and filled in
    // the first as a start does on a file of an earlier version.
    void makeVariants()
    {
        sqlite3* db = nullptr;
        sqlite3_open(tracking().c_str(), &db);
        exec(db, "DROP TABLE Bundle_FirstAbstract; VACUUM");
        sqlite3_close(db);
        fs::copy_file(tracking(), tracking(kPlain));
        fs::copy_file(tracking(), tracking(kIndex));
        sqlite3_open(tracking(kIndex).c_str(), &db);
        exec(db, "CREATE INDEX Abstract_RegistrationByName ON Abstract_Registration (LastName, FirstName); ANALYZE");
        sqlite3_close(db);
        auto track = open(tracking());
        const auto start = std::chrono::steady_clock::now();
        inprocess::Registrations::makeFirstAbstracts(*track);
        fillSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        track->execute("ANALYZE");
    }

    void writeFile(const fs::path& path, int64_t count)
    {
        std::string record(6694, ' ');
        record[0] = 'A';
        record[18] = 'A';
        const auto put = [&](const char* field, const std::string& value) {
            const int16_t i = layout_->FieldIndex(field);
            record.replace(static_cast<size_t>(layout_->FieldStart(i) - 1), value.size(), value);
        };
        put("BirthDate", "06011944");
        put("DxDate", "03152001");
        put("RepHosp", "0000047110");
        put("FupUnusual", "00");
        std::mt19937 draw(static_cast<unsigned>(count));
        std::ofstream out(path, std::ios::binary);
        for (int64_t i = 0; i < count; ++i) {
            put("LastName", i == 0 ? std::string("FIRSTNAME") : nameFrom(draw, 20000, "LAST") + "    ");
            put("FirstName", i == 0 ? std::string("GIVEN") : nameFrom(draw, 2000, "GIVEN") + "    ");
            out << record << "\r\n";
        }
    }

    fs::path root_;
    double fillSeconds_ = 0;
    std::shared_ptr<Connection> control_;
    std::shared_ptr<NAACCRLayout> layout_;
};

Workspace& workspace()
{
    static Workspace w;
    return w;
}

// The engine as a take-in uses it, on the workspace's databases.
std::unique_ptr<QuarnEngine> engineOn(Workspace& w, Workspace::Variant v = Workspace::kTable)
{
    auto engine = std::make_unique<QuarnEngine>();
    engine->setTrackDB(open(w.tracking(v)));
    engine->setRecordLayout(w.layout());
    engine->setUser("DEM");
    return engine;
}

double checkSeconds(QuarnEngine& engine, const fs::path& file)
{
    const auto start = std::chrono::steady_clock::now();
    const auto same = engine.BundlesRegisteredFrom(file.string());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!same.empty()) {
        std::fprintf(stderr, "the file's records were found registered\n");
        std::abort();
    }
    return s;
}

void CheckOf10(benchmark::State& state)
{
    Workspace& w = workspace();
    auto engine = engineOn(w);
    for (auto _ : state)
        state.SetIterationTime(checkSeconds(*engine, w.small()));
}
BENCHMARK(CheckOf10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::passes(20));

void CheckOf10000(benchmark::State& state)
{
    Workspace& w = workspace();
    auto engine = engineOn(w);
    for (auto _ : state)
        state.SetIterationTime(checkSeconds(*engine, w.large()));
}
BENCHMARK(CheckOf10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::passes(10));

// One take-in of `file` on the variant's database, in seconds: the check
// (but for kPlain), the bundle examined and registered, its abstracts
// registered and moved into a fresh in-process store. Its registrations go
// after it. Negative when the take-in failed.
double takeInSeconds(Workspace& w, Workspace::Variant v, const fs::path& file)
{
    ScriptedMessageBox boxes;
    w.freshInProcess();
    auto engine = engineOn(w, v);
    auto inProcess = open(w.inProcess());
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA cache_size=-65536"})
        inProcess->execute(pragma);
    engine->setInProcessDB(inProcess);
    const auto start = std::chrono::steady_clock::now();
    if (v != Workspace::kPlain)
        checkSeconds(*engine, file);
    auto b = engine->CreateBundle(file.string());
    b->setReceivedDate("12012026");
    if (b->Status() != 0 || !engine->RegisterBundle("DEM") || !engine->RegisterAbstracts(false))
        return -1;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string id = std::to_string(b->BundleId());
    engine.reset();
    sqlite3* db = nullptr;
    sqlite3_open(w.tracking(v).c_str(), &db);
    exec(db, "DELETE FROM Abstract_Processing_Event WHERE AbsRefID IN (SELECT AbsRefID FROM Abstract_Registration "
             "WHERE BundleId = " + id + "); DELETE FROM Abstract_Registration WHERE BundleId = " + id +
                 "; DELETE FROM Bundle_Registration WHERE BundleId = " + id);
    if (v == Workspace::kTable)
        exec(db, "DELETE FROM Bundle_FirstAbstract WHERE BundleId = " + id);
    sqlite3_close(db);
    return s;
}

// The three variants one after the other in each pass (their order turned
// from pass to pass), so that the load of a shared machine falls on each
// alike; the pass's time is that of "table".
void takeInVariants(benchmark::State& state, const fs::path& file)
{
    Workspace& w = workspace();
    const Workspace::Variant variants[] = {Workspace::kPlain, Workspace::kTable, Workspace::kIndex};
    std::vector<double> seconds[3], addedMs[3], pct[3];
    int pass = 0;
    for (auto _ : state) {
        double t[3] = {};
        for (int k = 0; k < 3; ++k) {
            const int i = (k + pass) % 3;
            t[i] = takeInSeconds(w, variants[i], file);
            if (t[i] < 0) {
                state.SkipWithError("the take-in failed");
                return;
            }
        }
        ++pass;
        for (int i = 0; i < 3; ++i) {
            seconds[i].push_back(t[i]);
            addedMs[i].push_back(1000.0 * (t[i] - t[0]));
            pct[i].push_back(100.0 * (t[i] - t[0]) / t[0]);
        }
        state.SetIterationTime(t[1]);
    }
    const char* names[] = {"none", "table", "index"};
    for (int i = 0; i < 3; ++i) {
        state.counters[std::string(names[i]) + "_ms"] = 1000.0 * bench::median(seconds[i]);
        if (i > 0) {
            state.counters[std::string("added_ms_") + names[i]] = bench::median(addedMs[i]);
            state.counters[std::string("pct_") + names[i]] = bench::median(pct[i]);
        }
    }
}

void TakeInOf10(benchmark::State& state) { takeInVariants(state, workspace().small()); }
BENCHMARK(TakeInOf10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::passes(15));

void TakeInOf10000(benchmark::State& state) { takeInVariants(state, workspace().large()); }
BENCHMARK(TakeInOf10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::passes(7));

void FillAtStart(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(workspace().fillSeconds());
}
BENCHMARK(FillAtStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
