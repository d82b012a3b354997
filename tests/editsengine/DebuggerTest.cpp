// The runtime debugger through a scripted presenter: the pattern, the panes,
// stepping, running and closing, and the window of an edit that does not run.

#include "Debugger.h"
#include "EditSetFixture.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "LogicFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace ketrel::test {
namespace {

// Answers from a script (Step once it runs out) and keeps every window.
class ScriptedPresenter : public quarnel::EditDebugPresenter {
public:
    // Each window shown uses up one answer from the front.
    std::deque<int32_t> answers;
    std::vector<quarnel::EditDebugWindow> windows;

    int32_t show(const quarnel::EditDebugWindow& window) override
    {
        // The window is copied before the answer is chosen, so one answered with Close is counted
        // too.
        windows.push_back(window);
        if (answers.empty())
            return quarnel::EditDebugStep;
        const int32_t a = answers.front();
        answers.pop_front();
        return a;
    }
    // Form 1 is a stop at a line, form 2 the finished window and form 3 the note for an edit that
    // did not run.
    int formCount(int32_t form) const
    {
        int n = 0;
        for (const auto& w : windows)
            n += w.form == form ? 1 : 0;
        return n;
    }
};

// Three lines: int a; a = 1; return fail;
std::string threeLines()
{
    return logic(intVar("a") + "\n" + assign("a", num(1)) + "\n" + ret("Q"));
}

// Tests call start() themselves, since some need other byte code or no presenter.
class DebuggerTest : public ::testing::Test {
protected:
    void SetUp() override { quarnel::setEditDebugPresenter(&presenter_); }
    void TearDown() override
    {
        // The engine holds a bare pointer to presenter_, which dies with the fixture, and the
        // debug pattern would otherwise outlast the test.
        quarnel::setEditDebugPresenter(nullptr);
        KZ_SetDebug("");
        KZ_Exit();
    }

    // Loads a set of two edits: the first runs the given byte code on SITE, the second passes on
    // SEX. It returns void because the ASSERT macros leave the function with a plain return.
    void start(std::string byteCode = threeLines())
    {
        EditSetMetafile m;
        m.edits = {{"Site checked", 31, {kSite}, std::move(byteCode), "", ""},
                   {"Sex checked", 32, {kSex}, passLogic(), "", ""}};
        m.sets = {{"DBG", {0, 1}}};
        record_ = startWith(m.build(), dir_.path().string());
        int32_t status = 0;
        ASSERT_EQ(KZ_LoadEditSet(&set_, "DBG", &status, 1), 0);
        // Only the first four columns are filled, which gives SITE its value and leaves SEX empty
        // for the SKIPEMPTY case.
        const std::string text = "C509";
        ASSERT_EQ(KZ_UpdateRecordEx(record_, text.data(), 1, 4), 0);
    }

    void runBatch()
    {
        int32_t count = 0;
        ASSERT_EQ(KZ_RunBatch(set_, 0, &count), 0);
    }

    ScriptedPresenter presenter_;
    quarnel::test::TempDir dir_;
    int32_t record_ = -1;
    int32_t set_ = 0;
};

TEST_F(DebuggerTest, PatternIsUpperCasedCutAndMatchedAnywhere)
{
    start();
    struct Case {
        const char* name;
        std::string pattern;
        std::string edit;
        bool matches;
    };
    // The last case matches only because the pattern is cut: its digits past the 50th character do
    // not occur in the edit's name. After a leading star the rest of the pattern does not count.
    const Case cases[] = {
        {"lower case letters match any case", "site", "Site checked", true},
        {"contained anywhere", "CHECK", "Site checked", true},
        {"not contained", "grade", "Site checked", false},
        {"a star first matches every edit", "*nothing", "Sex checked", true},
        {"empty switches debugging off", "", "Site checked", false},
        {"kept to 50 characters", std::string(50, 'A') + "0123456789", std::string(50, 'A') + "XYZ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(KZ_SetDebug(c.pattern.c_str()), 0);
        EXPECT_EQ(KZi_DebugMatches(c.edit), c.matches);
        EXPECT_EQ(KZ_GetDebug(0), 0);
    }
}

TEST_F(DebuggerTest, PaneTakesATextOnlyBelowItsLimit)
{
    start();
    KZi_DebugAppend(KZi_DebugPane::Clear, {});
    KZi_DebugAppend(KZi_DebugPane::Notes, std::string(1990, 'n'));
    // 1990 + 10 would reach 2000, so the whole text is refused rather than shortened; the 9
    // characters below bring the pane to 1999 and are taken.
    KZi_DebugAppend(KZi_DebugPane::Notes, std::string(10, 'x'));
    EXPECT_EQ(KZi_DebugPaneText(KZi_DebugPane::Notes).size(), 1990u);
    KZi_DebugAppend(KZi_DebugPane::Notes, std::string(9, 'y'));
    EXPECT_EQ(KZi_DebugPaneText(KZi_DebugPane::Notes).size(), 1999u);
}

TEST_F(DebuggerTest, StepStopsAtEveryLineThenShowsTheFinishedWindow)
{
    start();
    // The pattern matches the first edit only, so the second adds no windows to the counts below.
    ASSERT_EQ(KZ_SetDebug("site"), 0);
    runBatch();
    ASSERT_EQ(presenter_.formCount(1), 3) << "one window per line";
    ASSERT_EQ(presenter_.formCount(2), 1);
    const auto& first = presenter_.windows.front();
    EXPECT_EQ(first.caption, "KETREL Runtime Debugger  -  Debugging: Site checked");
    EXPECT_TRUE(first.stepEnabled);
    EXPECT_EQ(first.fields, "SITE\t \"C509\"\r\n");
    EXPECT_NE(first.logic.find("   1\t"), std::string::npos);

    const auto& last = presenter_.windows.back();
    EXPECT_EQ(last.form, 2);
    EXPECT_EQ(last.caption, "KETREL Runtime Debugger  -  Finished: Site checked");
    EXPECT_FALSE(last.stepEnabled) << "only Close works once finished";
    EXPECT_NE(last.notes.find("**** Exited Edit at Line 3. Return value = Failed ****\r\n"), std::string::npos);
    EXPECT_NE(last.variables.find("long a\t 1"), std::string::npos);
    EXPECT_NE(last.logic.find("   3\t"), std::string::npos);
}

TEST_F(DebuggerTest, RunStopsNoMoreUntilTheEndAndCloseStopsEverything)
{
    start();
    ASSERT_EQ(KZ_SetDebug("site"), 0);
    presenter_.answers = {quarnel::EditDebugRun};
    runBatch();
    EXPECT_EQ(presenter_.formCount(1), 1);
    EXPECT_EQ(presenter_.formCount(2), 1);

    presenter_.windows.clear();
    presenter_.answers = {quarnel::EditDebugClose};
    runBatch();
    EXPECT_EQ(presenter_.windows.size(), 1u) << "no finished window after Close";

    // The next run of the edit starts stepping again.
    presenter_.windows.clear();
    // The Close answer has been used up, so the presenter steps again, and the three stops show
    // that the engine did not carry Close over.
    runBatch();
    EXPECT_EQ(presenter_.formCount(1), 3);
}

TEST_F(DebuggerTest, EditThatDoesNotRunGetsANoteWindow)
{
    start();
    // Option 8 suppresses the edit at index 1, the second in the set, so it gets a note window in
    // place of any stepping.
    int32_t options = 8;
    ASSERT_EQ(KZ_EditOptions(set_, 1, &options), 0);
    ASSERT_EQ(KZ_SetDebug("sex"), 0);
    runBatch();
    ASSERT_EQ(presenter_.windows.size(), 1u);
    const auto& w = presenter_.windows.front();
    EXPECT_EQ(w.form, 3);
    // Here the edit's name appears in upper case, while the windows of a running edit keep its own
    // spelling.
    EXPECT_EQ(w.caption, "KETREL Runtime Debugger  -  Finished: SEX CHECKED");
    EXPECT_EQ(w.notes, "Edit is suppressed\r\n");
    EXPECT_EQ(w.variables, "");
    EXPECT_FALSE(w.stepEnabled);

    // SKIPEMPTY names the empty field.
    presenter_.windows.clear();
    options = 512;
    ASSERT_EQ(KZ_EditOptions(set_, 1, &options), 0);
    int32_t count = 0;
    ASSERT_EQ(KZ_RunBatch(set_, 1, &count), 0);
    ASSERT_EQ(presenter_.windows.size(), 1u);
    EXPECT_EQ(presenter_.windows.front().notes, "Edit pre-empted by SKIPEMPTY option; field \"SEX\" is empty.");
}

TEST_F(DebuggerTest, WithoutAPresenterTheRunGoesOn)
{
    quarnel::setEditDebugPresenter(nullptr);
    start();
    // The star matches both edits, so both are debugged with nobody to answer.
    ASSERT_EQ(KZ_SetDebug("*"), 0);
    int32_t count = 0;
    ASSERT_EQ(KZ_RunBatch(set_, 0, &count), 0);
    EXPECT_EQ(count, 1);
    // The first edit returns fail, so this note can only come from the second: the batch went past
    // the first edit without waiting for an answer.
    EXPECT_NE(KZi_DebugPaneText(KZi_DebugPane::Notes).find("Return value = Passed"), std::string::npos);
}

TEST_F(DebuggerTest, LongLogicScrollsToItsLastFifteenLines)
{
    // One declaration and 39 assignments make 40 lines, so with fifteen in view the top line of
    // the finished window is 40 - 15 = 25.
    std::string main = intVar("a");
    for (int i = 0; i < 39; ++i)
        main += "\n" + assign("a", num(i));
    start(logic(main));
    ASSERT_EQ(KZ_SetDebug("site"), 0);
    presenter_.answers = {quarnel::EditDebugRun};
    runBatch();
    ASSERT_FALSE(presenter_.windows.empty());
    EXPECT_EQ(presenter_.windows.back().logicTopLine, 40 - 15);
}

} // namespace
} // namespace ketrel::test
