// bench-links: $<LINK_LIBRARY:WHOLE_ARCHIVE,ketrel32_core> quarnel_setup quarnel_editc_metafile PkgConfig::LUA
//
// The edits engine against Lua 5.4 on the same logic and the same records,
// over three edit sets.
//
// The demo edit set of a new installation runs in the engine (KZ_UpdateRecord
// and KZ_RunBatch per record, as a host does); the same 37 edits, written by
// hand in Lua (DemoEdits.lua), run in the stock interpreter inside this
// process over the same 100,000 records, twice: with every list of codes read
// at each call, as the edit language's inlist reads its text, and with each
// list read once; and a third time as written for speed (DemoEditsFast.lua:
// lists and code tables compiled once, anchored patterns, byte comparisons,
// each date read once).
//
// The field checks (field-checks.txt) are a set written apart from the demo
// edits and unlike them: loops over the characters of fields, a check digit,
// text built-ins building keys, table look-ups and a walk over a table, a
// function of the edit, dates and nested conditions. They run over 100,000
// records drawn from 4,096 made from the clean demo abstract with the fields
// they check varied (names, numbers, dates, codes, good and bad), against the
// same set in Lua written for speed (FieldChecksFast.lua).
//
// The registry checks (registry-checks.txt) take the shapes registries' own
// edits take, written without regard to how the engine runs them: dates in
// order and intervals in days, codes looked up by a table's column, keys
// built with strcpy, strcat and substr and looked up, code ranges through
// val(substr(...)), for loops over a trimmed name one substr at a time, and
// nested conditions. Their 4,096 records vary those fields likewise; their
// Lua written for speed is RegistryChecksFast.lua.
//
// Before timing, each Lua is run once over the records with the engine and
// must count the same failures and warnings for every edit. Reported:
// records per second of each, and the engine's time over each Lua's (below
// 1: the engine is faster); the figures that count are those against the Lua
// written for speed. At the end each set runs five rounds of one engine pass
// and one pass of its fast Lua, interleaved, and the median of the rounds'
// ratios is printed, with the tokens each engine pass still read one by one
// (KZi_FallbackCounts: none while every construct the edits use runs
// compiled).
//
// For profiling, `--profile=demo`, `--profile=fields` or `--profile=registry`
// (with `--records=N`, default 20,000) sets up that set alone and runs the
// engine once over the records (in profilePass, for callgrind's
// --toggle-collect), nothing else; `--rounds=N` runs it N times (for a
// sampling profiler); with `--lua` the set's Lua written for speed runs
// instead (in profileLuaPass).

#include "BenchTiming.h"
#include "DescriptionReader.h"
#include "Interpreter.h"
#include "Installation.h"
#include "Ketrel32.h"
#include "MetafileCompiler.h"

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
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

size_t kRecords = static_cast<size_t>(bench::sized(100000));
constexpr int32_t kRecordLength = 6694;
const char* const kLayout = "NAACCR 10 Exchange";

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

int32_t today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

struct Counts {
    std::vector<int64_t> failures, warnings;
    bool operator==(const Counts&) const = default;
};

using FieldPlaces = std::map<std::string, std::array<int32_t, 2>>;  // S name -> {start, length}

// The engine is one per process: the edit set whose comparison runs holds it.
struct Engine {
    fs::path metafile;
    std::string editSet;
    int32_t record = -1;
    int32_t set = 0;
    int32_t editCount = 0;
    bool started = false;

    Engine(fs::path file, std::string setName) : metafile(std::move(file)), editSet(std::move(setName)) {}
    ~Engine() { stop(); }

    void start()
    {
        if (started)
            return;
        char version[8] = {};
        int32_t status = 0;
        if (KZ_Init(metafile.c_str(), version) != 0 || KZ_AllocRecord(kRecordLength, &record) != 0
            || KZ_InitRecordLayout(record, kLayout) != 0 || KZ_LoadEditSet(&set, editSet.c_str(), &status, 1) != 0
            || KZ_GetEditSetSize(set, &editCount) != 0)
            fail("cannot start the engine on " + metafile.string());
        started = true;
    }
    void stop()
    {
        if (started)
            KZ_Exit();
        started = false;
    }

    void run(const std::string& r) const
    {
        int32_t messages = 0;
        if (KZ_UpdateRecord(record, r.c_str()) != 0 || KZ_RunBatch(set, 0, &messages) != 0) {
            char error[512] = "";
            KZ_GetMessageText(nullptr, -1, error, sizeof error);
            fail(std::string("KZ_RunBatch failed: ") + error);
        }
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

    FieldPlaces fields() const
    {
        FieldPlaces out;
        int32_t n = 0;
        if (KZ_GetRecordLayoutInit(kLayout, &n) != 0)
            fail("no record layout");
        for (int32_t i = 0; i < n; ++i) {
            int32_t start = 0, localNum = 0, length = 0, handle = 0;
            char sName[256] = {}, lName[256] = {}, type[256] = {}, tName[256] = {};
            KZ_GetRecordLayoutField(&start, &localNum, sName, lName, type, tName, &length, &handle);
            out[trimmed(sName)] = {start, length};
        }
        return out;
    }
};

struct Lua {
    lua_State* L = luaL_newstate();
    int runRef = LUA_NOREF, failuresRef = LUA_NOREF, warningsRef = LUA_NOREF;

    Lua(const FieldPlaces& fields, bool listsOnce, const char* scriptName)
    {
        luaL_openlibs(L);
        lua_newtable(L);
        for (const auto& [name, place] : fields) {
            lua_newtable(L);
            lua_pushinteger(L, place[0]);
            lua_rawseti(L, -2, 1);
            lua_pushinteger(L, place[1]);
            lua_rawseti(L, -2, 2);
            lua_setfield(L, -2, name.c_str());
        }
        lua_setglobal(L, "FIELDS");
        lua_pushinteger(L, today());
        lua_setglobal(L, "TODAY");
        lua_pushboolean(L, listsOnce ? 1 : 0);
        lua_setglobal(L, "LISTS_ONCE");
        // The scripts share helpers of their own (EngineDates.lua), found beside them.
        lua_getglobal(L, "package");
        lua_pushstring(L, (std::string(QUARNEL_SOURCE_DIR) + "/bench/?.lua").c_str());
        lua_setfield(L, -2, "path");
        lua_pop(L, 1);
        const std::string script = std::string(QUARNEL_SOURCE_DIR) + "/bench/" + scriptName;
        if (luaL_loadfile(L, script.c_str()) != LUA_OK || lua_pcall(L, 0, 3, 0) != LUA_OK)
            fail(std::string("cannot load ") + scriptName + ": " + lua_tostring(L, -1));
        warningsRef = luaL_ref(L, LUA_REGISTRYINDEX);
        failuresRef = luaL_ref(L, LUA_REGISTRYINDEX);
        runRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~Lua() { lua_close(L); }
    Lua(const Lua&) = delete;
    Lua& operator=(const Lua&) = delete;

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

// ---- the field checks' records --------------------------------------------

// A small generator of its own, so that every build draws the same records.
class Draw {
public:
    explicit Draw(uint64_t seed) : state_(seed) {}
    uint32_t next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state_ >> 33);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T, size_t N>
    const T& pick(const T (&items)[N]) { return items[static_cast<size_t>(below(static_cast<int>(N)))]; }
    std::string digits(int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('0' + below(10));
        return s;
    }

private:
    uint64_t state_;
};

std::string twoDigits(int n)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n % 100);
    return text;
}

// A date as the record stores it (MMDDCCYY).
std::string storedDate(int year, int month, int day)
{
    char text[40];  // room for any three ints
    std::snprintf(text, sizeof text, "%02d%02d%04d", month, day, year);
    return text;
}

// The check digit that makes `digits` pass the Medical Record Number edit.
char checkDigit(const std::string& digits)
{
    int sum = 0;
    bool odd = true;
    for (size_t k = digits.size(); k-- > 0;) {
        int d = digits[k] - '0';
        if (odd) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
        odd = !odd;
    }
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The surgery codes RXSURG.DBF of the field checks allows: site group (the
// two digits after the C of the site) and range.
struct SurgeryRange {
    const char* group;
    int low, high;
};
const SurgeryRange kSurgeryRanges[] = {{"00", 10, 27}, {"16", 10, 80}, {"18", 10, 80}, {"34", 12, 80}, {"44", 10, 47},
                                       {"50", 19, 76}, {"53", 10, 61}, {"61", 19, 70}, {"77", 10, 27}};

// `count` records made from `clean` (the clean demo abstract) with the
// fields the field checks read drawn anew: mostly good values, and now and
// then one of the faults or special codes registries meet, so that each edit
// fails a few records in a hundred, as edits do on a registry's intake.
std::vector<std::string> fieldCheckRecords(const std::string& clean, const FieldPlaces& fields, size_t count)
{
    static const char* const lastNames[] = {"LINDQVIST", "O'BRIEN", "SMITH-JONES", "VAN DER BERG", "NGUYEN",
                                            "GARCIA LOPEZ", "MCALLISTER", "DE LA CRUZ", "KOWALSKI", "ABERNATHY-SMYTHE",
                                            "LEE", "D'ANGELO", "MUELLER", "WASHINGTON", "OKAFOR", "JOHANSSON"};
    static const char* const badLastNames[] = {"Smith", "O''BRIEN", "ANN-", "J0HNSON", "  LEE", "DE  LA CRUZ", ""};
    static const char* const firstNames[] = {"MARTA", "ANNE-MARIE", "JOHN", "D'ANDRE", "ELIZABETH", "LI", "JOSE",
                                             "KAREN", "WILLIAM", "O'NEIL", "CHRISTOPHER", "MEI"};
    static const char* const badFirstNames[] = {"Mary", "JO ANN", "", "3RD"};
    static const char* const middleNames[] = {"", "", "", "J", "J.", "LOUISE", "MARIE", "R", "", "ANN"};
    static const char* const badMiddleNames[] = {"j.", "A B", "J.R"};
    static const char* const cities[] = {"FERNDALE", "SAN FRANCISCO", "PORTLAND", "NEW YORK", "ST. PAUL", "ANCHORAGE",
                                         "DENVER", "COEUR D'ALENE", "SPRINGFIELD", "SALT LAKE CITY", "EUREKA"};
    static const char* const badCities[] = {"Springfield", "TROY 2", "SALT  LAKE CITY", ""};
    static const char* const states[][2] = {{"CA", "9"}, {"OR", "9"}, {"WA", "9"}, {"NY", "1"}, {"NY", "0"},
                                            {"TX", "7"}, {"FL", "3"}, {"IL", "6"}, {"MA", "0"}, {"AK", "9"},
                                            {"CO", "8"}, {"PA", "1"}, {"OH", "4"}, {"MI", "4"}, {"GA", "3"}};
    // Sites with the histologies usual for them: carcinomas, lymphomas and
    // leukemias, melanomas.
    static const char* const carcinomaSites[] = {"C504", "C509", "C500", "C340", "C341", "C349", "C180", "C189",
                                                 "C619", "C539", "C209", "C000", "C019", "C069", "C710", "C739",
                                                 "C809", "C160", "C250", "C445", "C649"};
    static const char* const carcinomas[] = {"8500", "8520", "8140", "8070", "8010", "8000", "8500", "8140", "8800",
                                             "9380"};
    static const char* const lymphSites[] = {"C770", "C779", "C421"};
    static const char* const lymphomas[] = {"9590", "9650", "9680", "9732", "9800", "9861"};
    static const char* const melanomaSites[] = {"C440", "C445", "C449", "C690", "C699", "C209", "C000", "C530"};
    static const char* const melanomas[] = {"8720", "8743", "8771"};
    static const char* const anyHistology[] = {"8500", "8140", "9590", "9680", "9800", "8720", "8771", "8888"};
    static const char* const badSites[] = {"C999", "C50 ", "    "};
    static const char* const sizes[] = {"015", "025", "040", "120", "008", "033", "050", "990", "998", "999"};
    static const char* const badSizes[] = {"995", "1A0", "   "};

    Draw draw(20261214);
    std::vector<std::string> records;
    records.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string r = clean;
        const auto set = [&](const char* name, const std::string& value) {
            const auto f = fields.find(name);
            if (f == fields.end())
                fail(std::string("no field ") + name);
            std::string cell = value.substr(0, static_cast<size_t>(f->second[1]));
            cell.resize(static_cast<size_t>(f->second[1]), ' ');
            r.replace(static_cast<size_t>(f->second[0] - 1), cell.size(), cell);
        };

        set("LastName", draw.chance(6) ? draw.pick(badLastNames) : draw.pick(lastNames));
        set("FirstName", draw.chance(5) ? draw.pick(badFirstNames) : draw.pick(firstNames));
        set("MiddleName", draw.chance(4) ? draw.pick(badMiddleNames) : draw.pick(middleNames));

        std::string ssn = std::to_string(1 + draw.below(8)) + draw.digits(8);
        if (ssn.substr(3, 2) == "00" || ssn.substr(5) == "0000" || ssn.substr(0, 3) == "666")
            ssn[4] = '7', ssn[8] = '3', ssn[0] = '5';
        switch (draw.below(100)) {
        case 0: case 1: case 2: ssn = ""; break;
        case 3: ssn = "999999999"; break;
        case 4: ssn.replace(0, 3, "000"); break;
        case 5: ssn.replace(0, 3, "666"); break;
        case 6: ssn[0] = '9'; break;
        case 7: ssn.replace(3, 2, "00"); break;
        case 8: ssn.replace(5, 4, "0000"); break;
        case 9: ssn.resize(8); break;
        default: break;
        }
        set("SocSec", ssn);

        std::string mrn = draw.digits(5 + draw.below(6));
        mrn += checkDigit(mrn);
        switch (draw.below(40)) {
        case 0: case 1: mrn = ""; break;
        case 2: mrn.back() = static_cast<char>('0' + (mrn.back() - '0' + 1) % 10); break;
        case 3: mrn[1] = 'X'; break;
        case 4: mrn = " " + mrn; break;
        default: break;
        }
        set("MedRecNum", mrn);

        std::string phone = std::to_string(2 + draw.below(8)) + draw.digits(2) + std::to_string(2 + draw.below(8)) +
                            draw.digits(6);
        if (phone.substr(0, 3) == "555")
            phone[1] = '4';
        switch (draw.below(50)) {
        case 0: case 1: case 2: phone = ""; break;
        case 3: phone = "9999999999"; break;
        case 4: phone[0] = '1'; break;
        case 5: phone.replace(0, 3, "555"); break;
        case 6: phone[3] = '0'; break;
        case 7: phone.resize(7); break;
        default: break;
        }
        set("Telephone", phone);

        const auto& state = draw.pick(states);
        std::string postal = std::string(state[1]) + draw.digits(4);
        switch (draw.below(80)) {
        case 0: case 1: case 2: case 3: case 4: case 5: postal += draw.digits(4); break;
        case 6: postal = std::to_string(draw.below(10)) + draw.digits(4); break;
        case 7: postal.resize(4); break;
        case 8: postal = ""; break;
        case 9: postal += "12"; break;
        default: break;
        }
        set("DxState", draw.chance(98) ? state[0] : "QQ");
        set("AddrDxPostal", postal);

        // Birth, diagnosis, the treatments and the last contact in order (by
        // months, each strictly after the one before), with the age they give.
        const int birthYear = 1915 + draw.below(90);
        const int birthMonth = 1 + draw.below(12), birthDay = 1 + draw.below(28);
        const int dxMonths = (birthYear + 1 + draw.below(85)) * 12 + draw.below(12);
        const int dxYear = dxMonths / 12, dxMonth = dxMonths % 12 + 1, dxDay = 1 + draw.below(28);
        const int lastMonths = dxMonths + 4 + draw.below(60);
        int age = dxYear - birthYear - (dxMonth * 100 + dxDay < birthMonth * 100 + birthDay ? 1 : 0);
        std::string birth = storedDate(birthYear, birthMonth, birthDay);
        std::string dx = storedDate(dxYear, dxMonth, dxDay);
        switch (draw.below(60)) {
        case 0: birth = storedDate(birthYear, 13, birthDay); break;
        case 1: dx = storedDate(dxYear, dxMonth, 32); break;
        case 2: birth = storedDate(birthYear, 99, 99); break;
        case 3: dx = ""; break;
        case 4: age += 3; break;
        case 5: std::swap(birth, dx); break;
        default: break;
        }
        set("BirthDate", birth);
        set("DxDate", dx);
        set("AgeDx", draw.chance(98) ? std::string(1, static_cast<char>('0' + age / 100)) + twoDigits(age) : "9A9");
        const auto monthDate = [&](int months) { return storedDate(months / 12, months % 12 + 1, 1 + draw.below(28)); };
        set("DateLastContact", draw.chance(96) ? monthDate(lastMonths) : "");
        for (const char* rx : {"RxDateSurgery", "RxDateRadiation", "RxDateChemo"}) {
            std::string date;
            switch (draw.below(120)) {
            case 0: date = monthDate(dxMonths - 3); break;
            case 1: date = storedDate(dxYear, 2, 30); break;
            case 2: date = storedDate(dxYear, 99, 99); break;
            default:
                date = draw.chance(45) ? "" : monthDate(dxMonths + 1 + draw.below(lastMonths - dxMonths - 1));
            }
            set(rx, date);
        }

        std::string site, histology;
        switch (draw.below(10)) {
        case 0: site = draw.pick(lymphSites), histology = draw.pick(lymphomas); break;
        case 1: site = draw.pick(melanomaSites), histology = draw.pick(melanomas); break;
        default: site = draw.pick(carcinomaSites), histology = draw.pick(carcinomas); break;
        }
        if (draw.chance(4))
            histology = draw.pick(anyHistology);
        if (draw.chance(2))
            site = draw.pick(badSites);
        set("PSite", site);
        set("HistTypeICDO3", histology);
        set("EODTumorSize", draw.chance(3) ? draw.pick(badSizes) : draw.pick(sizes));
        const int exam = draw.chance(20) ? (draw.chance(50) ? 0 : 95 + draw.below(5)) : 1 + draw.below(40);
        int pos = exam == 0 ? 98 : draw.below(std::min(exam, 90) + 1);
        if (draw.chance(4))
            pos = draw.chance(50) ? exam + 2 : 93;
        set("EODNodExam", twoDigits(exam));
        set("EODNodPos", draw.chance(99) ? twoDigits(pos) : "1 ");
        set("AddrDxCity", draw.chance(5) ? draw.pick(badCities) : draw.pick(cities));

        // A surgery code the site's group allows, or none, or now and then a wrong one.
        std::string surgery = draw.chance(50) ? "00" : (draw.chance(10) ? "99" : "");
        if (surgery.empty()) {
            for (const SurgeryRange& range : kSurgeryRanges)
                if (site.size() == 4 && site.compare(1, 2, range.group) == 0)
                    surgery = twoDigits(range.low + draw.below(range.high - range.low + 1));
            if (surgery.empty())
                surgery = "00";
            if (draw.chance(5))
                surgery = draw.chance(50) ? "90" : "A1";
        }
        set("RxSummSurgPrim", surgery);
        records.push_back(std::move(r));
    }
    return records;
}

// ---- the registry checks' records -----------------------------------------

// Days since 1 January 1970 of a date, and the date of such a day.
int daysOf(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yoe = year - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::string storedDay(int days)
{
    const int z = days + 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int day = doy - (153 * mp + 2) / 5 + 1;
    const int month = mp < 10 ? mp + 3 : mp - 9;
    return storedDate(yoe + era * 400 + (month <= 2 ? 1 : 0), month, day);
}

// The counties (state and county) and facilities (state and the first six
// digits) of the registry checks' tables.
const char* const kCounties[] = {"AK020", "AK090", "CA001", "CA023", "CA037", "CA075", "CA085", "CO031",
                                 "FL086", "GA121", "IL031", "MA025", "MI163", "NY005", "NY047", "NY061",
                                 "OH035", "OR051", "PA101", "TX201", "TX453", "WA033", "WA053"};
const char* const kFacilities[] = {"AK100021", "CA100234", "CA100711", "CA200456", "CA300012", "CO100877",
                                   "FL200310", "GA100045", "IL100990", "MA100120", "MI100066", "NY100500",
                                   "NY200501", "NY300777", "OH100404", "OR100042", "PA100808", "TX100123",
                                   "TX200321", "WA100333", "WA200030"};

// `count` records made from `clean` with the fields the registry checks read
// drawn anew, mostly good and now and then wrong or unusual, so that each
// edit fails or warns on a few records in a hundred.
std::vector<std::string> registryCheckRecords(const std::string& clean, const FieldPlaces& fields, size_t count)
{
    static const char* const lastNames[] = {"LINDQVIST", "O'BRIEN", "SMITH-JONES", "VAN DER BERG", "NGUYEN",
                                            "GARCIA LOPEZ", "MCALLISTER", "DE LA CRUZ", "KOWALSKI",
                                            "ABERNATHY-SMYTHE", "LEE", "D'ANGELO", "MUELLER", "WASHINGTON",
                                            "OKAFOR", "JOHANSSON", "FITZGERALD", "BROWN", "YAMAMOTO", "PETROV"};
    static const char* const oddLastNames[] = {"Smith", "J0HNSON", "X", "VAN DE LA CRUZ-O'NEIL", "", "  LEE",
                                               "NG"};
    static const char* const maidenNames[] = {"HARRIS", "ANDERSSON", "MARTINEZ", "CHEN", "O'DONNELL",
                                              "WOJCIK", "NKEMELU", "BAKER"};
    static const char* const oddMaidenNames[] = {"BRZ", "NGHT", "Kelly"};
    static const char* const pairedSites[] = {"C500", "C504", "C508", "C509", "C340", "C341", "C343", "C349",
                                              "C690", "C699", "C569", "C649", "C739", "C300"};
    static const char* const otherSites[] = {"C180", "C189", "C619", "C530", "C539", "C160", "C250", "C342",
                                             "C209", "C440", "C445", "C710", "C619", "C180"};
    static const char* const lymphSites[] = {"C770", "C779", "C421"};
    static const char* const carcinomas[] = {"8500", "8140", "8070", "8010", "8520", "8000"};
    static const char* const lymphomas[] = {"9590", "9650", "9680", "9699", "9732"};
    static const char* const leukemias[] = {"9800", "9861", "9875"};
    static const char* const melanomas[] = {"8720", "8743", "8771"};
    static const char* const races[] = {"02", "03", "04", "05", "06", "10", "15", "20", "27", "96", "98"};

    Draw draw(20270117);
    std::vector<std::string> records;
    records.reserve(count);
    const auto digit = [](int n) { return std::string(1, static_cast<char>('0' + n)); };
    for (size_t i = 0; i < count; ++i) {
        std::string r = clean;
        const auto set = [&](const char* name, const std::string& value) {
            const auto f = fields.find(name);
            if (f == fields.end())
                fail(std::string("no field ") + name);
            std::string cell = value.substr(0, static_cast<size_t>(f->second[1]));
            cell.resize(static_cast<size_t>(f->second[1]), ' ');
            r.replace(static_cast<size_t>(f->second[0] - 1), cell.size(), cell);
        };

        // Diagnosis, birth before it, first and last contact and the
        // treatments after it, by days.
        const int dx = daysOf(1995 + draw.below(27), 1 + draw.below(12), 1 + draw.below(28));
        int birth = dx - 365 * (1 + draw.below(90)) - draw.below(365);
        int first = draw.chance(20) ? -1 : dx + draw.below(60);
        int last = dx + 30 + draw.below(1200);
        std::string dxText = storedDay(dx);
        switch (draw.below(100)) {
        case 0: case 1: birth = dx + 10 + draw.below(300); break;
        case 2: dxText = storedDate(2001, 13, 5); break;
        case 3: case 4: case 5: first = dx - 91 - draw.below(200); break;
        case 6: first = dx - draw.below(80); break;
        case 7: case 8: last = dx - 1 - draw.below(60); break;
        case 9: first = dx + 50, last = dx + 10; break;
        default: break;
        }
        set("BirthDate", draw.chance(99) ? storedDay(birth) : storedDate(1950, 99, 99));
        set("DxDate", dxText);
        set("DateFirstContact", first < 0 ? "" : (draw.chance(99) ? storedDay(first) : storedDate(2005, 2, 30)));
        set("DateLastContact", draw.chance(97) ? storedDay(last) : "");
        for (const char* rx : {"RxDateSurgery", "RxDateRadiation", "RxDateChemo", "RxDateHormone"}) {
            std::string date;
            switch (draw.below(100)) {
            case 0: case 1: date = storedDay(dx + 400 + draw.below(500)); break;
            case 2: date = storedDay(dx - 1 - draw.below(20)); break;
            case 3: date = storedDate(2003, 99, 99); break;
            default: date = draw.chance(45) ? "" : storedDay(dx + draw.below(250)); break;
            }
            set(rx, date);
        }

        // State and county, and a facility of the state.
        const std::string county = draw.pick(kCounties);
        std::string state = county.substr(0, 2), countyCode = county.substr(2);
        switch (draw.below(100)) {
        case 0: case 1: case 2: countyCode = "999"; break;
        case 3: case 4: countyCode = ""; break;
        case 5: countyCode = "0A1"; break;
        case 6: case 7: countyCode = std::string(draw.pick(kCounties)).substr(2); break;
        case 8: state = ""; break;
        default: break;
        }
        set("DxState", state);
        set("DxCounty", countyCode);
        std::vector<std::string> ofState;
        for (const char* f : kFacilities)
            if (state.size() == 2 && std::string(f).compare(0, 2, state) == 0)
                ofState.push_back(f);
        std::string facility = ofState.empty() || draw.chance(3) ? std::string(draw.pick(kFacilities)) : ofState[static_cast<size_t>(draw.below(static_cast<int>(ofState.size())))];
        char unit[8];
        std::snprintf(unit, sizeof unit, "%04d", 1 + draw.below(4999));
        std::string repHosp = facility.substr(2) + unit;
        switch (draw.below(100)) {
        case 0: repHosp = ""; break;
        case 1: repHosp[3] = 'X'; break;
        case 2: repHosp.replace(6, 4, "0000"); break;
        case 3: repHosp.replace(6, 4, "7000"); break;
        default: break;
        }
        set("RepHosp", repHosp);

        // Site, histology, behavior, grade, confirmation and laterality.
        std::string site, histology, grade;
        int behavior = 3;
        switch (draw.below(20)) {
        case 0: case 1:
            site = draw.pick(lymphSites), histology = draw.pick(lymphomas), grade = digit(5 + draw.below(4));
            break;
        case 2:
            site = "C421", histology = draw.pick(leukemias), grade = draw.chance(70) ? "9" : digit(5 + draw.below(4));
            break;
        case 3:
            site = draw.chance(50) ? "C445" : "C699", histology = draw.pick(melanomas), grade = "9";
            break;
        default:
            site = draw.chance(55) ? draw.pick(pairedSites) : draw.pick(otherSites);
            histology = draw.pick(carcinomas), grade = draw.chance(20) ? "9" : digit(1 + draw.below(4));
            if (draw.chance(6))
                behavior = 2;
            break;
        }
        if (draw.chance(3))
            site = draw.pick(pairedSites), histology = draw.chance(50) ? draw.pick(lymphomas) : draw.pick(melanomas);
        if (draw.chance(2))
            grade = draw.chance(50) ? "7" : " ";
        if (draw.chance(1))
            behavior = 6;
        if (draw.chance(1))
            site = "C50 ";
        set("PSite", site);
        set("HistTypeICDO3", draw.chance(99) ? histology : "85A0");
        set("BehaviorICDO3", digit(behavior));
        set("Grade", grade);
        set("DxConfirmation", draw.chance(85) ? "1" : digit(2 + draw.below(8)));
        const bool paired = std::find(std::begin(pairedSites), std::end(pairedSites), site) != std::end(pairedSites);
        std::string laterality = paired ? digit(1 + draw.below(2)) : "0";
        switch (draw.below(100)) {
        case 0: case 1: laterality = "9"; break;
        case 2: laterality = paired ? "0" : "1"; break;
        case 3: laterality = paired ? "5" : "3"; break;
        case 4: laterality = paired ? "4" : "9"; break;
        default: break;
        }
        set("Lateral", laterality);

        // Names, sex and marital status.
        const std::string lastName = draw.chance(6) ? draw.pick(oddLastNames) : draw.pick(lastNames);
        set("LastName", lastName);
        const bool woman = draw.chance(55);
        set("Sex", woman ? "2" : (draw.chance(98) ? "1" : "9"));
        set("MaritalStatus", digit(draw.chance(90) ? 1 + draw.below(5) : 9));
        std::string maiden;
        if (woman ? draw.chance(45) : draw.chance(3))
            maiden = draw.chance(10) ? lastName : (draw.chance(4) ? draw.pick(oddMaidenNames) : draw.pick(maidenNames));
        set("NameMaiden", maiden);

        // Races: most one race, some two or three, unknown, and faults.
        std::string race[5] = {"01", "88", "88", "88", "88"};
        switch (draw.below(100)) {
        case 0: case 1: for (std::string& x : race) x = "99"; break;
        case 2: race[0] = "99"; break;
        case 3: race[1] = race[0]; break;
        case 4: race[0] = "09"; break;
        case 5: case 6: case 7: case 8: race[1] = draw.pick(races); break;
        case 9: case 10: race[1] = draw.pick(races), race[2] = "04"; break;
        case 11: race[1] = "02", race[2] = "01"; break;
        case 12: race[1] = "03", race[3] = "05"; break;
        case 13: race[2] = "02"; break;
        default: if (draw.chance(12)) race[0] = draw.pick(races); break;
        }
        const char* const raceFields[] = {"Race1", "Race2", "Race3", "Race4", "Race5"};
        for (int k = 0; k < 5; ++k)
            set(raceFields[k], race[k]);

        // Census tract: four digits and a suffix of two.
        char tract[16];
        std::snprintf(tract, sizeof tract, "%04d%02d", 1 + draw.below(8999), draw.chance(70) ? 0 : draw.below(99));
        std::string censusTract = tract;
        switch (draw.below(100)) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: censusTract = ""; break;
        case 8: case 9: case 10: censusTract = "999999"; break;
        case 11: censusTract = "000000"; break;
        case 12: case 13: case 14: censusTract.replace(0, 2, "94"); break;
        case 15: censusTract[2] = 'A'; break;
        case 16: censusTract.replace(4, 2, "99"); break;
        case 17: censusTract.replace(0, 4, "9950"); break;
        case 18: censusTract.replace(0, 4, "0000"); break;
        default: break;
        }
        set("CensusTract2000", censusTract);
        records.push_back(std::move(r));
    }
    return records;
}

// ---- the comparisons ------------------------------------------------------

// An edit set, its records and its Luas; the engine's failures and warnings
// per edit checked against each Lua's before any timing.
struct Comparison {
    std::string name;
    std::vector<std::string> pool;  // the distinct records; record i is pool[i % size]
    std::unique_ptr<Engine> engine;
    std::vector<std::unique_ptr<Lua>> luas;  // the last is the one written for speed

    const std::string& record(size_t i) const { return pool[i % pool.size()]; }

    void check()
    {
        engine->start();
        for (size_t i = 0; i < kRecords; ++i) {
            engine->run(record(i));
            for (const auto& l : luas)
                l->run(record(i));
        }
        const Counts e = engine->counts();
        for (const auto& l : luas) {
            const Counts c = l->counts(static_cast<size_t>(engine->editCount));
            if (e == c)
                continue;
            for (size_t i = 0; i < e.failures.size(); ++i)
                std::fprintf(stderr, "edit %zu: engine %lld failures %lld warnings, Lua %lld failures %lld warnings\n",
                             i, static_cast<long long>(e.failures[i]), static_cast<long long>(e.warnings[i]),
                             static_cast<long long>(c.failures[i]), static_cast<long long>(c.warnings[i]));
            fail("the engine and Lua disagree on the failures of the " + name);
        }
        std::printf("Engine and Lua agree on every edit's failures and warnings of the %s over %zu records.\n",
                    name.c_str(), kRecords);
    }
};

fs::path& scratch()
{
    static fs::path dir = [] {
        std::string templ = (fs::temp_directory_path() / "lua-comparison-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            fail("no temporary folder");
        return fs::path(templ);
    }();
    return dir;
}

std::vector<std::string> demoRecords()
{
    std::vector<std::string> mix;
    std::ifstream in(scratch() / "install/Demo/demo-records-v10.txt", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        line.resize(static_cast<size_t>(kRecordLength), ' ');
        mix.push_back(line);
    }
    if (mix.empty())
        fail("no demo records");
    return mix;
}

// With `withLua` false (profiling) the set has no Luas and nothing is checked.
Comparison makeDemoSet(bool withLua)
{
    quarnel::setup::createInstallation(scratch() / "install");
    Comparison d;
    d.name = "demo edits";
    d.pool = demoRecords();
    d.engine = std::make_unique<Engine>(scratch() / "install/Edits/QUARNEL10.EMF", "Demo");
    d.engine->start();
    if (!withLua)
        return d;
    const FieldPlaces fields = d.engine->fields();
    d.luas.push_back(std::make_unique<Lua>(fields, false, "DemoEdits.lua"));
    d.luas.push_back(std::make_unique<Lua>(fields, true, "DemoEdits.lua"));
    d.luas.push_back(std::make_unique<Lua>(fields, true, "DemoEditsFast.lua"));
    d.check();
    return d;
}

// A set described in bench/ (`description`, edit set `setName`) whose
// records `records` makes from the clean demo abstract of an installation,
// against its Lua written for speed.
using RecordMaker = std::vector<std::string> (*)(const std::string&, const FieldPlaces&, size_t);
Comparison makeDescribedSet(bool withLua, const std::string& name, const fs::path& description,
                            const std::string& setName, RecordMaker records, const char* luaScript)
{
    if (!fs::exists(scratch() / "install"))
        quarnel::setup::createInstallation(scratch() / "install");
    Comparison c;
    c.name = name;
    auto builder = quarnel::metafile::readDescriptionFile(description);
    builder.setLogicCompiler(quarnel::editc::metafileLogicCompiler());
    const fs::path metafile = scratch() / (description.stem().string() + ".rmf");
    builder.write(metafile);
    c.engine = std::make_unique<Engine>(metafile, setName);
    c.engine->start();
    const FieldPlaces fields = c.engine->fields();
    c.pool = records(demoRecords().front(), fields, static_cast<size_t>(bench::sized(4096, 200)));
    if (!withLua)
        return c;
    c.luas.push_back(std::make_unique<Lua>(fields, true, luaScript));
    c.check();
    return c;
}

Comparison makeFieldChecks(bool withLua)
{
    // QUARNEL_BENCH_FIELD_CHECKS names another description (of the same
    // layout) to profile in their place.
    const char* other = std::getenv("QUARNEL_BENCH_FIELD_CHECKS");
    const fs::path description =
        other != nullptr && !withLua ? fs::path(other) : fs::path(QUARNEL_SOURCE_DIR) / "bench/field-checks.txt";
    return makeDescribedSet(withLua, "field checks", description, "Field checks", &fieldCheckRecords,
                            "FieldChecksFast.lua");
}

Comparison makeRegistryChecks(bool withLua)
{
    return makeDescribedSet(withLua, "registry checks", fs::path(QUARNEL_SOURCE_DIR) / "bench/registry-checks.txt",
                            "Registry checks", &registryCheckRecords, "RegistryChecksFast.lua");
}

Comparison& demoSet()
{
    static Comparison c = makeDemoSet(true);
    return c;
}

Comparison& fieldChecks()
{
    static Comparison c = [] {
        demoSet().engine->stop();
        return makeFieldChecks(true);
    }();
    return c;
}

Comparison& registryChecks()
{
    static Comparison c = [] {
        demoSet().engine->stop();
        fieldChecks().engine->stop();
        return makeRegistryChecks(true);
    }();
    return c;
}

// The set whose engine runs now.
Comparison& live(Comparison& c)
{
    for (Comparison* other : {&demoSet(), &fieldChecks(), &registryChecks()})
        if (other != &c)
            other->engine->stop();
    c.engine->start();
    return c;
}

using bench::threadSeconds;

// One pass of `runner` over the set's records, in processor seconds.
template <class Runner>
double pass(const Comparison& c, const Runner& runner)
{
    const double started = threadSeconds();
    for (size_t i = 0; i < kRecords; ++i)
        runner.run(c.record(i));
    return threadSeconds() - started;
}

// The best pass of each, for the closing lines: engine, then each Lua; and
// the tokens an engine pass read one by one.
struct Best {
    double engine = 0;
    std::vector<double> luas;
    ketrel::KZi_Fallbacks fallbacks;
};
std::map<std::string, Best> g_best;

void timeEngine(benchmark::State& state, Comparison& c)
{
    live(c);
    double best = 1e9;
    for (auto _ : state) {
        ketrel::KZi_ResetFallbackCounts();
        best = std::min(best, pass(c, *c.engine));
        g_best[c.name].fallbacks = ketrel::KZi_FallbackCounts();
    }
    g_best[c.name].engine = best;
    state.counters["records/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(kRecords), benchmark::Counter::kIsRate);
}

void timeLua(benchmark::State& state, Comparison& c, size_t which)
{
    double best = 1e9;
    for (auto _ : state)
        best = std::min(best, pass(c, *c.luas[which]));
    Best& b = g_best[c.name];
    b.luas.resize(c.luas.size());
    b.luas[which] = best;
    state.counters["records/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(kRecords), benchmark::Counter::kIsRate);
    if (b.engine > 0)
        state.counters["engine/Lua"] = b.engine / best;
}

void BM_Engine(benchmark::State& state) { timeEngine(state, demoSet()); }
void BM_Lua(benchmark::State& state) { timeLua(state, demoSet(), 0); }
void BM_LuaListsReadOnce(benchmark::State& state) { timeLua(state, demoSet(), 1); }
void BM_LuaForSpeed(benchmark::State& state) { timeLua(state, demoSet(), 2); }
void BM_FieldChecksEngine(benchmark::State& state) { timeEngine(state, fieldChecks()); }
void BM_FieldChecksLuaForSpeed(benchmark::State& state) { timeLua(state, fieldChecks(), 0); }
void BM_RegistryChecksEngine(benchmark::State& state) { timeEngine(state, registryChecks()); }
void BM_RegistryChecksLuaForSpeed(benchmark::State& state) { timeLua(state, registryChecks(), 0); }

BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond)->Iterations(bench::passes(3));
BENCHMARK(BM_Lua)->Unit(benchmark::kMillisecond)->Iterations(bench::passes(3));
BENCHMARK(BM_LuaListsReadOnce)->Unit(benchmark::kMillisecond)->Iterations(bench::passes(3));
BENCHMARK(BM_LuaForSpeed)->Unit(benchmark::kMillisecond)->Iterations(bench::passes(3));
BENCHMARK(BM_FieldChecksEngine)->Unit(benchmark::kMillisecond)->Iterations(bench::passes(3));
BENCHMARK(BM_FieldChecksLuaForSpeed)->Unit(benchmark::kMillisecond)->Iterations(bench::passes(3));
BENCHMARK(BM_RegistryChecksEngine)->Unit(benchmark::kMillisecond)->Iterations(bench::passes(3));
BENCHMARK(BM_RegistryChecksLuaForSpeed)->Unit(benchmark::kMillisecond)->Iterations(bench::passes(3));

// Rounds of one engine pass and one pass of the fast Lua, one after the
// other, so that a change of the machine's load falls on both alike; the
// median of the rounds' ratios.
double interleavedRatio(Comparison& c, int rounds)
{
    live(c);
    std::vector<double> ratios;
    for (int i = 0; i < rounds; ++i) {
        const double engine = pass(c, *c.engine);
        ratios.push_back(engine / pass(c, *c.luas.back()));
    }
    return bench::median(ratios);
}

// --profile: one engine pass over the records of one set, nothing else;
// with --lua, one pass of the set's Lua written for speed instead (so that
// callgrind counts the instructions of both on the same records).
[[gnu::noinline]] void profilePass(const Comparison& c)
{
    for (size_t i = 0; i < kRecords; ++i)
        c.engine->run(c.record(i));
}

[[gnu::noinline]] void profileLuaPass(const Comparison& c, const Lua& lua)
{
    for (size_t i = 0; i < kRecords; ++i)
        lua.run(c.record(i));
}

int g_profileRounds = 1;
bool g_profileLua = false;

int profile(const std::string& which)
{
    if (which != "demo" && which != "fields" && which != "registry")
        fail("--profile takes demo, fields or registry");
    Comparison c = which == "demo"     ? makeDemoSet(false)
                   : which == "fields" ? makeFieldChecks(false)
                                       : makeRegistryChecks(false);
    if (g_profileLua) {
        const char* script = which == "demo" ? "DemoEditsFast.lua"
                             : which == "fields" ? "FieldChecksFast.lua"
                                                 : "RegistryChecksFast.lua";
        const Lua lua(c.engine->fields(), true, script);
        for (int i = 0; i < g_profileRounds; ++i)
            profileLuaPass(c, lua);
        std::printf("%s in Lua: %zu records\n", c.name.c_str(), kRecords);
    } else {
        ketrel::KZi_ResetFallbackCounts();
        for (int i = 0; i < g_profileRounds; ++i)
            profilePass(c);
        const ketrel::KZi_Fallbacks f = ketrel::KZi_FallbackCounts();
        std::printf("%s: %zu records; tokens read one by one: %llu\n", c.name.c_str(), kRecords,
                    static_cast<unsigned long long>(f.tokensRead));
    }
    c.engine->stop();
    std::error_code ec;
    fs::remove_all(scratch(), ec);
    return 0;
}

std::string fallbackLine(const Best& b)
{
    return std::to_string(b.fallbacks.tokensRead) + " tokens read one by one";
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--records=", 0) == 0)
            kRecords = std::stoul(arg.substr(10));
        if (arg.rfind("--rounds=", 0) == 0)
            g_profileRounds = std::max(1, std::stoi(arg.substr(9)));
        if (arg == "--lua")
            g_profileLua = true;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--profile=", 0) == 0) {
            if (std::none_of(argv + 1, argv + argc, [](const char* a) { return std::string(a).rfind("--records=", 0) == 0; }))
                kRecords = 20000;
            return profile(arg.substr(10));
        }
    }
    benchmark::Initialize(&argc, argv);
    demoSet();
    fieldChecks();
    registryChecks();
    benchmark::RunSpecifiedBenchmarks();
    const auto rate = [](double seconds) { return static_cast<double>(kRecords) / seconds; };
    const Best& d = g_best["demo edits"];
    if (d.engine > 0 && d.luas.size() == 3) {
        std::printf("Demo edits, best pass over %zu records (processor time): engine %.0f records/s, Lua %.0f records/s; "
                    "engine time / Lua time = %.2f\n",
                    kRecords, rate(d.engine), rate(d.luas[0]), d.engine / d.luas[0]);
        std::printf("With each Lua list read once: Lua %.0f records/s; engine time / Lua time = %.2f\n",
                    rate(d.luas[1]), d.engine / d.luas[1]);
        std::printf("Lua written for speed: Lua %.0f records/s; engine time / Lua time = %.2f\n", rate(d.luas[2]),
                    d.engine / d.luas[2]);
    }
    for (const auto& [name, label] : {std::pair<std::string, const char*>{"field checks", "Field checks"},
                                      {"registry checks", "Registry checks"}}) {
        const Best& b = g_best[name];
        if (b.engine > 0 && b.luas.size() == 1)
            std::printf("%s, best pass over %zu records: engine %.0f records/s, Lua written for speed %.0f "
                        "records/s; engine time / Lua time = %.2f\n",
                        label, kRecords, rate(b.engine), rate(b.luas[0]), b.engine / b.luas[0]);
    }
    const Best& f = g_best["field checks"];
    const Best& g = g_best["registry checks"];
    if (d.engine > 0 && f.engine > 0 && g.engine > 0)
        std::printf("An engine pass: demo edits %s; field checks %s; registry checks %s\n", fallbackLine(d).c_str(),
                    fallbackLine(f).c_str(), fallbackLine(g).c_str());
    const int rounds = static_cast<int>(bench::passes(5));
    std::printf("Interleaved, median of %d rounds, engine time / time of the Lua written for speed: demo edits %.2f, "
                "field checks %.2f, registry checks %.2f\n",
                rounds, interleavedRatio(demoSet(), rounds), interleavedRatio(fieldChecks(), rounds),
                interleavedRatio(registryChecks(), rounds));
    demoSet().engine->stop();
    fieldChecks().engine->stop();
    registryChecks().engine->stop();
    std::error_code ec;
    fs::remove_all(scratch(), ec);
    benchmark::Shutdown();
    return 0;
}
