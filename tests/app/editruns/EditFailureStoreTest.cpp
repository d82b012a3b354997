// The store of edit failures: what a first run stores and how a re-run is
// reconciled with it, on the edits database of an installation.

#include "EditFailureStore.h"
#include "EditRunsFixture.h"
#include "Recordset.h"

#include <gmock/gmock.h>

namespace quarnel::editruns::test {

namespace {

// Runs the edit failure store through a first run and later re-runs, and compares the rows left in
// ImportEditResult with those expected. prepare() sets the session's current record and the run's
// messages, RecordEditError_DB stores them as a first run, NewRecordEditError_DB reconciles a
// later run with the stored rows, and rows() reads the result back. The store takes its input from
// that shared state, so prepare() must come before each store call. Further tests cover the
// original-run mark, fatal errors, batches and the clearing of error counts.
constexpr int32_t kId = 4711;

struct Msg {
    std::string text;
    std::string edit;
    std::vector<int32_t> items;   // NAACCR item numbers of the fields involved
};

// One edit run: the record's Sex and Race1 values, and the messages it gives.
struct EditRun {
    std::string sex;
    std::string race;
    std::vector<Msg> messages;
};

// Members stand in the order of the columns selected in rows(), and the expected rows below are
// written in that order too; a change to one needs the others changed. The matcher compares rows
// with the defaulted equality.
struct Row {
    std::string text, edit, numbers, fields, oldValue, newValue;
    bool fix, status;
    bool operator==(const Row&) const = default;
};

// Lets a failed comparison print readable rows; without it the test library would show raw bytes.
std::ostream& operator<<(std::ostream& o, const Row& r)
{
    return o << "{" << r.text << " | " << r.edit << " | " << r.numbers << " | " << r.fields << " | old '"
             << r.oldValue << "' | new '" << r.newValue << "' | fix " << r.fix << " | status " << r.status << "}";
}

struct Case {
    const char* name;
    EditRun first;                 // stored as a first run; no messages stores nothing
    std::vector<EditRun> reruns;   // each reconciled in turn
    std::vector<Row> expected;
    int32_t editsError;        // tblProcessHeld.EditsError afterwards (starts at 0)
};

const Msg kSex{"Sex code is not valid", "Sex", {220}};
// Has the text of kSex but another edit and one more field, so a single stored row shows that the
// text alone decides what is a duplicate.
const Msg kSexAgain{"Sex code is not valid", "Sex, Primary Site", {220, 400}};
const Msg kSexUpper{"SEX CODE IS NOT VALID", "Sex", {220}};
const Msg kRace{"Race 1 code is not valid", "Race 1", {160}};
const Msg kNoField{"The record fails a whole-record check", "Record", {}};

// The last two flags are fix and status. A row stored as a first run has status true, and so does
// a fixed one; a message that is new or comes back in a re-run, while rows exist, has false. In
// the third case Sex 7 fails, 2 passes and 8 fails again: the row keeps old value 7 and new value
// 2, and the 8 is not stored. The EditsError count changes only where a re-run finds messages but
// no rows.
const Case kCases[] = {
    {"duplicate texts give one row, the first edit's", {"7", "01", {kSex, kSexAgain}}, {},
     {{kSex.text, "Sex", "220", "Sex", "7", "", false, true}}, 0},
    {"a re-run without the failure fixes it with the new value", {"7", "01", {kSex}}, {{"2", "01", {}}},
     {{kSex.text, "Sex", "220", "Sex", "7", "2", true, true}}, 0},
    {"a failure that comes back keeps the value of its fix", {"7", "01", {kSex}},
     {{"2", "01", {}}, {"8", "01", {kSex}}},
     {{kSex.text, "Sex", "220", "Sex", "7", "2", false, false}}, 0},
    {"a new message is a current failure; one not reported is fixed", {"7", "01", {kSex}},
     {{"2", "55", {kRace}}},
     {{kSex.text, "Sex", "220", "Sex", "7", "2", true, true},
      {kRace.text, "Race 1", "160", "Race1", "55", "", false, false}},
     0},
    {"no messages and no rows: nothing is written", {"2", "01", {}}, {{"2", "01", {}}}, {}, 0},
    {"messages but no rows: stored as a first run, count set", {"2", "01", {}}, {{"7", "01", {kSex}}},
     {{kSex.text, "Sex", "220", "Sex", "7", "", false, true}}, 1},
    {"a text differing only in letter case is another failure", {"7", "01", {kSex}}, {{"7", "01", {kSexUpper}}},
     {{kSex.text, "Sex", "220", "Sex", "7", "7", true, true},
      {kSexUpper.text, "Sex", "220", "Sex", "7", "", false, false}},
     0},
    {"a message naming no field is fixed with an empty value", {"7", "01", {kNoField}}, {{"7", "01", {}}},
     {{kNoField.text, "Record", "", "", "", "", true, true}}, 0},
};

// Serves both the table of cases and the single tests further down, which use the same helpers
// under another suite name.
class EditFailureStoreTable : public EditRunsTest, public ::testing::WithParamInterface<Case> {
protected:
    std::shared_ptr<edits::EditErrors> messages(const std::vector<Msg>& list)
    {
        auto out = std::make_shared<edits::EditErrors>();
        for (const Msg& m : list) {
            auto e = std::make_shared<edits::EditError>();
            // The engine pads its texts; the store trims them.
            e->setErrMsg("  " + m.text + std::string(20, ' '));
            e->setEditName(m.edit + "   ");
            auto fields = std::make_shared<edits::Collection<edits::ErrorField>>();
            for (int32_t item : m.items) {
                auto f = std::make_shared<edits::ErrorField>();
                f->setFieldNumber(item);
                fields->Add(f);
            }
            // A message that names no field gets an empty collection, not a missing one.
            e->setFields(fields);
            // The count is held apart from the collection, so the two must be set to agree.
            e->setFieldCount(static_cast<int32_t>(m.items.size()));
            out->Add(e);
        }
        return out;
    }

    void prepare(const EditRun& r)
    {
        // Starts from a fresh demo record each time, so no value of an earlier run remains. Only
        // Sex and Race1 vary, and the old and new values expected in the rows are taken from them.
        std::string record = demoAbstract("clean abstract", kId);
        record = withField(*s->gNAACCRLayout, record, "Sex", r.sex);
        s->gCurrentRecord = withField(*s->gNAACCRLayout, record, "Race1", r.race);
        run.gEditErrors = messages(r.messages);
    }

    std::vector<Row> rows()
    {
        std::vector<Row> out;
        auto rs = Recordset::create();
        // The order of ID is the order in which rows were inserted, so the expected lists also
        // check that messages are stored in sequence.
        rs->open("SELECT ErrorMessage, EditName, ErrFieldNumber, ErrorField, OldValue, NewValue, Fix, status "
                 "FROM ImportEditResult WHERE AbsRefID = ? ORDER BY ID",
                 s->gEditDB, adOpenStatic, adLockReadOnly, adCmdUnspecified, {Variant(kId)});
        for (; !rs->eof(); rs->moveNext())
            out.push_back({rs->value(0).concatText(), rs->value(1).concatText(), rs->value(2).concatText(),
                           rs->value(3).concatText(), rs->value(4).concatText(), rs->value(5).concatText(),
                           rs->value(6).toBool(), rs->value(7).toBool()});
        return out;
    }
};

TEST_P(EditFailureStoreTable, StoresAndReconciles)
{
    const Case& c = GetParam();
    // Gives the abstract its row in tblProcessHeld, where the EditsError count is read at the end.
    putInProcess({{kId, demoAbstract("clean abstract", kId)}});
    prepare(c.first);
    // Called even when the first run has no messages; it must then store nothing. The blanks
    // around the record id are there to be trimmed: the check at the end expects "123456789".
    runs->failures().RecordEditError_DB(kId, " 123456789 ");
    for (const EditRun& r : c.reruns) {
        prepare(r);
        runs->failures().NewRecordEditError_DB(kId, " 123456789 ");
    }
    EXPECT_THAT(rows(), ::testing::ElementsAreArray(c.expected));
    EXPECT_EQ(editsError(*s->gInProcessDB, kId), c.editsError);
    EXPECT_THAT(boxes.shown(), ::testing::IsEmpty());
    // Without rows there is nothing to select. Otherwise the columns that are the same in all
    // cases are joined into one text; its final 0 says that the rows do not come from an original
    // run.
    if (!c.expected.empty()) {
        EXPECT_EQ(s->gEditDB->scalar("SELECT DISTINCT RecordId || '/' || EditSet || '/' || Disposition || '/' || "
                                     "OriginalError FROM ImportEditResult")
                      .concatText(),
                  "123456789/Demo/InProcess/0");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EditFailureStoreTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so other
                             // characters are replaced. Case names must still differ after that.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

using EditFailureStoreTest = EditFailureStoreTable;

// This and the following tests run without a parameter, so they must not call GetParam().
TEST_F(EditFailureStoreTest, OriginalRunMarksTheRowsAndNewRowsTakeTheAbstractsDisposition)
{
    putInProcess({{kId, demoAbstract("clean abstract", kId)}});
    // Set only around the first store call: the Sex row is marked 1, while the Race row added by
    // the re-run gets 0.
    run.gOriginalRun = true;
    prepare({"7", "01", {kSex}});
    runs->failures().RecordEditError_DB(kId, "1");
    run.gOriginalRun = false;
    // Changed directly in the table, so the new row can get 'Release' only from the abstract's
    // existing row, not from a default.
    s->gEditDB->execute("UPDATE ImportEditResult SET Disposition = 'Release'");
    prepare({"7", "55", {kSex, kRace}});
    runs->failures().NewRecordEditError_DB(kId, "1");
    EXPECT_EQ(s->gEditDB->scalar("SELECT group_concat(OriginalError || Disposition, ',') FROM ImportEditResult")
                  .concatText(),
              "1Release,0Release");
}

TEST_F(EditFailureStoreTest, CountingTheMessagesLeftIsFatalWhenTheTableCannotBeRead)
{
    // Makes the count fail. The error is shown in a box first and then thrown on as FatalReport,
    // so the caller must not take it for a count of zero.
    s->gEditDB->execute("DROP TABLE ImportEditResult");
    EXPECT_THROW(runs->lists().ErringMsgRemaining(), FatalReport);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_THAT(boxes.shown()[0].text, ::testing::HasSubstr("Error in Recording Erring Msg"));
}

TEST_F(EditFailureStoreTest, AFieldTheLayoutDoesNotKnowStoresNothingAndIsFatal)
{
    putInProcess({{kId, demoAbstract("clean abstract", kId)}});
    // The valid Sex message comes before the one with the unknown field 30000. That no row is
    // stored shows that an abstract's messages are written all together or not at all.
    prepare({"7", "01", {kSex, {"Unknown field", "Odd", {30000}}}});
    EXPECT_THROW(runs->failures().RecordEditError_DB(kId, "1"), FatalReport);
    EXPECT_EQ(storedFailures(*s->gEditDB), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_THAT(boxes.shown()[0].text, ::testing::HasSubstr("Error in Recording Erring Abstracts"));
}

// In a run over many abstracts an abstract's new rows are written at once:
// in one statement for a few, in one transaction for many. Every row comes
// in message order whatever their number, and a field the layout does not
// know among many stores nothing of that abstract.
TEST_F(EditFailureStoreTest, ABatchStoresEveryAbstractsRowsWhateverTheirNumber)
{
    // Small and large numbers alternate, so a small write also follows a large one within the same
    // batch.
    const std::vector<size_t> sizes = {1, 3, 10, 3, 8, 9};
    // Each text carries its position and its abstract's id, so a row out of order or under the
    // wrong abstract would show up.
    auto list = [](size_t n, int32_t id) {
        std::vector<Msg> out;
        for (size_t i = 0; i < n; ++i)
            out.push_back({"Failure " + std::to_string(i) + " of abstract " + std::to_string(id), "Sex", {220}});
        return out;
    };
    // The inner query sorts by ID before the texts are joined. For an abstract without rows the
    // joined value is Null, which reads as an empty text; the last check relies on this.
    auto texts = [&](int32_t id) {
        return s->gEditDB
            ->scalar("SELECT group_concat(ErrorMessage || '/' || ErrorField || '/' || OldValue, '|') FROM "
                     "(SELECT * FROM ImportEditResult WHERE AbsRefID = ? ORDER BY ID)",
                     {Variant(id)})
            .concatText();
    };
    {
        // The inner block ends the batch before the rows are read back.
        EditFailureStore::Batch batch(runs->failures());
        for (size_t k = 0; k < sizes.size(); ++k) {
            const auto id = static_cast<int32_t>(k + 1);
            // The record is always built for kId; the abstract the rows belong to is the id passed
            // to the store call.
            prepare({"7", "01", list(sizes[k], id)});
            runs->failures().RecordEditError_DB(id, "1");
        }
        std::vector<Msg> failing = list(10, 99);
        // Only the last of the ten messages names an unknown field, so nine good ones come before
        // the failure. The exception is caught inside the batch, and the six abstracts stored
        // earlier must keep their rows.
        failing.back().items = {30000};
        prepare({"7", "01", failing});
        EXPECT_THROW(runs->failures().RecordEditError_DB(99, "1"), FatalReport);
    }
    for (size_t k = 0; k < sizes.size(); ++k) {
        const auto id = static_cast<int32_t>(k + 1);
        std::string expected;
        for (const Msg& m : list(sizes[k], id))
            expected += (expected.empty() ? "" : "|") + m.text + "/Sex/7";
        EXPECT_EQ(texts(id), expected) << sizes[k] << " rows";
    }
    EXPECT_EQ(texts(99), "");
}

TEST_F(EditFailureStoreTest, ClearReleasedEditsErrorsZeroesMarkedAbstractsStillInProcess)
{
    putInProcess({{1, demoAbstract("clean abstract", 1)}, {2, demoAbstract("clean abstract", 2)}});
    // Both abstracts start at 3, so a 0 afterwards can only come from the call under test.
    s->gInProcessDB->execute("UPDATE tblProcessHeld SET EditsError = 3");
    // One row for each situation: abstract 1 is marked Release and still in process, so its count
    // becomes 0; abstract 2 is not marked and keeps 3; abstract 3 is marked but no longer in
    // process, so there is no count to clear and the call must cope with that.
    s->gEditDB->execute("INSERT INTO ImportEditResult (AbsRefID, ErrorMessage, Disposition, UserID) VALUES "
                        "(1, 'a', 'Release', 'TST'), (2, 'b', 'InProcess', 'TST'), (3, 'c', 'Release', 'TST')");
    runs->failures().ClearReleasedEditsErrors();
    EXPECT_EQ(editsError(*s->gInProcessDB, 1), 0);
    EXPECT_EQ(editsError(*s->gInProcessDB, 2), 3);
}

} // namespace

} // namespace quarnel::editruns::test
