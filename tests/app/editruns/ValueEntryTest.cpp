// The value entry in the editing window on the demo edits: a field selected,
// a value typed and Enter pressed, as a registrar corrects an abstract; what
// reached the record, the in-process store, the engine and the error counts.

#include "EditRunsFixture.h"
#include "EditorEditRuns.h"
#include "EditorServices.h"
#include "FieldGrid.h"
#include "VexFlexGrid.h"
#include "KetrelBinding.h"
#include "ModEdits.h"
#include "NAACCRLayout.h"
#include "RecordDisplay.h"
#include "StagingWindows.h"
#include "StartEditing.h"
#include "frmCollabLookup.h"
#include "frmCollabResult.h"
#include "frmEditInfo.h"
#include "frmMain.h"

#include "Clock.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTest>

#include <gmock/gmock.h>

#include <chrono>

#include <dlfcn.h>

namespace quarnel::editruns::test {

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Enters values in the editing window as a registrar would, by key and mouse, and compares what
// each entry leaves in the current record, the in-process store, the engine's work record, the
// grid and the message boxes. SetUp fixes today's date, has the base fixture open the window and
// then forgets the boxes shown so far. A test queues its answer to a question before the key press
// or click that raises it, makes the entry with enter(), and cuts single fields out of the
// resulting records with field(). StagingKeysTest builds on the same fixture with staging
// configured, for the F5 and F4 keys.
class ValueEntryTest : public EditorWindowTest {
protected:
    void SetUp() override
    {
        // Today is 15 June 2010 for the date checks.
        clock.set(std::chrono::sys_days{std::chrono::year{2010} / 6 / 15} + std::chrono::hours{12});
        // The clock is set first, so whatever the base set-up reads of today's date is already 15
        // June 2010.
        EditorWindowTest::SetUp();
        // Boxes raised while the window opened are dropped, so a later count of one means the box
        // of the entry under test.
        boxes.clear();
    }
    QLineEdit* valueBox() const { return control<QLineEdit>("txtValidationVal"); }

    // Selects the field of `itemNo`, types `text` into the emptied value box
    // and presses Enter.
    void enter(int32_t itemNo, const std::string& text)
    {
        // A fatal assertion in a helper leaves only the helper. The calling test goes on and then
        // fails at its own checks too.
        ASSERT_TRUE(window->display().SelectFieldByItemNo(itemNo));
        valueBox()->setFocus();
        // Key clicks add to the text already in the box, so a value shown for the selected field
        // would otherwise run together with the typed one.
        valueBox()->clear();
        QTest::keyClicks(valueBox(), QString::fromStdString(text));
        QTest::keyClick(valueBox(), Qt::Key_Return);
    }
    // Cuts the field called `name` out of a fixed-width record. An empty record, as engineRecord()
    // returns on failure, makes substr throw for any field that does not start in the first
    // column.
    std::string field(const std::string& record, const std::string& name) const
    {
        const NAACCRLayout& l = *s->gNAACCRLayout;
        const int16_t f = l.IndexByFieldName(name);
        // The layout counts columns from 1 and substr from 0: a field that starts at column 10
        // with length 1 is read from offset 9.
        return record.substr(static_cast<size_t>(l.FieldStart(f) - 1), static_cast<size_t>(l.FieldLength(f)));
    }
    std::string stored(int32_t absRefId) const
    {
        return abstractText(*s->gInProcessDB, absRefId);
    }
    // Reads the engine's own copy of the record, so a test can tell a value that reached the
    // engine from one that only reached the program's copies.
    std::string engineRecord() const
    {
        // The engine library the edits objects loaded, already in the process.
        void* engine = dlopen(KETREL_LIBRARY_BUILD_PATH, RTLD_NOW | RTLD_NOLOAD);
        // With RTLD_NOLOAD dlopen loads nothing and returns null unless the library is already in
        // the process, so a null here means the edits objects did not load it from this path.
        EXPECT_NE(engine, nullptr);
        if (!engine)
            return {};
        // The function type comes from the declaration through decltype, which does not evaluate
        // its operand, so the test needs no link to the symbol itself.
        const auto recordPtr = reinterpret_cast<decltype(&::KZ_GetRecordPtr)>(dlsym(engine, "KZ_GetRecordPtr"));
        const char* p = recordPtr ? recordPtr(edits::shared().workRecord) : nullptr;
        // Gives back only the reference taken above. The edits objects still hold theirs, so the
        // library stays loaded and `p` can be copied on the next line.
        dlclose(engine);
        return p ? std::string(p) : std::string();
    }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> t;
        for (const auto& b : boxes.shown())
            t.push_back(b.title.value_or(""));
        return t;
    }

    FakeClock clock;
};

// These are NAACCR item numbers, as SelectFieldByItemNo takes them, not grid rows or layout
// indexes.
constexpr int32_t kSex = 220, kBirthDate = 240, kDxCounty = 90;
// Compared character for character, with the carriage return between the two sentences.
constexpr const char* kPasses = "This abstract passes all edit checks.\rDo you want to move to the next abstract?";

TEST_F(ValueEntryTest, ACorrectedValueIsStoredEverywhereAndThePassingAbstractOffersTheNext)
{
    ASSERT_EQ(shownId(), "102");
    // The starting point: abstract 102 has one error, its Sex of 7, so a single valid code is
    // enough to make it pass.
    ASSERT_EQ(editsError(*s->gInProcessDB, 102), 1);
    boxes.answer(MsgResult::No);
    enter(kSex, "1");

    // The same value is looked up in four places that are kept apart: the current record, the
    // store, the engine and the layout's field values. An update that missed one would leave them
    // disagreeing.
    EXPECT_EQ(field(s->gCurrentRecord, "Sex"), "1");
    EXPECT_EQ(field(stored(102), "Sex"), "1");
    EXPECT_EQ(field(engineRecord(), "Sex"), "1");
    EXPECT_EQ(s->gNAACCRLayout->fieldvalue(s->gNAACCRLayout->IndexByFieldName("Sex")), "1");
    EXPECT_EQ(editsError(*s->gInProcessDB, 102), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, kPasses);
    EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::YesNo);
    // No: the abstract stays, its counters refreshed.
    EXPECT_EQ(shownId(), "102");
    EXPECT_EQ(control<QLabel>("lblFailureRecRemaining")->text(), "1");

    // The same value again changes nothing and runs nothing.
    boxes.clear();
    // An unchanged value must not raise the passing question again, although the abstract still
    // passes.
    enter(kSex, "1");
    EXPECT_THAT(boxes.shown(), IsEmpty());
}

TEST_F(ValueEntryTest, YesOnThePassingAbstractShowsTheNextErringOne)
{
    boxes.answer(MsgResult::Yes);
    enter(kSex, "2");
    // The window has moved on to 103 by now, so the value is looked for in the store under 102: it
    // must have been written before the move.
    EXPECT_EQ(field(stored(102), "Sex"), "2");
    EXPECT_EQ(shownId(), "103");
}

TEST_F(ValueEntryTest, DatesAreCheckedAndStoredAsEightDigits)
{
    // `storedAs` and `shownAs` count only for accepted rows, and `title` only for refused ones.
    struct Case {
        const char* typed;
        const char* message;   // empty: accepted
        const char* title;
        const char* storedAs;
        const char* shownAs;
    };
    // The refused rows come first, so they are compared with the date the abstract came with.
    // 06/16/2010 is refused for being one day after the fixed today. 02/30/2004 is no calendar
    // day, yet 99 passes as a day and 99/99/9999 as a whole date. A short day is filled up:
    // 12/3/2004 is stored as 12032004.
    const Case cases[] = {
        {"123120041", "Typed value is not a valid date", "Quarnel", "", ""},
        {"1/2/04", "Invalid date format for BirthDate", "Field Value Error: Date", "", ""},
        {"02/30/2004", "Invalid date format for 'BirthDate'.", "Field Value Error", "", ""},
        {"06/16/2010", "Date entered for 'BirthDate' is later than today's date.", "Field Value Error", "", ""},
        {"AB/CD/EFGH", "Invalid date format for 'BirthDate'.", "Field Value Error", "", ""},
        // Slashes separate a month, a day and a year of four digits.
        {"13/01/195", "Invalid date format for 'BirthDate'.", "Field Value Error", "", ""},
        {"1/2/2004/", "Invalid date format for 'BirthDate'.", "Field Value Error", "", ""},
        {"12/3/2004", "", "", "12032004", "12/03/2004"},
        {"06/99/2004", "", "", "06992004", "06/99/2004"},
        {"99/99/9999", "", "", "99999999", "99/99/9999"},
        {"1/23/2004", "", "", "01232004", "01/23/2004"},
        {"12312004", "", "", "12312004", "12/31/2004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.clear();
        // Read anew for each row, since an accepted row changes the date the next one starts from.
        const std::string before = field(stored(102), "BirthDate");
        enter(kBirthDate, c.typed);
        if (*c.message) {
            // This assertion ends the whole test, not just the row, and the trace above names the
            // typed text it stopped at.
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, c.message);
            EXPECT_EQ(boxes.shown()[0].title.value_or(""), c.title);
            EXPECT_EQ(field(stored(102), "BirthDate"), before);
            EXPECT_EQ(field(s->gCurrentRecord, "BirthDate"), before);
        } else {
            // No passing question comes either: Sex is still 7, so abstract 102 keeps its error
            // whatever the birth date.
            EXPECT_THAT(boxes.shown(), IsEmpty());
            EXPECT_EQ(field(stored(102), "BirthDate"), c.storedAs);
            EXPECT_EQ(field(engineRecord(), "BirthDate"), c.storedAs);
            // The grid shows the date as typed dates are shown.
            EXPECT_EQ(window->grdFieldValue().TextMatrix(
                          s->gNAACCRLayout->FieldRow(s->gNAACCRLayout->IndexByNAACCRItemNo(kBirthDate)), 1)
                          .c_str(),
                      std::string(c.shownAs));
        }
    }
}

TEST_F(ValueEntryTest, AValueLongerThanTheFieldIsRefusedAndReachesNothing)
{
    // A copy of the whole record, so the checks below would also notice a change outside the
    // county field.
    const std::string record = s->gCurrentRecord;
    window->display().SelectFieldByItemNo(kDxCounty);
    // The county box takes more than the field so that a name can be typed.
    valueBox()->setText("12345");
    QTest::mouseClick(control<QPushButton>("cmdOk"), Qt::LeftButton);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title.value_or(""), "Field Value Error");
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(s->gCurrentRecord, record);
    EXPECT_EQ(stored(102), record);
    EXPECT_EQ(field(engineRecord(), "Sex"), "7");

    boxes.clear();
    // The county field is three wide, so 12 is filled with a zero on the left and stored as 012.
    // Sex still reads 7 at its own columns, which shows that the write left that field in place.
    enter(kDxCounty, "12");
    EXPECT_EQ(field(stored(102), "DxCounty"), "012");
    EXPECT_EQ(field(stored(102), "Sex"), "7");
}

TEST_F(ValueEntryTest, TheBeginningOfALabelTheListSelectedAcceptsItsCode)
{
    boxes.answer(MsgResult::No);
    // The letter f is no code, but it begins a label in the list. Enter takes that entry's code,
    // so both the store and the box end with 2.
    enter(kSex, "f");
    EXPECT_EQ(field(stored(102), "Sex"), "2");
    EXPECT_EQ(valueBox()->text(), "2");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, kPasses);

    boxes.clear();
    // Abstract 102 is still on screen because the question was answered No. 5 is refused, and the
    // 2 stored before stays.
    enter(kSex, "5");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title.value_or(""), "Field Value Error");
    EXPECT_EQ(field(stored(102), "Sex"), "2");
}

TEST_F(ValueEntryTest, ATablePromptedValueMustBeAListedCode)
{
    window->display().SelectFieldByItemNo(kSex);
    auto* list = control<QListWidget>("ValidationList");
    // The list is filled by hand, so the outcome rests on these two entries alone: the code stands
    // before the tabs, and 3 is not among them.
    list->clear();
    list->addItems({" 1\t\tMALE", " 2\t\tFEMALE"});
    // enter() would select the field again first; setting the text and pressing OK works on the
    // list as it was just filled.
    valueBox()->setText("3");
    QTest::mouseClick(control<QPushButton>("cmdOk"), Qt::LeftButton);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text,
              "Value '3' not found in the listed selections.\n\nPlease select an item from listed selections for "
              "'Sex'.\n\nConsult your Cancer Registry if you think additional items should be listed.");
    EXPECT_EQ(field(stored(102), "Sex"), "7");

    // A list of hints only accepts any value; an empty value blanks the field.
    boxes.clear();
    list->clear();
    list->addItem("No Choice List for This Field");
    // A Sex of 1 makes the abstract pass and raises the question. No keeps 102 on screen for the
    // blanking below.
    boxes.answer(MsgResult::No);
    valueBox()->setText("1");
    QTest::mouseClick(control<QPushButton>("cmdOk"), Qt::LeftButton);
    EXPECT_EQ(field(stored(102), "Sex"), "1");
    window->display().SelectFieldByItemNo(kSex);
    // Erase only empties the box; it takes the OK after it to write the field. Sex is one column
    // wide, so it is stored as one space, not as an empty string.
    QTest::mouseClick(control<QPushButton>("cmdFldErase"), Qt::LeftButton);
    EXPECT_EQ(valueBox()->text(), "");
    QTest::mouseClick(control<QPushButton>("cmdOk"), Qt::LeftButton);
    EXPECT_EQ(field(stored(102), "Sex"), " ");
}

// The keys the window previews: arrows move the grid row from the value box
// but not from the controls that keep them; F5 stages a staging output field.
TEST_F(ValueEntryTest, ArrowsMoveTheGridRowExceptWhereAControlKeepsThem)
{
    editor::EditorSession& e = editorServices.editorSession();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->display().SelectFieldByItemNo(kSex);
    const int32_t row = e.gCurrentRow;
    // Row 1 is the first field row, so starting at 2 or below it leaves room for the net move of
    // one row up.
    ASSERT_GE(row, 2);
    valueBox()->setFocus();
    QTest::keyClick(valueBox(), Qt::Key_Down);
    EXPECT_EQ(e.gCurrentRow, row + 1);
    // The current field has to follow the row, or the next value would be entered for the field
    // left behind.
    EXPECT_EQ(e.gCurrentField, editor::layoutIndexOfRow(window->grdFieldValue(), row + 1));
    // Two steps up from row + 1 pass the starting row and end at row - 1.
    QTest::keyClick(valueBox(), Qt::Key_Up);
    QTest::keyClick(valueBox(), Qt::Key_Up);
    EXPECT_EQ(e.gCurrentRow, row - 1);
    // Shift with an arrow does nothing here; the text box keeps the arrows.
    QTest::keyClick(valueBox(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(e.gCurrentRow, row - 1);
    auto* text = control<QTextEdit>("txtAllText");
    // The text box can take the focus only while its tab is the one shown.
    control<QTabWidget>("tabAbstrEdits")->setCurrentIndex(4);
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Down);
    EXPECT_EQ(e.gCurrentRow, row - 1);

    // The ends of the grid.
    window->grdFieldValue().setRow(1);
    window->display().selectRow(1);
    valueBox()->setFocus();
    QTest::keyClick(valueBox(), Qt::Key_Up);
    EXPECT_EQ(e.gCurrentRow, 1);
    // Field rows count from 1, so their number is also the last row, where Down has to stay.
    const int32_t last = e.gGridRowCount;
    window->grdFieldValue().setRow(last);
    window->display().selectRow(last);
    valueBox()->setFocus();
    QTest::keyClick(valueBox(), Qt::Key_Down);
    EXPECT_EQ(e.gCurrentRow, last);
}

TEST_F(ValueEntryTest, F4InTheValueBoxOpensTheLookUpTheFieldNames)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->display().SelectFieldByItemNo(400);   // PRIMARYSITE(VexSites) preload
    valueBox()->setFocus();
    QTest::keyClick(valueBox(), Qt::Key_F4);
    // The look-up is found by object name among the application's top-level windows, and only a
    // visible one counts.
    QWidget* sites = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmPSites" && w->isVisible())
            sites = w;
    EXPECT_NE(sites, nullptr);
    EXPECT_THAT(boxes.shown(), IsEmpty());
}

TEST_F(ValueEntryTest, OpenShowsTheEditsHelpOrDescriptionInItsOwnWindow)
{
    control<QTabWidget>("tabAbstrEdits")->setCurrentIndex(2);
    control<QTabWidget>("SSTab1")->setCurrentIndex(1);
    QTest::mouseClick(control<QPushButton>("cmdExpand"), Qt::LeftButton);
    std::vector<editor::frmEditInfo*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* info = qobject_cast<editor::frmEditInfo*>(w))
            windows.push_back(info);
    // One click must open exactly one window; the checks below go on with this pointer.
    ASSERT_EQ(windows.size(), 1u);
    editor::frmEditInfo* info = windows.front();
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->windowTitle(), "Edit Description - Name of Edit: Sex");
    EXPECT_EQ(info->findChild<QPlainTextEdit*>("txtInfo")->toPlainText(),
              "Sex is required and must be a code of the SEX table.");
    control<QTabWidget>("SSTab1")->setCurrentIndex(0);
    QTest::mouseClick(control<QPushButton>("cmdExpand"), Qt::LeftButton);
    // `info` was taken before the second click, so this also expects the open window to be filled
    // anew and not replaced by another.
    EXPECT_EQ(info->windowTitle(), "Edit Help - Name of Edit: Sex");
    EXPECT_EQ(info->findChild<QPlainTextEdit*>("txtInfo")->toPlainText(),
              control<QTextEdit>("txtCorrect")->toPlainText());
}

// Staging configured (all three computations): the editor's F5 and F4 reach
// the program's staging windows.
class StagingKeysTest : public ValueEntryTest {
protected:
    void SetUp() override
    {
        // Set ahead of the base set-up, so the editing window opens with staging already
        // configured.
        csCalculation = 7;
        ValueEntryTest::SetUp();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void press(int32_t itemNo, Qt::Key key)
    {
        ASSERT_TRUE(window->display().SelectFieldByItemNo(itemNo));
        valueBox()->setFocus();
        QTest::keyClick(valueBox(), key);
    }
    staging::StagingWindows& staging() const { return *join->stagingWindows(); }
};

TEST_F(StagingKeysTest, F5OnAStagingOutputFieldShowsTheResultAndStoresTheRecord)
{
    const NAACCRLayout& l = *s->gNAACCRLayout;

    // A year before 2004 is refused.
    const std::string record = s->gCurrentRecord;
    // The date goes into the current record only. The store still holds the old record, which lets
    // the check below show that a refused F5 writes nothing.
    s->gCurrentRecord = withField(l, record, "DxDate", "06152003");
    press(2940, Qt::Key_F5);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Cannot compute collaborative staging on records with Year of Diagnosis earlier "
                                     "than 2004 or unknown year.");
    EXPECT_EQ(staging().resultWindow(), nullptr);
    EXPECT_EQ(stored(102), record);

    // A later year stages: the result window shows, and the record with its
    // derived fields is stored.
    boxes.clear();
    s->gCurrentRecord = withField(l, record, "DxDate", "06152005");
    // The output field is still selected, so F5 is sent without press(), which would select it
    // again.
    QTest::keyClick(valueBox(), Qt::Key_F5);
    EXPECT_THAT(boxes.shown(), IsEmpty());
    staging::frmCollabResult* result = staging().resultWindow();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->isVisible());
    EXPECT_EQ(stored(102), s->gCurrentRecord);
    // This date had been in memory only, so finding it in the store shows that F5 wrote the whole
    // record, not just the derived fields.
    EXPECT_EQ(field(stored(102), "DxDate"), "06152005");

    // Its OK re-runs the edits on the abstract and unloads it.
    QTest::mouseClick(result->findChild<QPushButton*>("cmdOk"), Qt::LeftButton);
    // A window released with deleteLater goes only when its deferred delete event is handled, so
    // that event is sent here before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(staging().resultWindow(), nullptr);

    // Any other field: F5 does nothing.
    const std::string staged = s->gCurrentRecord;
    press(kSex, Qt::Key_F5);
    EXPECT_THAT(boxes.shown(), IsEmpty());
    EXPECT_EQ(staging().resultWindow(), nullptr);
    EXPECT_EQ(s->gCurrentRecord, staged);
}

TEST_F(StagingKeysTest, F4OnAStagingInputOpensTheSchemaTableAndAPickedCodeIsTheValue)
{
    constexpr int32_t kCsExtension = 2810;   // COLLABLOOKUP(2)
    press(kCsExtension, Qt::Key_F4);
    EXPECT_THAT(boxes.shown(), IsEmpty());
    staging::frmCollabLookup* lookup = staging().lookupWindow();
    ASSERT_NE(lookup, nullptr);
    EXPECT_TRUE(lookup->isVisible());
    EXPECT_EQ(lookup->findChild<QLabel*>("lblTable")->text(), "CS Extension");

    // A single code picked from the table goes to the value box.
    QTableWidget* grid = lookup->grid();
    int row = -1;
    // Takes the first row below row 0 whose code is a single one. An entry with a hyphen, such as
    // 10-20, is a range and gives no one value to enter.
    for (int r = 1; r < grid->rowCount() && row < 0; ++r)
        if (grid->item(r, 0) && !grid->item(r, 0)->text().contains('-'))
            row = r;
    ASSERT_GT(row, 0);
    grid->setCurrentCell(row, 1);
    // Without this, an empty box and an empty cell would pass as equal in the next check.
    EXPECT_FALSE(valueBox()->text().isEmpty());
    EXPECT_EQ(valueBox()->text(), grid->item(row, 0)->text());

    // Selecting another field unloads the schema table window.
    ASSERT_TRUE(window->display().SelectFieldByItemNo(kSex));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(staging().lookupWindow(), nullptr);
}

} // namespace

} // namespace quarnel::editruns::test
