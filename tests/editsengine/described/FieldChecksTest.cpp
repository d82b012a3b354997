// The field checks and the registry checks of LuaComparisonBench
// (bench/field-checks.txt, bench/registry-checks.txt): loops over the
// characters of fields and of trimmed names one substr at a time, a check
// digit, keys built with the text built-ins and looked up by index and by
// column, a table walk, a function of the edit, dates in order and day
// intervals, code ranges through val(substr(...)) and nested conditions. Run
// compiled, they give every record what they give it read token by token
// (failures, warnings, message texts, the record), and the compiled runs
// read no token one by one.

#include "DescriptionReader.h"
#include "Failure.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MetafileCompiler.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace ketrel::test {
namespace {

// Length of the record allocated and of each text record() builds; the two must stay equal.
constexpr int32_t kRecordLength = 6694;
const char* const kLayout = "NAACCR 10 Exchange";

using FieldValues = std::map<std::string, std::vector<std::string>>;

// A described set: its file in bench/, its edit set, and the values each
// field its edits read takes (good ones and the faults the edits look for).
struct DescribedSet {
    const char* file;
    const char* editSet;
    // The map is ordered by name, not as written below, and record() hands out strides in that
    // order: adding a field changes the stride of every field sorted after it.
    FieldValues values;
};

// Values may be shorter than their field, as record() pads them with blanks; a longer one would be
// cut to the field's length without notice.
const DescribedSet kFieldChecks{
    "field-checks.txt",
    "Field checks",
    {
        {"LastName", {"LINDQVIST", "O'BRIEN", "SMITH-JONES", "VAN DER BERG", "Smith", "O''BRIEN", "ANN-", "  LEE", ""}},
        {"FirstName", {"MARTA", "ANNE-MARIE", "D'ANDRE", "Mary", "JO ANN", ""}},
        {"MiddleName", {"", "J", "J.", "LOUISE", "j.", "J.R"}},
        {"SocSec", {"123456789", "", "999999999", "000123456", "666123456", "912345678", "123006789", "12345678"}},
        {"MedRecNum", {"123455", "79927398713", "79927398710", "1X3455", " 123455", ""}},
        {"Telephone", {"2125551234", "", "9999999999", "1125551234", "5551234567", "2120551234", "2125551"}},
        {"DxState", {"CA", "NY", "TX", "QQ", ""}},
        {"AddrDxPostal", {"95536", "955361234", "10001", "9553", "77001", "", "9553612"}},
        {"BirthDate", {"06011944", "13011950", "99991944", "06012005", "02292000", ""}},
        {"DxDate", {"03152001", "03322001", "", "06012005", "12312019"}},
        {"AgeDx", {"056", "057", "999", "1a5", "070"}},
        {"DateLastContact", {"06302003", "", "01012000", "02302003"}},
        {"RxDateSurgery", {"", "04012001", "01012000", "02302001", "99992001"}},
        {"RxDateRadiation", {"", "05012001", "06302004"}},
        {"RxDateChemo", {"", "09999999", "07012001"}},
        {"PSite", {"C504", "C421", "C779", "C440", "C699", "C209", "C180", "C999", "C50 "}},
        {"HistTypeICDO3", {"8500", "9680", "9732", "8720", "8771", "9590", "8888"}},
        {"EODTumorSize", {"015", "990", "995", "1A0", "999"}},
        {"EODNodPos", {"00", "03", "98", "95", "93", "1 "}},
        {"EODNodExam", {"12", "00", "99", "02"}},
        {"AddrDxCity", {"FERNDALE", "ST. PAUL", "Springfield", "TROY 2", "SALT  LAKE CITY", ""}},
        {"RxSummSurgPrim", {"00", "22", "50", "99", "90", "A1", " 5"}},
    }};

// A value listed twice takes two slots of its field's cycle: "2" fills two of the four slots of
// Sex.
const DescribedSet kRegistryChecks{
    "registry-checks.txt",
    "Registry checks",
    {
        {"BirthDate", {"06011944", "13011950", "99991944", "06012005", "02292000", ""}},
        {"DxDate", {"03152001", "03322001", "", "06012005", "12312019"}},
        {"DateFirstContact", {"", "03202001", "09012000", "02302001", "03152001"}},
        {"DateLastContact", {"06302003", "", "01012000", "02302003"}},
        {"RxDateSurgery", {"", "04012001", "01012000", "02302001", "99992001", "06012003"}},
        {"RxDateRadiation", {"", "05012001", "06302004"}},
        {"RxDateChemo", {"", "09999999", "07012001"}},
        {"RxDateHormone", {"", "04012002", "01012004"}},
        {"DxState", {"CA", "NY", "TX", "QQ", ""}},
        {"DxCounty", {"037", "061", "201", "999", "", "0A1", "12"}},
        {"PSite", {"C504", "C421", "C779", "C340", "C342", "C699", "C619", "C180", "C50 "}},
        {"HistTypeICDO3", {"8500", "9680", "9590", "8720", "9800", "8520", "85A0"}},
        {"BehaviorICDO3", {"3", "2", "6", " "}},
        {"Grade", {"1", "4", "6", "9", " "}},
        {"DxConfirmation", {"1", "2", "5", " "}},
        {"Lateral", {"0", "1", "2", "5", "9", " "}},
        {"LastName", {"LINDQVIST", "O'BRIEN", "VAN DE LA CRUZ-O'NEIL", "Smith", "X", "  LEE", "J0HNSON", ""}},
        {"NameMaiden", {"", "HARRIS", "BRZ", "O'BRIEN", "", "Kelly"}},
        {"Sex", {"2", "1", "2", "9"}},
        {"MaritalStatus", {"1", "2", "9"}},
        {"Race1", {"01", "99", "02", "09", "  "}},
        {"Race2", {"88", "99", "03", "01", "1 "}},
        {"Race3", {"88", "99", "04", "01"}},
        {"Race4", {"88", "99", "05"}},
        {"Race5", {"88", "99"}},
        {"CensusTract2000", {"", "123400", "999999", "000000", "940012", "12A400", "123499", "995000", "000012"}},
        {"RepHosp", {"1002340042", "1003770001", "", "100X340042", "1002340000", "1002347000", "2005010100"}},
    }};

// The parameter is a pointer, so the sets are not copied and the suite's name function can tell
// them apart by address.
class DescribedSetTest : public ::testing::TestWithParam<const DescribedSet*> {
protected:
    void SetUp() override
    {
        // Must precede readDescriptionFile, so the compiler is in place for logic given as source.
        quarnel::editc::installMetafileLogicCompiler();
        const DescribedSet& described = *GetParam();
        const auto builder = quarnel::metafile::readDescriptionFile(quarnel::test::sourceDir() / "bench" / described.file);
        const auto path = dir_.path() / "described.rmf";
        builder.write(path);
        // Each step needs the one before it: engine, record, bound layout, loaded set. A fatal
        // failure here skips the test body, but TearDown still runs.
        ASSERT_EQ(KZ_Init(path.c_str(), nullptr), 0) << KZi_ErrorText();
        ASSERT_EQ(KZ_AllocRecord(kRecordLength, &record_), 0);
        ASSERT_EQ(KZ_InitRecordLayout(record_, kLayout), 0);
        int32_t status = 0;
        ASSERT_EQ(KZ_LoadEditSet(&set_, described.editSet, &status, 1), 0) << KZi_ErrorText();
        int32_t n = 0;
        // Begins a walk over the layout's fields and gives their number; the calls below pass no
        // index, each taking the next field.
        ASSERT_EQ(KZ_GetRecordLayoutInit(kLayout, &n), 0);
        for (int32_t i = 0; i < n; ++i) {
            int32_t start = 0, localNum = 0, length = 0, handle = 0;
            char sName[64] = {}, lName[64] = {}, type[16] = {}, tName[64] = {};
            KZ_GetRecordLayoutField(&start, &localNum, sName, lName, type, tName, &length, &handle);
            std::string name(sName);
            // Drops trailing blanks so the names match the keys of the value maps. For a name of
            // blanks only, npos + 1 wraps to 0 and the whole name is erased.
            name.erase(name.find_last_not_of(' ') + 1);
            fields_[name] = {start, length};
        }
    }
    void TearDown() override
    {
        // The switch is no part of the fixture, so it is put back here in case a test stopped
        // while it was off.
        KZi_SetCompiledRunning(true);
        KZ_Exit();
    }

    // Everything compared between the two ways of running; equality covers message order as well
    // as wording.
    struct Outcome {
        std::vector<std::string> texts;  // type and text of each message
        std::string record;
        bool operator==(const Outcome&) const = default;
    };

    // Replaces the whole record, runs the set on it and collects what came of it. A run that ends
    // with an error code is reported at once, since two empty outcomes would otherwise compare
    // equal.
    Outcome run(const std::string& text)
    {
        Outcome o;
        EXPECT_EQ(KZ_UpdateRecord(record_, text.c_str()), 0);
        int32_t count = 0;
        if (const int32_t code = KZ_RunBatch(set_, 0, &count); code != 0) {
            ADD_FAILURE() << "run ended with " << code << ": " << KZi_ErrorText();
            return o;
        }
        // Messages are numbered from 1 to count inclusive.
        for (int32_t m = 1; m <= count; ++m) {
            char type[2] = "", message[512] = "";
            EXPECT_EQ(KZ_GetMessageText(type, m, message, sizeof message), 0);
            o.texts.push_back(std::string(type) + " " + message);
        }
        // One byte longer than the record, and zeroed first so that a byte left unwritten is the
        // same in both outcomes.
        o.record.assign(kRecordLength + 1, '\0');
        EXPECT_EQ(KZ_RetrieveRecord(record_, o.record.data()), 0);
        return o;
    }

    // Record `i`: the fields the checks read, each taking one of its values
    // by its own stride.
    std::string record(std::size_t i) const
    {
        // Depends only on `i` and the set, so a failing record number can be reproduced.
        const FieldValues& values = GetParam()->values;
        std::string text(kRecordLength, ' ');
        text[0] = 'A';
        std::size_t stride = 1;
        for (const auto& [name, choices] : values) {
            const auto f = fields_.find(name);
            EXPECT_NE(f, fields_.end()) << name;
            // A name the layout lacks has already failed the test; skipping it avoids
            // dereferencing the end iterator.
            if (f == fields_.end())
                continue;
            // The i / 7 term keeps a field moving when its stride is a multiple of its number of
            // values. AgeDx in kFieldChecks is third by name, so its stride is 5 with 5 values: i
            // * 5 % 5 is 0 throughout, but records 0 to 6 take "056" and record 7 gives (35 + 1) %
            // 5 = 1, "057".
            std::string cell = choices[(i * stride + i / 7) % choices.size()];
            // Exactly the field's length, so the replacement below overwrites in place and the
            // text neither grows nor shifts later fields.
            cell.resize(static_cast<std::size_t>(f->second[1]), ' ');
            // Field starts count from 1, string positions from 0.
            text.replace(static_cast<std::size_t>(f->second[0] - 1), cell.size(), cell);
            stride += 2;
        }
        return text;
    }

    // Outlives the engine's use of the metafile: members are destroyed after TearDown has called
    // KZ_Exit.
    quarnel::test::TempDir dir_;
    int32_t record_ = -1;
    int32_t set_ = 0;
    // Trimmed field name to its start, counted from 1, and its length.
    std::map<std::string, std::array<int32_t, 2>> fields_;
};

// Runs each record twice on the same engine, first read token by token and then compiled, and
// stops at the first record whose outcomes differ.
TEST_P(DescribedSetTest, CompiledRunsGiveEveryRecordWhatTheTokensGiveIt)
{
    constexpr std::size_t kRecords = 400;
    for (std::size_t i = 0; i < kRecords; ++i) {
        const std::string text = record(i);
        KZi_SetCompiledRunning(false);
        const Outcome read = run(text);
        KZi_SetCompiledRunning(true);
        // Cleared between the two runs, so the count checked below belongs to the compiled run
        // alone.
        KZi_ResetFallbackCounts();
        const Outcome compiled = run(text);
        EXPECT_EQ(KZi_FallbackCounts().tokensRead, 0u) << "record " << i;
        ASSERT_EQ(read.texts, compiled.texts) << "record " << i;
        // Compared as a plain truth value, so a mismatch does not print two records of 6694
        // characters each.
        ASSERT_TRUE(read.record == compiled.record) << "record " << i;
    }
    // Every check fails or warns on some records (each was run twice) and
    // passes others.
    int32_t edits = 0;
    ASSERT_EQ(KZ_GetEditSetSize(set_, &edits), 0);
    for (int32_t e = 0; e < edits; ++e) {
        int32_t fields = 0, failures = 0, warnings = 0, preempted = 0;
        // Read after all the runs, since the counts add up over both passes of the 400 records.
        KZ_GetEditCounts(set_, e, &fields, &failures, &warnings, &preempted);
        EXPECT_GT(failures + warnings, 0) << "edit " << e;
        // An edit that failed once in each run would reach 2 * 400 = 800 and be caught here as one
        // that passes no record.
        EXPECT_LT(static_cast<std::size_t>(failures + warnings), 2 * kRecords) << "edit " << e;
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, DescribedSetTest, ::testing::Values(&kFieldChecks, &kRegistryChecks),
                         [](const ::testing::TestParamInfo<const DescribedSet*>& info) {
                             // Whatever is not kFieldChecks is named RegistryChecks, so a third
                             // set needs a branch of its own: test names within a suite must be
                             // unique.
                             return info.param == &kFieldChecks ? std::string("FieldChecks")
                                                                : std::string("RegistryChecks");
                         });

} // namespace
} // namespace ketrel::test
