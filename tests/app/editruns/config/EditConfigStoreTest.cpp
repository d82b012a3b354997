// Stored edit configurations: what a save writes, what LoadConfig reads
// back, the one default, and that a failed save changes nothing.

#include "EditConfigStore.h"
#include "EditRunsFixture.h"

#include "ComError.h"
#include "Recordset.h"

#include <gmock/gmock.h>

namespace quarnel::editruns::test {

namespace {

using ::testing::ElementsAre;

class EditConfigStoreTest : public EditRunsTest {
protected:
    edits::EditSet& es() { return *run.gEditSet; }
    std::shared_ptr<edits::Edit> edit(const std::string& name)
    {
        for (const auto& e : *es().Edits())
            if (e->EditName() == name)
                return e;
        ADD_FAILURE() << "no edit " << name;
        // The failure is already recorded; a blank edit lets callers go on dereferencing the
        // result instead of crashing the whole test program.
        return std::make_shared<edits::Edit>();
    }
    void setOptions(const std::map<std::string, int32_t>& options)
    {
        // Every edit goes back to the set's options first, so the map names all the exceptions
        // there are and an empty map means none.
        for (const auto& e : *es().Edits())
            e->setEditOption(KZ_EDSETOPTION);
        for (const auto& [name, option] : options)
            edit(name)->setEditOption(option);
    }
    // The last two values end up in the erroroption and cr_at_the_end columns; the round trip test
    // reads both back as 1.
    int32_t store(const std::string& name) { return StoreConfig(*s->gEditDB, es(), name, {1, true}); }
    Variant value(const std::string& sql, std::vector<Variant> params = {})
    {
        return s->gEditDB->scalar(sql, params);
    }
    // "name:noskip suppress skipEmpty skipFail suppressWarn" per exception row.
    std::vector<std::string> exceptionRows(int32_t id)
    {
        std::vector<std::string> rows;
        auto rs = Recordset::create();
        // Sorted by rowid to give the order in which the rows were written, which the expected
        // lists depend on.
        rs->open("SELECT * FROM EditConfigExceptions WHERE ConfigID = ? ORDER BY rowid", s->gEditDB, adOpenForwardOnly,
                 adLockReadOnly, adCmdText, {Variant(id)});
        for (; !rs->eof(); rs->moveNext()) {
            std::string r = rs->value("EditName").toText() + ":";
            for (const char* c : {"noskip", "suppress", "SkipEmpty", "SkipFail", "SuppressWarn"})
                r += rs->value(c).toInt32() ? "1" : "0";
            rows.push_back(r);
        }
        return rows;
    }
    int32_t defaults() { return value("SELECT COUNT(*) FROM EditConfigOptions WHERE QNDefault <> 0").toInt32(); }
};

TEST_F(EditConfigStoreTest, OptionsAreStoredAsExceptionRowsAndReadBackTheSame)
{
    setOptions({{"Sex", 3}, {"Grade", 0}, {"Laterality", 8}, {"Birth Date", 129}});
    const int32_t id = store("Round trip");
    // The rows follow the edit set's order, not the map's alphabetical one. The digits split each
    // word: 3 is skip empty (1) plus skip fail (2), giving 00110; 129 is suppress warnings (128)
    // plus skip empty (1), giving 00101; 0 sets the noskip column.
    EXPECT_THAT(exceptionRows(id), ElementsAre("Sex:00110", "Birth Date:00101", "Grade:10000", "Laterality:01000"));
    EXPECT_EQ(value("SELECT outputversion FROM EditConfigOptions WHERE configid = ?", {Variant(id)}).toInt32(), 9);
    EXPECT_EQ(value("SELECT erroroption FROM EditConfigOptions WHERE configid = ?", {Variant(id)}).toInt32(), 1);
    EXPECT_EQ(value("SELECT cr_at_the_end FROM EditConfigOptions WHERE configid = ?", {Variant(id)}).toInt32(), 1);

    // Wipes the options in memory, so that the values below can only come from the database.
    setOptions({});
    run.gEditSet = run.gEditsEngine->LoadConfig("Round trip", kDefaultFlagColumn);
    EXPECT_EQ(edit("Sex")->EditOption(), 3);
    EXPECT_EQ(edit("Grade")->EditOption(), 0);
    EXPECT_EQ(edit("Laterality")->EditOption(), 8);
    EXPECT_EQ(edit("Birth Date")->EditOption(), 129);
    EXPECT_EQ(edit("Primary Site")->EditOption(), KZ_EDSETOPTION);
}

TEST_F(EditConfigStoreTest, SavingAgainReplacesTheExceptionsAndKeepsTheRow)
{
    setOptions({{"Sex", 8}});
    const int32_t id = store("Mine");
    setOptions({});
    // The same id shows that the row was rewritten in place; a new row would leave the old
    // exceptions under another id.
    EXPECT_EQ(store("Mine"), id);
    EXPECT_TRUE(exceptionRows(id).empty()) << "every edit follows the set: no exception row";
    EXPECT_EQ(value("SELECT COUNT(*) FROM EditConfigOptions WHERE ConfigName = 'Mine'").toInt32(), 1);
    // Saving also brings the list of exceptions in memory up to date, not just the table.
    EXPECT_EQ(es().EditExceptions()->Count(), 0);
}

TEST_F(EditConfigStoreTest, SavingADefaultLeavesItTheOnlyDefault)
{
    es().setDefault(true);
    const int32_t a = store("A");
    es().setDefault(true);
    const int32_t b = store("B");
    // Both were saved with the flag, so storing B must have cleared it on A.
    EXPECT_EQ(defaults(), 1);
    EXPECT_EQ(value("SELECT configid FROM EditConfigOptions WHERE QNDefault <> 0").toInt32(), b);

    // B gives up its flag and A does not get it back, so there may be no default at all.
    es().setDefault(false);
    store("B");
    EXPECT_EQ(defaults(), 0) << "saving without the flag clears only its own";
    EXPECT_NE(a, b);
}

TEST_F(EditConfigStoreTest, NamesWithApostrophesAreStoredAndFound)
{
    setOptions({{"Sex", 2}});
    const int32_t id = store("O'Neil's set");
    // The second save must find the first by its name. An apostrophe that ended the SQL text early
    // would break this lookup.
    EXPECT_EQ(store("O'Neil's set"), id);
    setOptions({});
    run.gEditSet = run.gEditsEngine->LoadConfig("O'Neil's set", kDefaultFlagColumn);
    EXPECT_EQ(es().ConfigName(), "O'Neil's set");
    EXPECT_EQ(edit("Sex")->EditOption(), 2);
    EXPECT_TRUE(RemoveConfig(*s->gEditDB, "O'Neil's set"));
    // Removing a configuration takes its exception rows along, so none are left under an id that
    // no longer exists.
    EXPECT_TRUE(exceptionRows(id).empty());
}

TEST_F(EditConfigStoreTest, ATableWithoutTheErrorOptionColumnStillSaves)
{
    // Stands for a database whose table lacks this column. The save has to manage without it and
    // still write the rest.
    s->gEditDB->execute("ALTER TABLE EditConfigOptions DROP COLUMN erroroption");
    const int32_t id = store("Old table");
    EXPECT_EQ(value("SELECT EditSetName FROM EditConfigOptions WHERE configid = ?", {Variant(id)}).toText(), "Demo");
}

TEST_F(EditConfigStoreTest, AFailureInTheMiddleOfASaveLeavesTheOldConfiguration)
{
    es().setDefault(true);
    setOptions({{"Sex", 8}});
    const int32_t id = store("Kept");
    // The second save fails while it writes the exception rows: after the
    // default flags were cleared, the row rewritten and the old rows deleted.
    s->gEditDB->execute("CREATE TRIGGER refuse BEFORE INSERT ON EditConfigExceptions WHEN NEW.EditName = 'Grade' "
                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    es().setExeOption(kOptionSkipEmpty);
    setOptions({{"Sex", 0}, {"Grade", 1}});
    EXPECT_THROW(store("Kept"), ComError);
    // Level 0 means the failed save ended its own transaction; left open, it would swallow later
    // writes.
    EXPECT_EQ(s->gEditDB->transactionLevel(), 0);
    // This is the row of the first save, where Sex had 8. The failed save would have written 10000
    // for its 0.
    EXPECT_THAT(exceptionRows(id), ElementsAre("Sex:01000"));
    EXPECT_EQ(value("SELECT SkipEmpty FROM EditConfigOptions WHERE configid = ?", {Variant(id)}).toInt32(), 0);
    EXPECT_EQ(defaults(), 1);
    EXPECT_EQ(value("SELECT configid FROM EditConfigOptions WHERE QNDefault <> 0").toInt32(), id);
}

TEST_F(EditConfigStoreTest, ListAndRemove)
{
    // Without the flag, so that the installation's configuration stays the default and sorts
    // first.
    es().setDefault(false);
    store("Second");
    EXPECT_EQ(ListConfigs(s->gEditDB).size(), 2u);
    EXPECT_TRUE(ListConfigs(s->gEditDB).front().isDefault) << "the installation's default comes first";
    // An unknown name is answered with false, not with an exception.
    EXPECT_FALSE(RemoveConfig(*s->gEditDB, "Nothing"));
    EXPECT_TRUE(RemoveConfig(*s->gEditDB, "Second"));
    ASSERT_EQ(ListConfigs(s->gEditDB).size(), 1u);
}

} // namespace

} // namespace quarnel::editruns::test
