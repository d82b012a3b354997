// The error list and error detail: what the editor's error area shows for
// the messages of a run, with the window stood in by a recorder and the
// edit texts from the real engine or a scripted source.

#include "EditRunsFixture.h"
#include "ErrorPane.h"

#include <gmock/gmock.h>

namespace quarnel::editruns::test {

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The error area as the pane sees it. Choosing another entry of the list
// raises its selection handler, as the real list does.
class RecordingPane : public editor::ErrorListView, public editor::EditInfoView, public ErrorPaneView {
public:
    // Null until SetUp wires it. The engine test points it at its own pane, since selectError
    // calls back into whichever pane is set here.
    ErrorPane* pane = nullptr;
    std::vector<std::string> errors, fields;
    // -1 means that nothing is selected; the first entry of either list is 0.
    int32_t selected = -1, selectedField = -1;
    std::string header, caption, editNameLabel, description, correction, shownNumber;
    std::vector<int32_t> gridRows;   // the rows the grid has
    // Both start at row 1, so the tests that expect the grid to stay put first move it to row 2.
    int32_t gridRow = 1, topRow = 1;

    // Only the two lists, their selections and the caption are emptied. The header, the labels,
    // both texts and the grid position keep what they last held.
    void clear() override
    {
        clearErrors();
        clearFields();
        caption.clear();
    }
    // Resetting the selection matters as much as emptying the list: with 0 left in selected,
    // choosing entry 0 of the refilled list would count as no change and raise no handler.
    void clearErrors() override
    {
        errors.clear();
        selected = -1;
    }
    void addError(const std::string& t) override { errors.push_back(t); }
    int32_t errorCount() const override { return static_cast<int32_t>(errors.size()); }
    void selectError(int32_t index) override
    {
        // Choosing the entry that is already selected raises nothing.
        if (index == selected)
            return;
        // Stored before the handler runs, so a handler that selects the same index again returns
        // at once instead of recursing.
        selected = index;
        if (pane)
            pane->cmbErrors_Click(index);
    }
    void clearFields() override
    {
        fields.clear();
        selectedField = -1;
    }
    void addField(const std::string& t) override { fields.push_back(t); }
    int32_t fieldCount() const override { return static_cast<int32_t>(fields.size()); }
    // Unlike selectError, this raises no handler; it only records the index.
    void selectField(int32_t index) override { selectedField = index; }
    void setResultHeader(const std::string& t) override { header = t; }
    void setMessageCaption(const std::string& t) override { caption = t; }
    void setEditNameLabel(const std::string& t) override { editNameLabel = t; }
    void setDescription(const std::string& t) override { description = t; }
    void setCorrection(const std::string& t) override { correction = t; }
    std::string recordNumber() const override { return shownNumber; }
    // Refuses any row missing from gridRows, so a pane that passes on a field's -1 row gets an
    // exception here and not a silent move.
    void setGridRow(int32_t row) override
    {
        if (std::find(gridRows.begin(), gridRows.end(), row) == gridRows.end())
            throw ComError(30009, "VexFlexGrid", "Invalid Row value");
        gridRow = row;
    }
    void showGridRowOnTop(int32_t row) override
    {
        // Only the lower bound is checked here: 0 and -1 throw, while a row past the end of the
        // grid is accepted.
        if (row < 1)
            throw ComError(30009, "VexFlexGrid", "Invalid Row value");
        topRow = row;
    }
    void selectInvolvedField(int32_t itemNo) override { selectedItems.push_back(itemNo); }
    std::vector<int32_t> selectedItems;   // the fields made the editor's selected field
};

// Answers with the same two texts whatever edit is asked for, and counts the questions so that a
// test can prove none was put.
class ScriptedTexts : public EditTexts {
public:
    std::string Description(int32_t, int32_t) override
    {
        ++calls;
        return description;
    }
    std::string Help(int32_t, int32_t) override
    {
        ++calls;
        return help;
    }
    // The help is left empty by default, which is what makes the pane show kNoHelpText.
    std::string description = "What the edit checks.", help;
    int calls = 0;
};

// Builds one message the way a run would leave it, with a pair of item number and shown text for
// each field. A handle of -1 stands for a message without an engine handle.
std::shared_ptr<edits::EditError> message(const std::string& text, const std::string& edit,
                                          std::vector<std::pair<int32_t, std::string>> fields, int32_t handle = 1)
{
    auto e = std::make_shared<edits::EditError>();
    e->setErrMsg(text);
    e->setEditName(edit);
    e->setMsgType("Error:   ");
    // The three blanks at the end stay in the caption. The tests expect five blanks before the
    // edit name, so the pane adds two of its own.
    e->setEditSetHnd(handle);
    e->setEditIndex(0);
    auto list = std::make_shared<edits::Collection<edits::ErrorField>>();
    for (const auto& [item, description] : fields) {
        auto f = std::make_shared<edits::ErrorField>();
        f->setFieldNumber(item);
        f->setDescription(description);
        list->Add(f);
    }
    e->setFields(list);
    // The count is kept apart from the list, so it is taken from the same vector to make the two
    // agree; a message without fields gets an empty list and 0.
    e->setFieldCount(static_cast<int32_t>(fields.size()));
    return e;
}

// One recorder plays all three views of the pane, so a test reads the list, the detail and the
// grid from a single object.
class ErrorPaneTest : public EditRunsTest {
protected:
    void SetUp() override
    {
        // The base must go first, because the next line already dereferences runs and s.
        EditRunsTest::SetUp();
        pane = std::make_unique<ErrorPane>(run, runs->lists(), *s->gNAACCRLayout, view, view, view, texts);
        view.pane = pane.get();
        // The abstract the window claims to show. The header test stores its rows under the same
        // 102.
        view.shownNumber = "102";
        sexRow = 7;
        // Gives item 220 a place in the grid. Row 7 is neither the starting row 1 nor the parked
        // row 2, so a move to it is visible.
        s->gNAACCRLayout->setFieldRow(s->gNAACCRLayout->IndexByNAACCRItemNo(220), static_cast<int16_t>(sexRow));
        view.gridRows = {1, 2, sexRow};
    }
    // Replaces the whole collection, so nothing from an earlier call remains. An empty list gives
    // an empty collection, not a null pointer.
    void messages(std::initializer_list<std::shared_ptr<edits::EditError>> list)
    {
        run.gEditErrors = std::make_shared<edits::EditErrors>();
        for (const auto& m : list)
            run.gEditErrors->Add(m);
    }

    // view and texts are declared before pane, which is built on them, so that pane is destroyed
    // first.
    RecordingPane view;
    ScriptedTexts texts;
    std::unique_ptr<ErrorPane> pane;
    int32_t sexRow = 0;
};

// Selecting entry 0 makes the recorder raise cmbErrors_Click, so the test covers both the filling
// of the list and the detail that follows from the selection.
TEST_F(ErrorPaneTest, ListsTheMessagesAndShowsTheFirstWithItsFieldOnTop)
{
    messages({message("Sex code is not valid", "Sex", {{220, "Sex = 7"}}),
              message("Race 1 is not valid", "Race 1", {{160, "Race1 = 55"}})});
    pane->ShowEditResults();
    EXPECT_THAT(view.errors, ElementsAre("Sex code is not valid", "Race 1 is not valid"));
    EXPECT_EQ(view.selected, 0);
    EXPECT_EQ(view.caption, "Error:     Sex");
    EXPECT_THAT(view.fields, ElementsAre("Sex = 7"));
    EXPECT_EQ(view.selectedField, 0);
    EXPECT_EQ(view.editNameLabel, "Name of Edit: Sex");
    EXPECT_EQ(view.description, "What the edit checks.");
    EXPECT_EQ(view.correction, kNoHelpText);
    EXPECT_EQ(view.gridRow, sexRow);
    EXPECT_EQ(view.topRow, sexRow);
    // The highlighted field is also the one the value panel edits.
    EXPECT_THAT(view.selectedItems, ElementsAre(220));
    // The count is of messages, not of fields.
    EXPECT_EQ(view.header, "Edit Results [Error Count = 2]");
    EXPECT_THAT(boxes.shown(), IsEmpty());
}

// The messages supply the count and the stored rows supply the word RELEASED, independently: one
// marked row with no messages still gives "[Error Count = 0] RELEASED".
TEST_F(ErrorPaneTest, HeaderCarriesReleasedOnlyWhenTheFirstStoredRowIsMarked)
{
    struct Row {
        const char* name;
        std::vector<const char*> dispositions;   // the abstract's stored rows
        int messages;
        const char* header;
    } rows[] = {
        {"no stored rows, no messages", {}, 0, "Edit Results [Error Count = 0]"},
        {"marked, with messages", {"Release", "InProcess"}, 1, "Edit Results [Error Count = 1] RELEASED"},
        {"marked, count 0", {"Release"}, 0, "Edit Results [Error Count = 0] RELEASED"},
        {"first row not marked", {"InProcess", "Release"}, 1, "Edit Results [Error Count = 1]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The cases share one database, so the rows of the case before must go first.
        s->gEditDB->execute("DELETE FROM ImportEditResult");
        // Inserted in the order listed, so the first disposition belongs to the first stored row.
        // In the last case that is InProcess, and the Release after it does not count.
        for (const char* d : r.dispositions)
            s->gEditDB->execute("INSERT INTO ImportEditResult (AbsRefID, ErrorMessage, Disposition, UserID) VALUES "
                                "(102, 'x', ?, ?)",
                                {Variant(d), Variant(s->gUserId)});
        messages({});
        for (int i = 0; i < r.messages; ++i)
            run.gEditErrors->Add(message("m", "e", {{220, "Sex = 7"}}));
        pane->ShowEditResults();
        EXPECT_EQ(view.header, r.header);
    }
}

TEST_F(ErrorPaneTest, AnAmpersandInTheEditNameIsDoubledForTheLabels)
{
    messages({message("Sex and site disagree", "Sex & Site", {{220, "Sex = 7"}})});
    // Messages are numbered from 1 here, while the entries of the list on screen start at 0.
    pane->ShowEditErrorDetail(1);
    // In a label a single ampersand marks the shortcut letter and is not drawn; two of them show
    // one.
    EXPECT_EQ(view.caption, "Error:     Sex && Site");
}

// Row 2 exists in the grid and differs from the recorder's starting row, so both a move and a
// reset to 1 would be noticed.
TEST_F(ErrorPaneTest, AMessageNamingNoFieldLeavesTheGridWhereItIs)
{
    view.gridRow = 2;
    view.topRow = 2;
    messages({message("The record fails a whole-record check", "Whole Record", {})});
    pane->ShowEditResults();
    EXPECT_EQ(view.selected, 0);
    EXPECT_EQ(view.editNameLabel, "Name of Edit: Whole Record");
    EXPECT_THAT(view.fields, IsEmpty());
    EXPECT_EQ(view.gridRow, 2);
    EXPECT_EQ(view.topRow, 2);
    EXPECT_THAT(view.selectedItems, IsEmpty());
    EXPECT_THAT(boxes.shown(), IsEmpty());
}

TEST_F(ErrorPaneTest, AFieldOutsideTheDisplayTypeIsAnnouncedOnceAndTheGridStays)
{
    // A row of -1 takes the field out of the grid. Handing it to setGridRow would throw, so the
    // pane has to notice it beforehand.
    s->gNAACCRLayout->setFieldRow(s->gNAACCRLayout->IndexByNAACCRItemNo(220), -1);
    view.gridRow = 2;
    messages({message("Sex code is not valid", "Sex", {{220, "Sex = 7"}})});
    pane->ShowEditResults();
    EXPECT_EQ(view.gridRow, 2);
    // An assertion that stops the test, because the lines below read the first box and there may
    // be none.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Selected field Sex is not in the Display Type");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Information);
}

// The scripted source has a description ready, so seeing the fallback, with calls still at 0,
// shows that the handle of -1 alone decided it.
TEST_F(ErrorPaneTest, NoEngineHandleGivesBothFallbacksWithoutAskingTheEngine)
{
    messages({message("Sex code is not valid", "Sex", {{220, "Sex = 7"}}, -1)});
    pane->GetEditHelpTexts(1);
    EXPECT_EQ(view.description, kNoDescriptionText);
    EXPECT_EQ(view.correction, kNoHelpText);
    EXPECT_EQ(texts.calls, 0);
}

TEST_F(ErrorPaneTest, ADetailThatFailsIsShownInABoxAndTheProgramGoesOn)
{
    messages({});
    // Asks for the third message of an empty collection. The failure must end in a box, not leave
    // the call as an exception.
    pane->ShowEditErrorDetail(3);
    ASSERT_EQ(boxes.shown().size(), 1u);
    // Only the opening is compared; the rest is the text of the error itself.
    EXPECT_THAT(boxes.shown()[0].text, ::testing::StartsWith("Error occurred while moving to error field: "));
    EXPECT_EQ(boxes.shown()[0].title, "Quarnel");
}

TEST_F(ErrorPaneTest, TheEngineGivesTheDescriptionWordWrappedAndNoHelpForTheDemoEdit)
{
    std::string record = demoAbstract("sex 7", 102);
    putInProcess({{102, record}});
    // The run fills the messages that the pane then lists, so it must come before ShowEditResults.
    ASSERT_EQ(runs->RunEdits_Batch(record, true), 1);
    EngineEditTexts engine;
    ErrorPane real(run, runs->lists(), *s->gNAACCRLayout, view, view, view, engine);
    // Without this the recorder would raise the selection on the fixture's pane, which asks the
    // scripted texts and not the engine.
    view.pane = &real;
    real.ShowEditResults();
    EXPECT_EQ(view.description, "Sex is required and must be a code of the SEX table.");
    EXPECT_EQ(view.correction, kNoHelpText);
    EXPECT_THAT(view.fields, ElementsAre(::testing::EndsWith(" = 7")));
    // Walks the text line by line, stepping two characters over each line break. The present text
    // has 52 characters and no break, so at becomes 52, from becomes 54 and the loop ends after
    // one pass.
    for (size_t from = 0, at; from < view.description.size(); from = at + 2) {
        at = view.description.find("\r\n", from);
        // The last line has no break after it. Left at npos, at + 2 would wrap round to 1 and the
        // loop would never end.
        if (at == std::string::npos)
            at = view.description.size();
        EXPECT_LE(at - from, 77u);
    }
}

// The answer is the number of fields and then their item numbers, parted by bars. A stretch covers
// first up to, but not including, first + width: 116 with width 2 covers columns 116 and 117, so
// Sex at 118 is out.
TEST_F(ErrorPaneTest, FieldsAtColumnCountsTheFieldsUnderAStretch)
{
    struct Row {
        int32_t first, width;
        const char* expected;
    } rows[] = {
        {118, 1, "1|220"},        // Sex alone
        {117, 2, "2|210|220"},    // the field before it too
        {119, 3, "1|230"},        // Sex ends just before the stretch
        {116, 2, "2|200|210"},    // Sex starts at first + width: not counted
    };
    for (const Row& r : rows)
        EXPECT_EQ(pane->FieldsAtColumn(r.first, r.width), r.expected) << r.first << "+" << r.width;
}

} // namespace

} // namespace quarnel::editruns::test
