/*
 * Checks the shell's small helpers for text, tables, files, lists and form names. Each test builds
 * what it needs, be it a temporary directory, a SQLite file, a scripted message box or a fake
 * list, so no state passes from one to the next. Text positions count from 1 with 0 for not found,
 * while list positions count from 0 with -1 for not found.
 */
#include "ShellUtilities.h"

#include "ComError.h"
#include "MessageBox.h"
#include "ShellCoreFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quarnel;
using namespace quarnel::shell;
namespace fs = std::filesystem;

namespace {

TEST(ReplaceText, WorksFromTheEndSoTheReplacementMayHoldTheFindText)
{
    EXPECT_EQ(ReplaceText(Variant("R&D"), Variant("&"), Variant("&&")).concatText(), "R&&D");
    // Working from the end gives "a&b&&c" and then "a&&b&&c". Inserted text lies to the right of
    // what is still to be searched, so its own "&" is not replaced again.
    EXPECT_EQ(ReplaceText(Variant("a&b&c"), Variant("&"), Variant("&&")).concatText(), "a&&b&&c");
    // Overlapping occurrences: the rightmost wins.
    EXPECT_EQ(ReplaceText(Variant("aaa"), Variant("aa"), Variant("X")).concatText(), "aX");
    EXPECT_EQ(ReplaceText(Variant("none"), Variant("&"), Variant("&&")).concatText(), "none");
    // Null comes back as null, not as empty text or an error.
    EXPECT_TRUE(ReplaceText(Variant::null(), Variant("&"), Variant("&&")).isNull());
}

TEST(FindLast, GivesTheLastPositionOrZero)
{
    EXPECT_EQ(FindLast(Variant("a&b&c"), Variant("&")), 4);
    // Matches may overlap: "aa" stands at 1 and at 2 in "aaa", and 2 is the answer.
    EXPECT_EQ(FindLast(Variant("aaa"), Variant("aa")), 2);
    EXPECT_EQ(FindLast(Variant("abc"), Variant("x")), 0);
    // An empty search text counts as not found, not as a match at the end.
    EXPECT_EQ(FindLast(Variant("abc"), Variant("")), 0);
}

TEST(TableAndColumnChecks, CompareWithoutRegardToCase)
{
    test::TempDir tmp;
    const fs::path file = tmp / "t.db";
    test::makeDatabase(file, "CREATE TABLE EditConfigOptions (CSCalculation INTEGER)");
    auto c = Connection::create();
    c->open(connectionStringFor(file), "", "");
    EXPECT_TRUE(TableExists("editconfigoptions", *c));
    EXPECT_FALSE(TableExists("editresults_accumulate", *c));
    EXPECT_TRUE(ColumnExists("cscalculation", "EditConfigOptions", *c));
    EXPECT_FALSE(ColumnExists("erroroption", "EditConfigOptions", *c));
    // False means that the table exists without the column; a missing table raises instead.
    EXPECT_THROW(ColumnExists("x", "NoSuchTable", *c), ComError);
    c->close();
    EXPECT_FALSE(TableExists("EditConfigOptions", *c));   // any failure gives false
}

TEST(CheckReadOnly, WritableFilePassesWithoutAQuestion)
{
    test::TempDir tmp;
    test::writeFile(tmp / "b.txt", "x");
    ScriptedMessageBox boxes;
    EXPECT_TRUE(CheckReadOnly(tmp / "b.txt"));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST(CheckReadOnly, ReadOnlyFileAsksAndYesMakesItWritable)
{
    test::TempDir tmp;
    const fs::path f = tmp / "b.txt";
    test::writeFile(f, "x");
    // Each pass makes the file read-only again and starts a new message box, so the Yes pass does
    // not depend on what No left behind and shown() counts one question.
    for (MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        fs::permissions(f, fs::perms::owner_read);
        ScriptedMessageBox boxes;
        boxes.answer(answer);
        EXPECT_EQ(CheckReadOnly(f), answer == MsgResult::Yes);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text,
                  "Quarnel can not process read only files.\rDo you want to reset the read only attribute of file?");
        EXPECT_EQ(boxes.shown()[0].title, std::string("Quarnel"));
        EXPECT_EQ(boxes.shown()[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::None);
        const bool writable = (fs::status(f).permissions() & fs::perms::owner_write) != fs::perms::none;
        EXPECT_EQ(writable, answer == MsgResult::Yes);
    }
}

TEST(CheckReadOnly, MissingFileRaisesToTheCaller)
{
    test::TempDir tmp;
    EXPECT_THROW(CheckReadOnly(tmp / "missing.txt"), ComError);
}

class FakeList : public ListControl {
public:
    std::vector<std::string> items;
    // Starts at a position the test never selects, so a missing setListIndex call would show.
    int32_t index = 5;
    int32_t listCount() const override { return static_cast<int32_t>(items.size()); }
    std::string listItem(int32_t i) const override { return items.at(static_cast<size_t>(i)); }
    void setListIndex(int32_t i) override { index = i; }
};

TEST(SelectListItem, SelectsTheFirstExactMatchOrKeepsTheSelection)
{
    FakeList list;
    list.items = {"ALL FIELDS", "PATIENT", "TUMOR", "PATIENT"};
    EXPECT_EQ(SelectListItem(list, "PATIENT"), 1);
    EXPECT_EQ(list.index, 1);
    EXPECT_EQ(SelectListItem(list, "tumor"), -1);   // binary compare
    EXPECT_EQ(list.index, 1);
}

TEST(IsFormLoaded, ComparesNamesInUpperCase)
{
    EXPECT_TRUE(IsFormLoaded({"frmMainMDI", "frmMain"}, "FRMMAIN"));
    // "frmMain" is the beginning of "frmMainMDI", but the whole name must match.
    EXPECT_FALSE(IsFormLoaded({"frmMainMDI"}, "frmMain"));
}

} // namespace
