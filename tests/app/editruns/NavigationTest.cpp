// Moving among the in-process abstracts on the demo edits, with the editing
// window stood in by recorders.

#include "ReferenceNumber.h"
#include "EditRunsFixture.h"
#include "Navigation.h"
#include "RunEditsScr.h"

#include <gmock/gmock.h>

#include <map>

namespace quarnel::editruns::test {

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// For tests that need the run's results but not its progress. Percent stays 0 whatever is set.
class NullProgress : public RunEditsProgress {
public:
    void Show() override {}
    void SetEditSetName(const std::string&) override {}
    int32_t Percent() const override { return 0; }
    void SetPercent(int32_t) override {}
    void BringToFront() override {}
    void Unload() override {}
};

// The editing window: the record-number box, the buttons, the counters,
// and the abstracts shown (by AbsRefID), as the record display shows them.
class RecordingWindow : public EditRunHost, public editor::NavigationBarView, public NavigationView {
public:
    void PopulateRecord(const std::string& record, bool show) override
    {
        // A record that is not to be shown changes nothing here, so shown lists only what reached
        // the screen.
        if (!show)
            return;
        // The column constant counts from 1 and substr from 0, hence the - 1. The blanks must go
        // so that the box can be compared with a plain number such as "103".
        box = vb::Trim(record.substr(inprocess::kReferenceNumberColumn - 1, inprocess::kReferenceNumberWidth));
        current = std::stoi(box);
        shown.push_back(current);
        // The buttons are refreshed last, once the box and the current abstract already name the
        // new record, since both can be read back through this window.
        if (nav) {
            nav->UpdateErringNavButtons();
            nav->UpdateAllNavButtons();
        }
    }
    void ShowEditResults() override {}
    // Keeps the latest state of each button, which is what the tests check after a move.
    void setNavigationButtonEnabled(editor::NavigationButton b, bool enabled) override { buttons[b] = enabled; }
    void setFailureRecRemaining(const std::string& t) override { records = t; }
    void setFailureMsgRemaining(const std::string& t) override { messages = t; }
    void showErrorTabs() override {}
    void setDefaultPointer() override {}
    std::string recordNumber() const override { return box; }
    void setRecordNumber(const std::string& t) override { box = t; }
    int32_t currentAbsRefId() const override { return current; }
    void showEditingPanel() override {}
    void selectGridRow() override { ++rowSelections; }
    void refreshMenus() override {}
    void offerReports() override { ++reportOffers; }
    void showUserStatus(const std::string&) override {}

    // Not owned. It stays null until start has built the Navigation, and PopulateRecord skips the
    // button updates until then.
    Navigation* nav = nullptr;
    std::string box, records, messages;
    int32_t current = 0;
    // Every display is appended, even of the same abstract twice, so a growing size reveals a
    // repeat that the last id alone would hide.
    std::vector<int32_t> shown;
    std::map<editor::NavigationButton, bool> buttons;
    int rowSelections = 0;
    int reportOffers = 0;
};

class NavigationTest : public EditRunsTest {
protected:
    // In working order: 101 clean, 102 erring, 103 clean, 104 erring.
    void start(std::vector<std::pair<int32_t, std::string>> abstracts = {})
    {
        // Without an argument the four abstracts described above are used; a test that needs
        // another mix passes its own.
        if (abstracts.empty())
            abstracts = {{101, demoAbstract("clean abstract", 101)},
                         {102, demoAbstract("sex 7", 102)},
                         {103, demoAbstract("clean abstract", 103)},
                         {104, demoAbstract("born after diagnosis", 104)}};
        putInProcess(abstracts);
        runs->setHost(&window);
        // The lists ask the window which abstract is on screen, so the text in the box influences
        // where they stand after a rebuild.
        runs->lists().recordNumber = [this] { return window.box; };
        // Counted and not acted on, so a test can tell that the end was reported and how often.
        runs->lists().endOfBundle = [this] { ++endsOfBundle; };
        nav = std::make_unique<Navigation>(*runs, window, window, window);
        window.nav = nav.get();
        NullProgress progress;
        // The run stores the error counts and builds both lists; before it there are no positions
        // to move among.
        RunEditsScr(*runs, false, progress);
    }
    // Types the text and Enter; returns what became of the key.
    int32_t jump(const std::string& typed)
    {
        window.box = typed;
        // 13 is the Enter key. The handler takes it by reference and sets it to 0 when it has used
        // the key up.
        int32_t key = 13;
        nav->txtRecordNum_KeyPress(key);
        return key;
    }
    // 0 when no abstract has been shown yet.
    int32_t onScreen() const { return window.shown.empty() ? 0 : window.shown.back(); }

    RecordingWindow window;
    std::unique_ptr<Navigation> nav;
    int endsOfBundle = 0;
};

// The handlers are called even while their buttons are disabled, so the bounds must hold in the
// moves themselves and not only in the buttons.
TEST_F(NavigationTest, AbsoluteMovesStopAtBothEnds)
{
    start();
    jump("101");
    EXPECT_EQ(onScreen(), 101);
    EXPECT_FALSE(window.buttons[editor::NavigationButton::cmdBkd]);
    EXPECT_TRUE(window.buttons[editor::NavigationButton::cmdFwd]);
    // Prev at the first abstract shows it again: never position 0.
    nav->cmdBkd_Click();
    EXPECT_EQ(onScreen(), 101);
    EXPECT_EQ(run.lists.gAllIndex, 1);
    // From 101 the three steps pass 102 and 103 and end on 104, the fourth and last position.
    for (int i = 0; i < 3; ++i)
        nav->cmdFwd_Click();
    EXPECT_EQ(onScreen(), 104);
    EXPECT_FALSE(window.buttons[editor::NavigationButton::cmdFwd]);
    nav->cmdFwd_Click();
    EXPECT_EQ(onScreen(), 104);
    EXPECT_EQ(run.lists.gAllIndex, 4);
    // Counts the erring abstracts, 102 and 104, not the four in the store.
    EXPECT_EQ(window.records, "2");
    EXPECT_THAT(boxes.shown(), IsEmpty());
}

// The erring list is 0, 102, 104. From clean 101 the position is already 1, the place of 102, so
// Next goes to position 2 and shows 104.
TEST_F(NavigationTest, ErringMovesStopAtTheEndsAndPrevParksAtZero)
{
    start();
    jump("101");
    EXPECT_EQ(run.lists.gErringIndex, 1);
    nav->cmdErrRecFwd_Click();
    EXPECT_EQ(onScreen(), 104);
    EXPECT_FALSE(window.buttons[editor::NavigationButton::cmdErrRecFwd]);
    nav->cmdErrRecFwd_Click();
    EXPECT_EQ(onScreen(), 104);
    nav->cmdErrRecBwd_Click();
    EXPECT_EQ(onScreen(), 102);
    EXPECT_FALSE(window.buttons[editor::NavigationButton::cmdErrRecBwd]);
    // The size is kept because showing 102 again would leave the id on screen unchanged; only a
    // longer list would give it away.
    const size_t shownBefore = window.shown.size();
    nav->cmdErrRecBwd_Click();
    EXPECT_EQ(run.lists.gErringIndex, 0);
    EXPECT_EQ(window.shown.size(), shownBefore);
    EXPECT_FALSE(window.buttons[editor::NavigationButton::cmdErrRecBwd]);
    // From the parked position 0 the next step is 1, which brings 102 back.
    nav->cmdErrRecFwd_Click();
    EXPECT_EQ(onScreen(), 102);
}

TEST_F(NavigationTest, AbsolutePrevOntoTheOnlyErringAbstractLeavesErringNextEnabled)
{
    start({{101, demoAbstract("sex 7", 101)}, {102, demoAbstract("clean abstract", 102)}});
    jump("102");
    nav->cmdBkd_Click();
    EXPECT_EQ(onScreen(), 101);
    // The position stays at 0, before the only erring abstract, although that abstract is on
    // screen. This is why Next is still enabled and shows 101 again.
    EXPECT_EQ(run.lists.gErringIndex, 0);
    EXPECT_TRUE(window.buttons[editor::NavigationButton::cmdErrRecFwd]);
    EXPECT_FALSE(window.buttons[editor::NavigationButton::cmdErrRecBwd]);
    nav->cmdErrRecFwd_Click();
    EXPECT_EQ(onScreen(), 101);
}

// With a single clean abstract it is both first and last, and the erring list has nothing to move
// to, so all four buttons are off.
TEST_F(NavigationTest, EmptyListsDisableTheButtonsAndMoveNowhere)
{
    start({{101, demoAbstract("clean abstract", 101)}});
    jump("101");
    EXPECT_FALSE(window.buttons[editor::NavigationButton::cmdErrRecFwd]);
    EXPECT_FALSE(window.buttons[editor::NavigationButton::cmdErrRecBwd]);
    EXPECT_FALSE(window.buttons[editor::NavigationButton::cmdBkd]);
    EXPECT_FALSE(window.buttons[editor::NavigationButton::cmdFwd]);
    EXPECT_EQ(window.records, "0");
    const size_t shownBefore = window.shown.size();
    nav->cmdErrRecFwd_Click();
    EXPECT_EQ(window.shown.size(), shownBefore);

    // The store emptied behind the lists' back: the next fetch ends the bundle.
    s->gInProcessDB->execute("DELETE FROM tblProcessHeld");
    // Deleting rows does not touch the lists of ids, so both are rebuilt by hand before the move.
    runs->lists().RecordErringAbstracts();
    runs->lists().RecordAllAbstracts();
    nav->cmdFwd_Click();
    EXPECT_EQ(endsOfBundle, 1);
    // The end of the bundle is reported without anything new being shown.
    EXPECT_EQ(window.shown.size(), shownBefore);
    EXPECT_THAT(boxes.shown(), IsEmpty());
}

TEST_F(NavigationTest, TheRecordNumberBoxTakesDigitsAndRefusesBlankOrMissingIds)
{
    start();
    // The 0 shows that Enter was used up by a successful jump.
    EXPECT_EQ(jump("103"), 0);
    EXPECT_EQ(onScreen(), 103);
    EXPECT_EQ(run.lists.gAllIndex, 3);

    jump("999");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "The abstract with entered Absrefid does not exist in database");
    EXPECT_EQ(boxes.shown()[0].title, "Quarnel");
    // After a refused number the box goes back to the abstract that is still on screen.
    EXPECT_EQ(window.box, "103");
    EXPECT_EQ(onScreen(), 103);

    // A blank box is refused before the key is looked at.
    EXPECT_EQ(jump("  "), 13);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].text, "Absrefid can not be blank");
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::Stop);
    EXPECT_EQ(window.box, "103");

    // 99999999999 is above 2147483647, the largest 32-bit value, and must end in a box like any
    // other unknown number, not in a conversion error.
    jump("99999999999");   // too large for an AbsRefID
    EXPECT_EQ(boxes.shown().size(), 3u);

    // 8 is Backspace, which has to pass so that the number can be corrected. A refused key comes
    // back as 0.
    for (const auto& [key, kept] : std::vector<std::pair<int32_t, bool>>{
             {'7', true}, {'0', true}, {8, true}, {'a', false}, {'-', false}, {' ', false}}) {
        // The handler writes to its argument, so it gets a copy; key stays as it was for the
        // failure message.
        int32_t k = key;
        nav->txtRecordNum_KeyPress(k);
        EXPECT_EQ(k != 0, kept) << key;
    }
}

// The same clean abstract is run twice, and only the answer differs: No stays on 103, Yes goes to
// 104.
TEST_F(NavigationTest, RunEditsOnACleanAbstractAsksAndYesMovesToTheNextErringOne)
{
    start();
    jump("103");
    // The answer has to be set before the call, because the question is asked inside it.
    boxes.answer(MsgResult::No);
    nav->RunEdits();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "This abstract passes all edit checks.\rDo you want to move to the next abstract?");
    EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(onScreen(), 103);

    boxes.answer(MsgResult::Yes);
    nav->RunEdits();
    EXPECT_EQ(onScreen(), 104);
    // Two runs but one row selection: it belongs to the move.
    EXPECT_EQ(window.rowSelections, 1);
}

TEST_F(NavigationTest, RunEditsOnAnErringAbstractStoresItsCountAndRefreshes)
{
    start();
    jump("102");
    // The value is corrected in the record on screen.
    s->gCurrentRecord = withField(*s->gNAACCRLayout, s->gCurrentRecord, "Sex", "2");
    // The store gets the same correction as the record in memory, so the two agree when the edits
    // run.
    s->gInProcessDB->execute("UPDATE tblProcessHeld SET Abstract = ? WHERE AbsRefID = 102",
                             {Variant(s->gCurrentRecord)});
    // Once corrected, the abstract passes, so the question about moving on comes up and needs an
    // answer.
    boxes.answer(MsgResult::No);
    nav->RunEdits();
    EXPECT_EQ(editsError(*s->gInProcessDB, 102), 0);
    // Not the number twelve: Fix is 1 and the new value is 2, joined into one text.
    EXPECT_EQ(s->gEditDB->scalar("SELECT Fix || NewValue FROM ImportEditResult WHERE AbsRefID = 102").concatText(),
              "12");
    // Slot 0 is a filler, so positions count from 1. With 102 gone from the list, one erring
    // abstract remains.
    EXPECT_THAT(run.lists.gErringIds, ElementsAre(0, 104));
    EXPECT_EQ(window.records, "1");
}

TEST_F(NavigationTest, AfterAnAbstractLeavesTheStoreTheNextErringOneIsShownThenTheRestThenTheEnd)
{
    start();
    jump("102");
    // Both lists are rebuilt before the next abstract is asked for; otherwise they would still
    // hold the id that has just left the store.
    const auto leave = [this](int32_t id) {
        s->gInProcessDB->execute("DELETE FROM tblProcessHeld WHERE AbsRefID = ?", {Variant(id)});
        runs->lists().RecordErringAbstracts();
        runs->lists().RecordAllAbstracts();
        nav->ShowNextAbstract();
    };
    leave(102);
    EXPECT_EQ(onScreen(), 104);
    // Without 102 the full list is 101, 103, 104, so 104 now stands at position 3.
    EXPECT_EQ(run.lists.gAllIndex, 3);
    leave(104);   // no erring abstract left: the one at the all position
    EXPECT_EQ(onScreen(), 103);
    EXPECT_EQ(run.lists.gAllIndex, 1);
    leave(103);
    leave(101);
    EXPECT_EQ(endsOfBundle, 1);
    // Four abstracts left the store and reports were offered four times, the last departure, which
    // ended the bundle, included.
    EXPECT_EQ(window.reportOffers, 4);
}

// Once the store has emptied, the abstracts that come into it next (held
// abstracts pulled back) are shown from the first, whatever abstract the
// record-number box still names.
TEST_F(NavigationTest, AbstractsComingInAfterTheStoreEmptiedAreShownFromTheFirst)
{
    start({{101, demoAbstract("clean abstract", 101)}});
    jump("101");
    s->gInProcessDB->execute("DELETE FROM tblProcessHeld");
    runs->lists().RecordErringAbstracts();
    runs->lists().RecordAllAbstracts();
    nav->ShowNextAbstract();
    // Stops the test here if the end was not reached, since the rest only makes sense from an
    // emptied store.
    ASSERT_EQ(endsOfBundle, 1);
    putInProcess({{105, demoAbstract("clean abstract", 105)}});
    NullProgress progress;
    // The run rebuilds the lists from the store, which now holds only 105.
    RunEditsScr(*runs, false, progress);
    // 105 is clean, so it can only come from the list of all abstracts. The reference number is
    // read back from the record itself.
    EXPECT_EQ(inprocess::referenceNumberOrZero(runs->lists().erringOrNormalAbstract()), 105);
}

} // namespace

} // namespace quarnel::editruns::test
