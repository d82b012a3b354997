// bench-links: ketrel32 quarnel_setup PkgConfig::LUA
//
// The edits engine against Lua 5.4 on the same logic and the same records.
// The demo edit set of a new installation runs in the engine (KZ_UpdateRecord
// and KZ_RunBatch per record, as a host does); the same 37 edits, written by
// hand in Lua (DemoEdits.lua), run in the stock interpreter inside this
// process over the same 100,000 records, twice: with every list of codes read
// at each call, as the edit language's inlist reads its text, and with each
// list read once; and a third time as written for speed (DemoEditsFast.lua:
// lists and code tables compiled once, anchored patterns, byte comparisons,
// each date read once). Before timing, all are run once over the records and
// must count the same failures and warnings for every edit. Reported: records
// per second of each, and the engine's time over each Lua's (below 1: the
// engine is faster); the figure that counts is the last, against the Lua
// written for speed.

#include "BenchTiming.h"
#include "Installation.h"
#include "Ketrel32.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const size_t kRecords = static_cast<size_t>(bench::sized(100000));
constexpr int32_t kRecordLength = 6694;
const char* const kLayout = "NAACCR 10 Exchange";
const char* const kEditSet = "Demo";

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "LuaComparisonBench: %s\n", why.c_str());
    std::exit(2);
}

std::string trimmed(const char* text)
{
    std::string s(text);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

struct Counts {
    std::vector<int64_t> failures, warnings;
    bool operator==(const Counts&) const = default;
};

struct Engine {
    int32_t record = -1;
    int32_t set = 0;
    int32_t editCount = 0;

    explicit Engine(const fs::path& metafile)
    {
        char version[8] = {};
        int32_t status = 0;
        if (KZ_Init(metafile.c_str(), version) != 0 || KZ_AllocRecord(kRecordLength, &record) != 0
            || KZ_InitRecordLayout(record, kLayout) != 0 || KZ_LoadEditSet(&set, kEditSet, &status, 1) != 0
            || KZ_GetEditSetSize(set, &editCount) != 0)
            fail("cannot start the engine on the demo metafile");
    }
    ~Engine() { KZ_Exit(); }

    void run(const std::string& r) const
    {
        int32_t messages = 0;
        if (KZ_UpdateRecord(record, r.c_str()) != 0 || KZ_RunBatch(set, 0, &messages) != 0)
            fail("KZ_RunBatch failed");
    }

    Counts counts() const
    {
        Counts c{std::vector<int64_t>(static_cast<size_t>(editCount)), std::vector<int64_t>(static_cast<size_t>(editCount))};
        for (int32_t e = 0; e < editCount; ++e) {
            int32_t fields = 0, failures = 0, warnings = 0, preempted = 0;
            KZ_GetEditCounts(set, e, &fields, &failures, &warnings, &preempted);
            c.failures[static_cast<size_t>(e)] = failures;
            c.warnings[static_cast<size_t>(e)] = warnings;
        }
        return c;
    }

    // S name -> {start, length}, from the engine's own layout.
    std::vector<std::pair<std::string, std::array<int32_t, 2>>> fields() const
    {
        std::vector<std::pair<std::string, std::array<int32_t, 2>>> out;
        int32_t n = 0;
        if (KZ_GetRecordLayoutInit(kLayout, &n) != 0)
            fail("no record layout");
        for (int32_t i = 0; i < n; ++i) {
            int32_t start = 0, localNum = 0, length = 0, handle = 0;
            char sName[256] = {}, lName[256] = {}, type[256] = {}, tName[256] = {};
            KZ_GetRecordLayoutField(&start, &localNum, sName, lName, type, tName, &length, &handle);
            out.push_back({trimmed(sName), {start, length}});
        }
        return out;
    }
};

struct Lua {
    lua_State* L = luaL_newstate();
    int runRef = LUA_NOREF, failuresRef = LUA_NOREF, warningsRef = LUA_NOREF;

    Lua(const Engine& engine, int32_t today, bool listsOnce, const char* scriptName = "DemoEdits.lua")
    {
        luaL_openlibs(L);
        lua_newtable(L);
        for (const auto& [name, place] : engine.fields()) {
            lua_newtable(L);
            lua_pushinteger(L, place[0]);
            lua_rawseti(L, -2, 1);
            lua_pushinteger(L, place[1]);
            lua_rawseti(L, -2, 2);
            lua_setfield(L, -2, name.c_str());
        }
        lua_setglobal(L, "FIELDS");
        lua_pushinteger(L, today);
        lua_setglobal(L, "TODAY");
        lua_pushboolean(L, listsOnce ? 1 : 0);
        lua_setglobal(L, "LISTS_ONCE");
        const std::string script = std::string(QUARNEL_SOURCE_DIR) + "/bench/" + scriptName;
        if (luaL_loadfile(L, script.c_str()) != LUA_OK || lua_pcall(L, 0, 3, 0) != LUA_OK)
            fail(std::string("cannot load ") + scriptName + ": " + lua_tostring(L, -1));
        warningsRef = luaL_ref(L, LUA_REGISTRYINDEX);
        failuresRef = luaL_ref(L, LUA_REGISTRYINDEX);
        runRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~Lua() { lua_close(L); }

    void run(const std::string& r) const
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, runRef);
        lua_pushlstring(L, r.data(), r.size());
        if (lua_pcall(L, 1, 0, 0) != LUA_OK)
            fail(std::string("Lua edit failed: ") + lua_tostring(L, -1));
    }

    std::vector<int64_t> table(int ref, size_t n) const
    {
        std::vector<int64_t> out(n);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        for (size_t i = 0; i < n; ++i) {
            lua_rawgeti(L, -1, static_cast<lua_Integer>(i + 1));
            out[i] = lua_tointeger(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return out;
    }

    Counts counts(size_t n) const { return {table(failuresRef, n), table(warningsRef, n)}; }
};

struct Comparison {
    fs::path dir;
    std::vector<std::string> records;
    Engine* engine = nullptr;
    Lua* lua = nullptr;
    Lua* luaListsOnce = nullptr;
    Lua* luaForSpeed = nullptr;

    Comparison()
    {
        std::string templ = (fs::temp_directory_path() / "lua-comparison-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            fail("no temporary folder");
        dir = templ;
        quarnel::setup::createInstallation(dir / "install");
        std::vector<std::string> mix;
        std::ifstream in(dir / "install/Demo/demo-records-v10.txt", std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            line.resize(static_cast<size_t>(kRecordLength), ' ');
            mix.push_back(line);
        }
        if (mix.empty())
            fail("no demo records");
        for (size_t i = 0; i < kRecords; ++i)
            records.push_back(mix[i % mix.size()]);

        engine = new Engine(dir / "install/Edits/QUARNEL10.EMF");
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const int32_t today = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
        lua = new Lua(*engine, today, false);
        luaListsOnce = new Lua(*engine, today, true);
        luaForSpeed = new Lua(*engine, today, true, "DemoEditsFast.lua");

        // The same failures and warnings for every edit, or no figures at all.
        for (const std::string& r : records) {
            engine->run(r);
            lua->run(r);
            luaListsOnce->run(r);
            luaForSpeed->run(r);
        }
        const Counts e = engine->counts();
        for (const Lua* l : {lua, luaListsOnce, luaForSpeed}) {
            const Counts c = l->counts(static_cast<size_t>(engine->editCount));
            if (e == c)
                continue;
            for (size_t i = 0; i < e.failures.size(); ++i)
                std::fprintf(stderr, "edit %zu: engine %lld failures %lld warnings, Lua %lld failures %lld warnings\n",
                             i, static_cast<long long>(e.failures[i]), static_cast<long long>(e.warnings[i]),
                             static_cast<long long>(c.failures[i]), static_cast<long long>(c.warnings[i]));
            fail("the engine and Lua disagree on the failures of the demo edits");
        }
        std::printf("Engine and Lua agree on every edit's failures and warnings over %zu records.\n", records.size());
    }

    ~Comparison()
    {
        delete luaForSpeed;
        delete luaListsOnce;
        delete lua;
        delete engine;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Comparison& comparison()
{
    static Comparison c;
    return c;
}

// The best pass of each, for the closing lines.
double g_engineSeconds = 0;
double g_luaSeconds = 0;
double g_luaListsOnceSeconds = 0;
double g_luaForSpeedSeconds = 0;

using bench::threadSeconds;

// Times whole passes over the records; records/s is the benchmark's rate.
template <class Runner>
void timePasses(benchmark::State& state, const Runner& runner, double& bestSeconds)
{
    bestSeconds = 1e9;
    for (auto _ : state) {
        const double started = threadSeconds();
        for (const std::string& r : comparison().records)
            runner.run(r);
        bestSeconds = std::min(bestSeconds, threadSeconds() - started);
    }
    state.counters["records/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(kRecords), benchmark::Counter::kIsRate);
}

void BM_Engine(benchmark::State& state) { timePasses(state, *comparison().engine, g_engineSeconds); }

void BM_Lua(benchmark::State& state)
{
    timePasses(state, *comparison().lua, g_luaSeconds);
    if (g_engineSeconds > 0)
        state.counters["engine/Lua"] = g_engineSeconds / g_luaSeconds;
}

void BM_LuaListsReadOnce(benchmark::State& state)
{
    timePasses(state, *comparison().luaListsOnce, g_luaListsOnceSeconds);
    if (g_engineSeconds > 0)
        state.counters["engine/Lua"] = g_engineSeconds / g_luaListsOnceSeconds;
}

void BM_LuaForSpeed(benchmark::State& state)
{
    timePasses(state, *comparison().luaForSpeed, g_luaForSpeedSeconds);
    if (g_engineSeconds > 0)
        state.counters["engine/Lua"] = g_engineSeconds / g_luaForSpeedSeconds;
}

BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond)->Iterations(bench::passes(3));
BENCHMARK(BM_Lua)->Unit(benchmark::kMillisecond)->Iterations(bench::passes(3));
BENCHMARK(BM_LuaListsReadOnce)->Unit(benchmark::kMillisecond)->Iterations(bench::passes(3));
BENCHMARK(BM_LuaForSpeed)->Unit(benchmark::kMillisecond)->Iterations(bench::passes(3));

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    comparison();
    benchmark::RunSpecifiedBenchmarks();
    const auto rate = [](double seconds) { return static_cast<double>(kRecords) / seconds; };
    if (g_engineSeconds > 0 && g_luaSeconds > 0)
        std::printf("Best pass over %zu records (processor time): engine %.0f records/s, Lua %.0f records/s; "
                    "engine time / Lua time = %.2f\n",
                    kRecords, rate(g_engineSeconds), rate(g_luaSeconds), g_engineSeconds / g_luaSeconds);
    if (g_engineSeconds > 0 && g_luaListsOnceSeconds > 0)
        std::printf("With each Lua list read once: Lua %.0f records/s; engine time / Lua time = %.2f\n",
                    rate(g_luaListsOnceSeconds), g_engineSeconds / g_luaListsOnceSeconds);
    if (g_engineSeconds > 0 && g_luaForSpeedSeconds > 0)
        std::printf("Lua written for speed: Lua %.0f records/s; engine time / Lua time = %.2f\n",
                    rate(g_luaForSpeedSeconds), g_engineSeconds / g_luaForSpeedSeconds);
    benchmark::Shutdown();
    return 0;
}
