/*
 * Drives the edits engine object from start-up through loading a configuration to running edits on
 * records, and checks what it returns, what it pushes into the engine and which message boxes it
 * shows. The fixture supplies the engine, the configuration database, the record layout and a
 * recorder for the boxes. A test calls initialize() before LoadConfig, and LoadConfig before
 * RunEditsBatch, unless a missing step is its subject. Engine failures are produced by copying the
 * table of exports, replacing an entry and installing the copy with overrideKetrel; the
 * replacements mostly forward to the real export and then alter its answer.
 */
#include "EditsFixture.h"

#include "ComError.h"
#include "DbErrors.h"
#include "KetrelBinding.h"
#include "Ketrel32.h"
#include "ModEdits.h"
#include "VbHelpers.h"
#include "VexDataSets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <sqlite3.h>

namespace quarnel::edits::test {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

std::vector<std::string> names(const std::shared_ptr<Collection<std::string>>& list)
{
    std::vector<std::string> out;
    for (const auto& s : *list)
        out.push_back(*s);
    return out;
}

// Edit names come back padded with blanks to a fixed width, so they are trimmed before comparing.
// The order of the errors is kept.
std::vector<std::string> trimmedEditNames(const EditErrors& errors)
{
    std::vector<std::string> out;
    for (const auto& e : errors)
        out.push_back(vb::RTrim(e->EditName()));
    return out;
}

// A table of the real exports with one entry swapped; the swapped entries
// reach the real ones through these.
KetrelApi realApi()
{
    // The override goes first, so that the table returned holds the real exports. A replacement
    // left in it would end up forwarding to itself.
    clearKetrelOverride();
    return ketrel();
}

// The replacement lambdas capture nothing, so the code they must return and the real exports reach
// them through these statics. Both outlive a test, so each test sets them before relying on them.
int32_t g_forcedCode = 0;
KetrelApi g_real;

} // namespace

// ---------------------------------------------------------------------------
// Initialisation and layout binding

using EditsEngineInitializeTest = EditsFixture;

TEST_F(EditsEngineInitializeTest, ListsTheEditSetsAndTheFieldsOfTheExchangeLayout)
{
    initialize();
    EXPECT_TRUE(boxes_->shown().empty());
    auto set = engine_->GetEditset();
    EXPECT_THAT(names(set->EditsetList()), ElementsAre("Demo Set", "Sex Only"));

    // Each tuple is field number, start column and length. Field 9001 covers columns 2 to 3,
    // inside field 400 at columns 1 to 4; the tests on overlapping fields depend on this.
    std::vector<std::tuple<int32_t, int16_t, int16_t>> fields;
    for (const auto& f : *set->EditFields())
        fields.emplace_back(f->fldnum(), f->start(), f->length());
    EXPECT_THAT(fields, ElementsAre(std::tuple(400, 1, 4), std::tuple(390, 5, 8), std::tuple(220, 13, 1),
                                    std::tuple(230, 14, 3), std::tuple(240, 17, 8), std::tuple(9001, 2, 2)));
    // The built-in date bounds are in the global-values record.
    EXPECT_EQ(globalRecord(), "010119731231200112312001");
}

TEST_F(EditsEngineInitializeTest, EditSetNamesAreCutAtTheirEndAndTrimmed)
{
    g_real = realApi();
    KetrelApi api = g_real;
    api.KZ_GetEditSetName = [](int32_t n, char* name) -> int32_t {
        const int32_t code = g_real.KZ_GetEditSetName(n, name);
        // The 16 bytes are the padded name, a NUL, "rest" and the literal's own NUL. The text
        // after the first NUL must not reach the list, and only the first set is changed, so the
        // second shows an untouched name.
        if (n == 1)
            std::memcpy(name, "  Padded  \0rest", 16);
        return code;
    };
    // The names are read while the engine starts, so the override has to be in place before
    // initialize().
    overrideKetrel(api);
    initialize();
    EXPECT_THAT(names(engine_->GetEditset()->EditsetList()), ElementsAre("Padded", "Sex Only"));
}

TEST_F(EditsEngineInitializeTest, MissingEngineLibraryShowsItsBoxAndLeavesTheProgramRunning)
{
    setKetrelLibrary("libketrel32-not-installed.so");
    // The start returns normally without the library. The failure surfaces in the box, and again
    // as a ComError once the list of sets is asked for.
    initialize();
    setKetrelLibrary("");
    ASSERT_EQ(boxes_->shown().size(), 1u);
    EXPECT_EQ(boxes_->shown()[0].text, "Could not find Ketrelxx.DLL");
    EXPECT_EQ(boxes_->shown()[0].title, "KETREL not initialized!");
    EXPECT_EQ(boxes_->shown()[0].icon, MsgIcon::Exclamation);
    EXPECT_THROW(engine_->GetEditset()->EditsetList(), ComError);
}

TEST_F(EditsEngineInitializeTest, RefusedMetafileShowsOnlyTheEnginesBoxAndKeepsTheEarlierNameList)
{
    initialize();
    boxes_->clear();
    initialize(dir_ / "missing.emf");
    // The engine may show boxes of its own, and their number is left open. The loop only rules out
    // the two titles the program itself uses, so one failure is not reported twice.
    for (const auto& box : boxes_->shown()) {
        EXPECT_NE(box.title, "KETREL not initialized!");
        EXPECT_THAT(box.title.value_or(""), ::testing::Not(HasSubstr("Error Message from Module")));
    }
    EXPECT_THAT(names(engine_->GetEditset()->EditsetList()), ElementsAre("Demo Set", "Sex Only"));
}

TEST_F(EditsEngineInitializeTest, UnknownExchangeLayoutIsReportedByTheErrorBox)
{
    // The layout is bound during initialize(), so the wrong name must be set before it.
    engine_->setStrRecordLayout("NO SUCH LAYOUT");
    initialize();
    ASSERT_EQ(boxes_->shown().size(), 1u);
    const MessageBoxRequest& box = boxes_->shown()[0];
    EXPECT_EQ(box.title, "Error Message from ModuleSystemModule");
    EXPECT_EQ(box.text, "Application Error Message: (Error while Initializing Metafile.)\r"
                        "Module: (SystemModule)\r"
                        "Function: (EditsMetaFileInit)\r"
                        "System Error Message: ");
    EXPECT_EQ(box.icon, MsgIcon::None);
}

TEST_F(EditsEngineInitializeTest, StartColumnWithoutALayoutFieldGivesMinusOneAfterABox)
{
    initialize();
    // Column 13 is where the sex field starts. Column 2 lies inside the site field, and only a
    // start column counts as a match, not a column somewhere within a field.
    EXPECT_EQ(StrtToFieldNum(13), 220);
    EXPECT_TRUE(boxes_->shown().empty());
    EXPECT_EQ(StrtToFieldNum(2), -1);
    ASSERT_EQ(boxes_->shown().size(), 1u);
    EXPECT_EQ(boxes_->shown()[0].text,
              "Wrong Column Start Position (2) specified in StrtToFieldNum function.\r\nApplication cannot continue.");
    EXPECT_EQ(boxes_->shown()[0].title, "Quarnel");
    EXPECT_EQ(boxes_->shown()[0].icon, MsgIcon::Stop);
}

// ---------------------------------------------------------------------------
// Configurations

using EditsEngineLoadConfigTest = EditsFixture;

TEST_F(EditsEngineLoadConfigTest, WithoutADefaultRowTheBuiltInDefaultsApply)
{
    initialize();
    // A table without a default row, and a flag column the table does not
    // have: both give the built-in configuration.
    addConfig("Other", false, "Sex Only");
    // The last entry is a condition, not a column name. Pasted into the query it would be true for
    // every row and pick "Other"; it has to be treated as an unknown column like the one before
    // it.
    for (const std::string flagColumn : {"QNDefault", "", "NoSuchColumn", "QNDefault <> 0 OR 1"}) {
        SCOPED_TRACE(flagColumn);
        auto set = engine_->LoadConfig("", flagColumn);
        ASSERT_TRUE(set);
        EXPECT_EQ(set->ConfigName(), "Untitled");
        EXPECT_EQ(set->DisplayName(), "ALL FIELDS");
        EXPECT_EQ(set->EditSetName(), "Demo Set");
        // Positions in the list of sets count from 0, so "Demo Set" is 0 and "Sex Only" is 1.
        EXPECT_EQ(set->CurEditSet(), 0);
        EXPECT_EQ(set->LowerBDt(), "01011973");
        EXPECT_EQ(set->UpperDXDt(), "12312001");
        EXPECT_EQ(set->UpperFUDt(), "12312001");
        EXPECT_FALSE(set->Default());
        EXPECT_TRUE(set->RunOnOpen() && set->RunSingle() && set->RunMulti() && set->RunOnMove() && set->RunOnSave());
        EXPECT_EQ(set->ExeOption(), 0);
        EXPECT_EQ(set->NumEdits(), 3);
        EXPECT_EQ(set->Edits()->Count(), 3);
    }
    EXPECT_TRUE(boxes_->shown().empty());
}

// Starting a new configuration must not leave the set loaded before in the
// engine: the engine keeps every loaded set until it is freed.
TEST_F(EditsEngineLoadConfigTest, BuiltInDefaultsGiveBackTheSetLoadedBefore)
{
    initialize();
    addConfig("Registry", true, "Sex Only");
    ASSERT_TRUE(engine_->LoadConfig("", "QNDefault"));
    const int32_t before = engine_->GetEditset()->handle();
    ASSERT_TRUE(engine_->LoadConfig("", ""));
    const int32_t after = engine_->GetEditset()->handle();
    char name[64] = {};
    int32_t count = 0, flags = 0, local = 0;
    // The engine may hand out the same handle number again, which also means that the earlier set
    // was freed. With a different number, asking for the old handle must give an error code.
    EXPECT_TRUE(after == before || ::KZ_GetEditSetInfo(before, name, &count, &flags, &local) != 0)
        << "the earlier set " << name << " is still loaded";
}

TEST_F(EditsEngineLoadConfigTest, DefaultRowGivesItsValuesAndDateBounds)
{
    initialize();
    addConfig("Other", false, "Demo Set");
    // The set name is written in lower case here, while the metafile has "Sex Only".
    addConfig("Registry", true, "sex only", "Short list", true, false, true);
    auto set = engine_->LoadConfig("", "QNDefault");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->ConfigName(), "Registry");
    EXPECT_EQ(set->DisplayName(), "Short list");
    EXPECT_TRUE(set->Default());
    // Set names match without regard to case; the row's spelling is kept
    // until the load reports the metafile's own.
    EXPECT_EQ(set->EditSetName(), "Sex Only");
    EXPECT_EQ(set->CurEditSet(), 1);
    EXPECT_EQ(set->ExeOption(), 1 + 128);
    EXPECT_TRUE(set->RunOnSave());
    EXPECT_FALSE(set->RunOnOpen());
    EXPECT_TRUE(set->RunOnMove());
    EXPECT_FALSE(set->RunMulti());
    EXPECT_TRUE(set->RunSingle());
    EXPECT_EQ(set->NumEdits(), 1);
    // The record is three dates of eight characters in a row: lowest birth date 01011990, highest
    // diagnosis date 12312024 and highest follow-up date 06302025. The row's dates have replaced
    // the built-in ones.
    EXPECT_EQ(globalRecord(), "010119901231202406302025");
}

TEST_F(EditsEngineLoadConfigTest, NamesAndDisplayNamesAreComparedAsValues)
{
    initialize();
    addConfig("Plain", false, "Demo Set", "Grid A");
    addConfig("O'Brien's | set", false, "Sex Only", "Grid B");

    // The apostrophe would end a quoted text early if the name were pasted into the query.
    EXPECT_EQ(engine_->LoadConfig("O'Brien's | set", "QNDefault")->EditSetName(), "Sex Only");
    // A name starting with DISPLAY and a NUL looks the row up by its display name. The length of
    // 14 (7 + 1 + 6) must be given, because a string built from the bare literal would stop at the
    // NUL.
    EXPECT_EQ(engine_->LoadConfig(std::string("DISPLAY\0Grid A", 14), "QNDefault")->ConfigName(), "Plain");
    // A name built to widen the query finds nothing and changes nothing.
    auto set = engine_->LoadConfig("x' OR '1'='1", "QNDefault");
    EXPECT_EQ(set->ConfigName(), "Plain");
    EXPECT_EQ(set->DisplayName(), "Grid A");
    // The flag column of a named configuration must be one of the table's.
    EXPECT_THROW(engine_->LoadConfig("Plain", "ConfigName) OR (1"), ComError);
}

TEST_F(EditsEngineLoadConfigTest, NullsAreSkippedInTheDefaultRowAndFailANamedLoad)
{
    initialize();
    const int32_t id = addConfig("Broken", true, "Sex Only");
    editDb_->execute("UPDATE EditConfigOptions SET ConfigName = NULL, DisplayName = NULL, RunOnOpen = NULL, "
                     "SkipFail = NULL WHERE configid = ?",
                     {Variant(id)});
    // Values set beforehand show which columns the load leaves alone. The Null name and the Null
    // run flag keep them, whereas the Null display name turns into an empty text.
    engine_->GetEditset()->setConfigName("Earlier");
    engine_->GetEditset()->setRunOnOpen(true);
    auto set = engine_->LoadConfig("", "QNDefault");
    EXPECT_EQ(set->ConfigName(), "Earlier");
    EXPECT_EQ(set->DisplayName(), "");
    EXPECT_TRUE(set->RunOnOpen());
    EXPECT_EQ(set->EditSetName(), "Sex Only");

    // The row gets a display name so that the lookup below can find it; its configuration name
    // stays Null.
    editDb_->execute("UPDATE EditConfigOptions SET DisplayName = 'Grid' WHERE configid = ?", {Variant(id)});
    try {
        engine_->LoadConfig(std::string("DISPLAY\0Grid", 12), "QNDefault");
        // FAIL returns from the test and throws nothing, so the handler below cannot take it for
        // the expected error.
        FAIL() << "a Null configuration name must fail a named load";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), vb::ErrInvalidNull);
    }
}

TEST_F(EditsEngineLoadConfigTest, EditSetMissingFromTheMetafileRunsTheFirstSet)
{
    initialize();
    addConfig("Old", true, "Sex Only");
    // The first load selects "Sex Only", so the fallback below starts from a set other than the
    // first.
    engine_->LoadConfig("", "QNDefault");
    editDb_->execute("UPDATE EditConfigOptions SET EditSetName = 'Retired set'");
    auto set = engine_->LoadConfig("", "QNDefault");
    EXPECT_EQ(set->EditSetName(), "Demo Set");
    // The fallback changes the set that runs but not the position, which still holds the 1 of the
    // earlier load. The set's name and its three edits tell which one is in use, not this number.
    EXPECT_EQ(set->CurEditSet(), 1);
    EXPECT_EQ(set->NumEdits(), 3);
}

TEST_F(EditsEngineLoadConfigTest, ExceptionsSetTheOptionsOfTheirEditsInTheEngine)
{
    initialize();
    const int32_t id = addConfig("Tuned", true, "Demo Set");
    addException(id, "Site required", true, true, false, false);   // suppress wins over skip-fail
    addException(id, "  Sex code  ", false, true, true, true);     // blanks around the name
    addException(id, "No such edit", true, false, false, false);
    engine_->LoadConfig("", "QNDefault");

    // Suppress alone gives 8, and the skip-fail asked for in the same row adds nothing to it.
    // Without suppress the three other flags add up to 2 + 1 + 128 = 131.
    EXPECT_EQ(edit("Site required")->EditOption(), 8);
    EXPECT_EQ(edit("Sex code")->EditOption(), 2 + 1 + 128);
    const int32_t untouched = edit("Age with site")->EditOption();
    EXPECT_EQ(untouched, edit("Age with site")->EditOldOption());
    // These read the options back from the engine by the edit's position from 0, which shows that
    // the load pushed them and did not just keep them in the edit objects.
    EXPECT_EQ(engineOption(0), 8);
    EXPECT_EQ(engineOption(1), 131);
    EXPECT_EQ(engineOption(2), untouched);
    // The exception naming an edit the set does not have is passed over without a box.
    EXPECT_TRUE(boxes_->shown().empty());
}

TEST_F(EditsEngineLoadConfigTest, RefusedOptionsAndARefusedBuiltInSetAreShown)
{
    initialize();
    const int32_t id = addConfig("Tuned", true, "Demo Set");
    addException(id, "Sex code", true, false, false, false);

    g_real = realApi();
    KetrelApi api = g_real;
    api.KZ_EditOptions = [](int32_t, int32_t, int32_t*) -> int32_t { return -1; };
    // The real load still runs and fills the handle and status; only the result code is replaced,
    // and only while g_forcedCode is not 0. That lets the first LoadConfig below succeed under the
    // same override.
    api.KZ_LoadEditSet = [](int32_t* h, const char* name, int32_t* status, int32_t preload) -> int32_t {
        const int32_t code = g_real.KZ_LoadEditSet(h, name, status, preload);
        return g_forcedCode != 0 ? g_forcedCode : code;
    };
    overrideKetrel(api);
    g_forcedCode = 0;
    engine_->LoadConfig("", "QNDefault");
    // Every option call is refused, yet there is one box: the two edits without an exception must
    // not raise any.
    ASSERT_EQ(boxes_->shown().size(), 1u);
    EXPECT_EQ(boxes_->shown()[0].text, "Error (-1) setting option for Sex code");
    EXPECT_EQ(boxes_->shown()[0].title, "FillConfig");
    EXPECT_EQ(boxes_->shown()[0].icon, MsgIcon::Exclamation);

    boxes_->clear();
    g_forcedCode = 311;
    // A refused built-in set gives a null pointer and a box, not an exception, so callers have to
    // test the result.
    EXPECT_EQ(engine_->LoadConfig("", ""), nullptr);
    g_forcedCode = 0;
    ASSERT_EQ(boxes_->shown().size(), 1u);
    EXPECT_THAT(boxes_->shown()[0].text, ::testing::StartsWith("Error loading Demo Set, 311, "));
    EXPECT_EQ(boxes_->shown()[0].title, "FillConfig");
}

// After a refused load of the built-in set nothing of the earlier set is
// left to run against.
TEST_F(EditsEngineLoadConfigTest, ARefusedBuiltInLoadLeavesNoSetToRun)
{
    initialize();
    addConfig("Registry", true, "Sex Only");
    ASSERT_TRUE(engine_->LoadConfig("", "QNDefault"));
    // Shows that the earlier set really runs, so that the refusal further down can only come from
    // the failed load.
    EXPECT_NO_THROW(engine_->RunEditsBatch(record("C509", "9", "045"), 1));

    g_real = realApi();
    KetrelApi api = g_real;
    // This replacement does not call the real export: it hands back handle 0, as a load that
    // produced no set.
    api.KZ_LoadEditSet = [](int32_t* h, const char*, int32_t* status, int32_t) -> int32_t {
        *h = 0;
        *status = 0;
        return 311;
    };
    overrideKetrel(api);
    EXPECT_EQ(engine_->LoadConfig("", ""), nullptr);
    EXPECT_EQ(engine_->GetEditset()->handle(), 0);
    EXPECT_EQ(engine_->GetEditset()->NumEdits(), 0);
    // Had the old handle been kept, this call would return errors found by the earlier set, and
    // the caller would take them for results of the new one.
    try {
        engine_->RunEditsBatch(record("C509", "9", "045"), 1);
        FAIL() << "the run checked the record against the earlier set";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), kErrEditSetNotLoaded);
    }
}

// The default form passes over a damaged row, not the failures a caller
// must see: a lock conflict to retry, the engine refusing the date bounds.
TEST_F(EditsEngineLoadConfigTest, TheDefaultFormLetsLockConflictsAndEngineRefusalsThrough)
{
    initialize();
    addConfig("Registry", true, "Sex Only");
    // A short timeout keeps the wait for the lock from holding up the test.
    editDb_->setCommandTimeout(1);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "edits.db").c_str(), &other), SQLITE_OK);
    // A second connection to the same database file holds an exclusive lock, so the configuration
    // query meets a real conflict.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        engine_->LoadConfig("", "QNDefault");
        // ADD_FAILURE lets the test go on. FAIL would return here and leave the other connection
        // open with its lock held.
        ADD_FAILURE() << "the lock conflict was passed over";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), dberr::Locked);
    }
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(engine_->LoadConfig("", "QNDefault")->ConfigName(), "Registry") << "a retry succeeds";

    g_real = realApi();
    KetrelApi api = g_real;
    api.KZ_UpdateRecord = [](int32_t, const char*) -> int32_t { return 17; };
    overrideKetrel(api);
    // The default form and the named form must both raise, with the engine's code 17 in the
    // description.
    for (const std::string name : {"", "Registry"}) {
        try {
            engine_->LoadConfig(name, "QNDefault");
            ADD_FAILURE() << "a refused date-bound write was passed over (\"" << name << "\")";
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), kErrDateBoundsNotStored);
            EXPECT_THAT(e.description(), HasSubstr("17"));
        }
    }
}

TEST_F(EditsEngineLoadConfigTest, EditSetObjectsShareOneConfiguration)
{
    EditSet a, b;
    a.setConfigName("Shared");
    EXPECT_EQ(b.ConfigName(), "Shared");
    a.setUnsaved(5);
    // The flag is stored as -1 for any value other than 0, here 5, and as 0 otherwise.
    EXPECT_EQ(b.Unsaved(), -1);
    a.setUnsaved(0);
    EXPECT_EQ(b.Unsaved(), 0);
    a.setLastField("AGE");
    // The field name is padded with blanks to 26 characters: 3 for AGE and 23 blanks.
    EXPECT_EQ(b.LastField(), "AGE" + std::string(23, ' '));
    a.setEditExceptions(std::make_shared<Collection<EditException>>());
    // The item added to the collection handed out does not reach the shared configuration; a
    // changed list has to be stored through setEditExceptions.
    a.EditExceptions()->Add(std::make_shared<EditException>());
    EXPECT_EQ(b.EditExceptions()->Count(), 0);
    // No name list before the engine has been initialised.
    EXPECT_THROW(a.EditsetList(), ComError);
    // One configuration per process, as the engine is one per process.
    std::string seenElsewhere;
    // Storage kept per thread would give an empty name here. The join comes before the check, so
    // the string is not read while the thread writes it.
    std::thread([&] { seenElsewhere = EditSet().ConfigName(); }).join();
    EXPECT_EQ(seenElsewhere, "Shared");
}

TEST_F(EditsEngineLoadConfigTest, UpdatePushesOptionsAndDateBoundsToTheEngine)
{
    initialize();
    auto set = engine_->LoadConfig("", "");
    // The setters change only the objects; the engine learns of the option and the dates when
    // Update runs.
    edit("Sex code")->setEditOption(8);
    set->setLowerBDt("01012000");
    set->setUpperDXDt("1231");
    set->setUpperFUDt("123120259999");
    set->Update();
    EXPECT_EQ(engineOption(1), 8);
    EXPECT_EQ(edit("Sex code")->EditOldOption(), 8);
    // Each date takes exactly eight characters. "1231" is filled up with four blanks and
    // "123120259999" is cut to 12312025, so neither moves its neighbour.
    EXPECT_EQ(globalRecord(), "010120001231    12312025");
}

// ---------------------------------------------------------------------------
// Runs

class EditsEngineRunTest : public EditsFixture {
protected:
    // The base fixture must be set up first, then the engine started, then a set loaded. If the
    // load fails, ASSERT_TRUE keeps the test body from running. The boxes are cleared last, so a
    // test sees only those of its own runs.
    void SetUp() override
    {
        EditsFixture::SetUp();
        initialize();
        ASSERT_TRUE(engine_->LoadConfig("", "QNDefault"));
        boxes_->clear();
    }
};

TEST_F(EditsEngineRunTest, FailuresComeBackWithTheirFields)
{
    // The arguments are site, sex and age. A blank site and the sex code 7 fail one edit each,
    // while age 061 passes.
    auto errors = engine_->RunEditsBatch(record("", "7", "061"), 1);
    ASSERT_EQ(errors->Count(), 2);
    EXPECT_THAT(trimmedEditNames(*errors), ElementsAre("Site required", "Sex code"));

    // Collections count from 1, so Item(2) is the second error, whereas EditIndex counts the edits
    // of the set from 0 and is 1 for the same edit.
    const EditError& sex = *errors->Item(2);
    EXPECT_EQ(sex.EditName().size(), 51u);
    EXPECT_EQ(sex.MsgType(), "Error:   ");
    EXPECT_EQ(sex.ErrMsg().size(), 255u);
    EXPECT_EQ(vb::RTrim(sex.ErrMsg()), "Sex is not a valid code: 7");
    EXPECT_EQ(sex.EditIndex(), 1);
    EXPECT_EQ(sex.EditSetHnd(), engine_->GetEditset()->handle());
    EXPECT_EQ(sex.FieldCount(), 1);
    ASSERT_EQ(sex.Fields()->Count(), 1);
    EXPECT_EQ(sex.Fields()->Item(1)->FieldNumber(), 220);
    EXPECT_EQ(sex.Fields()->Item(1)->Description(), "Sex = 7");
    EXPECT_TRUE(boxes_->shown().empty());
}

TEST_F(EditsEngineRunTest, AFieldStartingWhereNoLayoutFieldStartsGivesMinusOne)
{
    // The blank age fails an edit that uses fields 400, 230 and 9001. The last starts at column 2,
    // where no layout field starts, so its number becomes -1; it still counts among the three
    // fields, and a box tells the user.
    auto errors = engine_->RunEditsBatch(record("C50", "1", ""), 1);
    ASSERT_EQ(errors->Count(), 1);
    const EditError& age = *errors->Item(1);
    EXPECT_EQ(vb::RTrim(age.EditName()), "Age with site");
    EXPECT_EQ(age.FieldCount(), 3);
    std::vector<int32_t> numbers;
    for (const auto& f : *age.Fields())
        numbers.push_back(f->FieldNumber());
    EXPECT_THAT(numbers, ElementsAre(400, 230, -1));
    EXPECT_EQ(age.Fields()->Item(1)->Description(), "Primary Site = C50");
    ASSERT_EQ(boxes_->shown().size(), 1u);
    EXPECT_THAT(boxes_->shown()[0].text, HasSubstr("Wrong Column Start Position (2)"));
}

TEST_F(EditsEngineRunTest, ACleanRecordGivesAnEmptyCollection)
{
    // The first run fails all three edits, so the empty result of the second shows that errors do
    // not carry over from run to run.
    ASSERT_EQ(engine_->RunEditsBatch(record("", "7", ""), 1)->Count(), 3);
    EXPECT_EQ(engine_->RunEditsBatch(record("C50", "2", "061"), 1)->Count(), 0);
}

TEST_F(EditsEngineRunTest, TheModeChoosesTheFieldsTheEditsMaySee)
{
    const int16_t sex = layout_->IndexByFieldName("SEX");
    struct Case {
        const char* what;
        int16_t mode;
        int16_t row;
        bool hidden;
        int16_t absTable;
        bool sexEditRuns;
    };
    // In mode 2 a field takes part when it has a grid row or is hidden, and the abstract table
    // does not count: the fourth case has one and still runs nothing. In mode 1 only the abstract
    // table counts: the last case has a row, is hidden and is left out.
    const Case cases[] = {
        {"mode 2, shown in the grid", 2, 3, false, 1, true},
        {"mode 2, shown and hidden", 2, 3, true, 1, true},
        {"mode 2, hidden without a row", 2, 0, true, 1, true},
        {"mode 2, no row and not hidden", 2, 0, false, 1, false},
        {"mode 1, in an abstract table", 1, 0, false, 1, true},
        {"mode 1, in no abstract table", 1, 3, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every field is opened again before each case, so that only the sex field differs and
        // nothing remains from the case before.
        for (int16_t i = 1; i <= layout_->FieldsCount(); ++i) {
            layout_->setFieldRow(i, 1);
            layout_->setFieldInvisible(i, false);
            layout_->setFieldAbsTable(i, 1);
        }
        layout_->setFieldRow(sex, c.row);
        layout_->setFieldInvisible(sex, c.hidden);
        layout_->setFieldAbsTable(sex, c.absTable);
        // Only the sex code is wrong in this record, so one error means its edit ran and none
        // means it was skipped.
        auto errors = engine_->RunEditsBatch(record("C50", "7", "061"), c.mode);
        EXPECT_EQ(errors->Count(), c.sexEditRuns ? 1 : 0);
    }
}

// A field that takes part opens every engine field overlapping its columns,
// also one that starts before it; the other engine fields stay suppressed
// and the edits that use them are skipped.
TEST_F(EditsEngineRunTest, TakingPartOpensEveryOverlappingEngineField)
{
    // The new field covers columns 3 to 4. It lies within field 400 (1 to 4) and shares column 3
    // with field 9001 (2 to 3), which starts before it.
    control_.add(quarnel::test::ControlRow{"SITEPART", 401, 3, 2});   // inside SITE, overlapping SITEGRP
    VexDataSets sets;
    // The layout is read again after the row is added and handed to the engine, which otherwise
    // would still use the layout without the new field.
    layout_ = sets.GetNAACCRLayout(-1, "ColumnStart");
    engine_->setRecordLayout(layout_);

    struct Case {
        std::vector<std::string> taking;
        std::vector<std::string> editsRun;
    };
    // SITEPART opens fields 400 and 9001, enough for "Site required". "Age with site" also needs
    // field 230, so it runs only once AGE takes part too.
    const Case cases[] = {
        {{}, {}},
        {{"SEX"}, {"Sex code"}},
        {{"SITE"}, {"Site required"}},
        {{"SITEPART"}, {"Site required"}},
        {{"SITEPART", "AGE"}, {"Site required", "Age with site"}},
        {{"SITE", "SEX", "AGE"}, {"Site required", "Sex code", "Age with site"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.taking));
        // Mode 1 looks only at the abstract table, so clearing it for all fields closes them all,
        // and the loop below opens the ones named.
        for (int16_t i = 1; i <= layout_->FieldsCount(); ++i)
            layout_->setFieldAbsTable(i, 0);
        for (const std::string& name : c.taking)
            layout_->setFieldAbsTable(layout_->IndexByFieldName(name), 1);
        // Fails every edit that runs.
        auto errors = engine_->RunEditsBatch(record("", "7", ""), 1);
        EXPECT_THAT(trimmedEditNames(*errors), ElementsAreArray(c.editsRun));
    }
}

TEST_F(EditsEngineRunTest, TypeLettersBecomeTheProgramsCaptions)
{
    g_real = realApi();
    KetrelApi api = g_real;
    // Static, because the replacement below captures nothing and the loop changes the letter
    // between runs.
    static char letter;
    api.KZ_GetMessageText = [](char* type, int32_t m, char* text, int32_t length) -> int32_t {
        const int32_t code = g_real.KZ_GetMessageText(type, m, text, length);
        // Only the first character is replaced; the message text and the code stay those of the
        // real export.
        type[0] = letter;
        return code;
    };
    overrideKetrel(api);
    // The three known letters give captions of nine characters. An unknown one is shown as it is,
    // followed by a blank.
    for (const auto& [given, shown] : std::vector<std::pair<char, std::string>>{
             {'E', "Error:   "}, {'W', "Warning: "}, {'M', "Message: "}, {'X', "X "}}) {
        letter = given;
        auto errors = engine_->RunEditsBatch(record("", "1", "061"), 1);
        ASSERT_EQ(errors->Count(), 1);
        EXPECT_EQ(errors->Item(1)->MsgType(), shown);
    }
}

// A run that did not complete must not look like a record without errors.
TEST_F(EditsEngineRunTest, RunsThatCannotCompleteRaiseInsteadOfReportingNoErrors)
{
    g_real = realApi();
    KetrelApi api = g_real;
    // The real run is carried out and its count kept, so the result code is the only sign that
    // something went wrong. The record used passes every edit, and ignoring the code would look
    // just like a clean record.
    api.KZ_RunBatch = [](int32_t set, int32_t flags, int32_t* count) -> int32_t {
        g_real.KZ_RunBatch(set, flags, count);
        return g_forcedCode;
    };
    overrideKetrel(api);
    for (int32_t code : {801, 307}) {
        SCOPED_TRACE(code);
        g_forcedCode = code;
        try {
            engine_->RunEditsBatch(record("C50", "1", "061"), 1);
            FAIL() << "no error raised";
        } catch (const ComError& e) {
            EXPECT_EQ(e.number(), kErrEditsRunFailed);
            EXPECT_THAT(e.description(), HasSubstr(std::to_string(code)));
        }
    }
    g_forcedCode = 0;
    // The rest of the test needs the real exports again.
    clearKetrelOverride();

    // A set the engine refused to load.
    engine_->GetEditset()->setEditSetName("Retired set");
    // Loading a set by name directly does not fall back to the first set as LoadConfig does: an
    // unknown name leaves no edits and raises nothing until a run is tried.
    engine_->LoadEditSet(engine_->GetEditset());
    EXPECT_EQ(engine_->GetEditset()->Edits()->Count(), 0);
    try {
        engine_->RunEditsBatch(record("", "7", ""), 1);
        FAIL() << "no error raised";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), kErrEditSetNotLoaded);
    }
}

// Uses the plain fixture, because the SetUp of the run tests would already have started the
// engine.
TEST_F(EditsEngineInitializeTest, RunBeforeTheEngineStartedRaises)
{
    // The layout is set by hand, so that the engine not being started is the only thing missing
    // from the run.
    engine_->setRecordLayout(layout_);
    try {
        engine_->RunEditsBatch(record("", "7", ""), 1);
        FAIL() << "no error raised";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), kErrEditsNotInitialised);
    }
    // A metafile the engine refused leaves it as unstarted.
    initialize(dir_ / "missing.emf");
    // The layout is still set, so the error comes from the failed start.
    EXPECT_THROW(engine_->RunEditsBatch(record("", "7", ""), 1), ComError);
}

} // namespace quarnel::edits::test
