// bench-links: quarnel_lookups quarnel_setup quarnel_editor
//
// The editor's look-up loads over the version 10 control table:
// - BM_LoadPromptingTables: the prompting cache over a code-values database
//   whose table-prompted code tables hold 100,000 code rows between them.
// - BM_PreloadLookupForms: the start-up preloading of the look-up windows
//   over the demo code-values database (windows that only keep their rows).
// - BM_StartupOnDemoInstallation: the program's start-up on a demo
//   installation (offscreen, no splash): to_login_ms is the time to the login
//   window, preload_ms the preloading of the real look-up windows after it.

#include "AppSession.h"
#include "BenchTiming.h"
#include "ControlDatabase.h"
#include "EditorServices.h"
#include "Installation.h"
#include "Startup.h"
#include "Connection.h"
#include "FieldDescription.h"
#include "LookupWindows.h"
#include "PromptCache.h"
#include "SqlStatement.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using namespace quarnel;
using namespace quarnel::editor;

const int kCodeRows = static_cast<int>(bench::sized(100000, 1000));

// Reads the file whole, in binary mode so line endings stay as stored. A file that cannot be
// opened gives an empty string, not an exception.
std::string readSetup(const char* name)
{
    std::ifstream in(std::filesystem::path(QUARNEL_SOURCE_DIR) / "setup" / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::shared_ptr<Connection> openDb(const std::filesystem::path& file)
{
    auto c = Connection::create();
    c->open(connectionStringFor(file), "", "");
    return c;
}

// Fixture shared by the three benchmarks: one control database and two code-values databases built
// from the same SQL, of which only Big.mdb is then filled with bulk rows.
struct Databases {
    std::filesystem::path dir;
    std::shared_ptr<Connection> control, demoCodes, bigCodes;

    Databases()
    {
        // The process id keeps runs going on at the same time out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("quarnel-lookups-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        setup::createControlDatabase(dir / "Control.mdb", setup::FieldDescription::version10());
        const std::string codes = readSetup("codevalues-schema.sql") + readSetup("codevalues-seed.sql");
        setup::createDatabase(dir / "Demo.mdb", codes);
        setup::createDatabase(dir / "Big.mdb", codes);
        control = openDb(dir / "Control.mdb");
        demoCodes = openDb(dir / "Demo.mdb");
        bigCodes = openDb(dir / "Big.mdb");

        // Spread 100,000 rows over the distinct tables of the table-prompted fields.
        std::vector<std::string> tables;
        SqlStatement st(*control, "SELECT DISTINCT PromptingValue FROM NAACCR10Control WHERE Prompting = 'T' "
                                  "AND PromptingValue IS NOT NULL");
        while (st.step())
            tables.push_back(st.column(0).toText());
        // One transaction around all the inserts spares a commit for each statement.
        Transaction t(*bigCodes);
        bigCodes->execute("CREATE TEMP TABLE n (i INTEGER)");
        // The numbers are generated once and reused for each table. The division is integral and
        // drops the remainder: 100,000 rows over 30 tables would give 3,333 each. The control
        // table must name at least one table, as their count is the divisor.
        bigCodes->execute("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < ?) "
                          "INSERT INTO n SELECT i FROM r",
                          {static_cast<int32_t>(kCodeRows / tables.size())});
        for (const auto& table : tables) {
            const auto own = bigCodes->tableName(table);
            // The seeded rows go first, so that each table ends up with exactly the rows of n.
            bigCodes->execute("DELETE FROM " + quoteIdentifier(*own));
            // Labels run against the values: i = 1 gives value 000001 with label "Code label
            // 099999", so ordering by one is the reverse of ordering by the other.
            bigCodes->execute("INSERT INTO " + quoteIdentifier(*own) +
                              " (value, label) SELECT printf('%06d', i), printf('Code label %06d', 100000 - i) FROM n");
        }
        t.commit();
    }
    ~Databases()
    {
        // The connections are let go before their files are deleted. The error_code overload keeps
        // a failed removal from throwing out of the destructor.
        control.reset();
        demoCodes.reset();
        bigCodes.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Databases& databases()
{
    // Built on the first call and destroyed at program exit. The benchmarks call this ahead of
    // their loops, so the set-up is not timed.
    static Databases d;
    return d;
}

void BM_LoadPromptingTables(benchmark::State& state)
{
    auto& d = databases();
    // The cache outlives the iterations, so from the second one on the load runs on a cache that
    // has been loaded before.
    PromptCache cache;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.LoadPromptingTables(*d.control, "NAACCR10Control", *d.bigCodes));
    state.counters["entries"] = cache.pickLast() + 1;
}
BENCHMARK(BM_LoadPromptingTables)->Unit(benchmark::kMillisecond);

// A view without a window: it copies the rows and the caption it is given and always reports
// itself as not shown.
struct KeepRows : LookupView {
    std::vector<LookupRow> rows;
    std::string title;
    void setCaption(const std::string& c) override { title = c; }
    std::string caption() const override { return title; }
    void clearSearch() override {}
    void setRows(const std::vector<LookupRow>& r, bool) override { rows = r; }
    void showWithFocus() override {}
    void hideWindow() override {}
    bool isShown() const override { return false; }
};

void BM_PreloadLookupForms(benchmark::State& state)
{
    auto& d = databases();
    // The field list is read ahead of the loop, so its query stays out of the timing.
    std::vector<std::pair<int32_t, std::string>> fields;
    SqlStatement st(*d.control, "SELECT NAACCR_Item_No, PromptingValue FROM NAACCR10Control ORDER BY ColumnStart");
    while (st.step())
        fields.emplace_back(st.column(0).toInt32(), st.column(1).concatText());
    for (auto _ : state) {
        // New windows for each iteration, so no preloading finds rows kept by the one before.
        // Building and destroying them is part of the measured time.
        LookupWindows windows(*d.demoCodes, *d.control, [](LookupWindowId) { return std::make_shared<KeepRows>(); });
        windows.PreloadLookupForms(fields);
        benchmark::DoNotOptimize(windows.registry().size());
    }
}
BENCHMARK(BM_PreloadLookupForms)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The program's services with the preloading timed.
struct TimedServices : EditorServices {
    // Set, not added to, by each preloading; it stays 0 if none runs.
    double preloadMs = 0;
    void PreloadLookupForms(shell::AppSession& s) override
    {
        const auto t = Clock::now();
        EditorServices::PreloadLookupForms(s);
        preloadMs = msSince(t);
    }
};

void BM_StartupOnDemoInstallation(benchmark::State& state)
{
    // Lies inside the fixture's folder and is removed with it. The check below lets a repeated run
    // of this benchmark reuse the installation.
    const auto dir = databases().dir / "install";
    if (!std::filesystem::exists(dir))
        setup::createInstallation(dir);
    double toLogin = 0, preload = 0;
    for (auto _ : state) {
        shell::AppSession session;
        session.gIniFile = (dir / setup::kIniFile).string();
        TimedServices services;
        session.services = &services;
        const auto start = Clock::now();
        shell::QuarnelProgram::Options options;
        options.splashMs = 0;
        options.lockFolder = QString::fromStdString(databases().dir.string());
        // Stands in for the login window: being called marks the end of the to_login_ms span, and
        // logging in at once as DEM lets the start-up go on without a user.
        options.showLogin = [&](shell::AppSession&, const std::function<void(const std::string&)>& loggedIn) {
            toLogin += msSince(start);
            loggedIn("DEM");
            return true;
        };
        shell::QuarnelProgram program(session, options);
        // Here -1 is the result of a good start; any other value marks the benchmark as failed.
        if (program.Main() != -1)
            state.SkipWithError("the program did not start");
        preload += services.preloadMs;
        session.closeConnections();
    }
    // kAvgIterations divides the sums by the iteration count: 1,000 ms over 5 iterations shows as
    // 200.
    state.counters["to_login_ms"] = benchmark::Counter(toLogin, benchmark::Counter::kAvgIterations);
    state.counters["preload_ms"] = benchmark::Counter(preload, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartupOnDemoInstallation)->Unit(benchmark::kMillisecond)->Iterations(bench::passes(5));

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. The final 0
    // keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
