// The take-in's check for records registered before under whatever name
// (QuarnEngine::BundlesRegisteredFrom) on a tracking database that holds
// 1,000,000 registered abstracts (100,000 bundles of 10), a few of which
// begin as the file does and differ further on, so that the check compares
// some bundles whole. The figures that count:
// - CheckOf10: the check of a file of 10 abstracts, in ms (aim: at most 50);
// - CheckOf10000 beside TakeInOf10000 (its registration on the same
//   database): counter "pct_takein", the check's time as a share of the
//   take-in's, in per cent (aim: at most 5).
// bench-links: quarnobjects quarnel_setup

#include "BenchTiming.h"
#include "ConnectionRegistry.h"
#include "ControlDatabase.h"
#include "MessageBox.h"
#include "ModGlobal.h"
#include "QuarnEngine.h"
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
        writeFile(small(), 10);
        writeFile(large(), kLarge);
    }
    ~Workspace()
    {
        connectionRegistry() = ConnectionRegistry{};
        control_.reset();
        fs::remove_all(root_);
    }

    fs::path tracking() const { return root_ / "Tracking.mdb"; }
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
    std::shared_ptr<Connection> control_;
    std::shared_ptr<NAACCRLayout> layout_;
};

Workspace& workspace()
{
    static Workspace w;
    return w;
}

// The engine as a take-in uses it, on the workspace's databases.
std::unique_ptr<QuarnEngine> engineOn(Workspace& w)
{
    auto engine = std::make_unique<QuarnEngine>();
    engine->setTrackDB(open(w.tracking()));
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

double checkOf10000 = 0;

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
    std::vector<double> passes;
    for (auto _ : state) {
        passes.push_back(checkSeconds(*engine, w.large()));
        state.SetIterationTime(passes.back());
    }
    checkOf10000 = bench::median(passes);
}
BENCHMARK(CheckOf10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::passes(10));

// The take-in of the 10,000 on the same database: the bundle examined,
// registered and its abstracts registered, stamped and moved into a fresh
// in-process store; its registrations go again after each pass.
void TakeInOf10000(benchmark::State& state)
{
    Workspace& w = workspace();
    std::vector<double> passes;
    for (auto _ : state) {
        ScriptedMessageBox boxes;
        w.freshInProcess();
        auto engine = engineOn(w);
        auto inProcess = open(w.inProcess());
        for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA cache_size=-65536"})
            inProcess->execute(pragma);
        engine->setInProcessDB(inProcess);
        const auto start = std::chrono::steady_clock::now();
        auto b = engine->CreateBundle(w.large().string());
        b->setReceivedDate("12012026");
        if (b->Status() != 0 || !engine->RegisterBundle("DEM") || !engine->RegisterAbstracts(false)) {
            state.SkipWithError("the take-in failed");
            return;
        }
        passes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.SetIterationTime(passes.back());
        const int32_t id = b->BundleId();
        state.PauseTiming();
        sqlite3* db = nullptr;
        sqlite3_open(w.tracking().c_str(), &db);
        exec(db, "DELETE FROM Abstract_Processing_Event WHERE AbsRefID IN (SELECT AbsRefID FROM Abstract_Registration "
                 "WHERE BundleId = " + std::to_string(id) + "); DELETE FROM Abstract_Registration WHERE BundleId = " +
                 std::to_string(id) + "; DELETE FROM Bundle_Registration WHERE BundleId = " + std::to_string(id));
        sqlite3_close(db);
        state.ResumeTiming();
    }
    if (checkOf10000 > 0)
        state.counters["pct_takein"] = 100.0 * checkOf10000 / bench::median(passes);
}
BENCHMARK(TakeInOf10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::passes(3));

} // namespace

BENCHMARK_MAIN();
