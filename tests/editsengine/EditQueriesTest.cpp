// Queries of edit sets and edits, edit texts with their word wrap, and
// choice lists.

#include "EditQueries.h"
#include "EditSetFixture.h"
#include "IndexFixture.h"
#include "Ketrel32.h"
#include "LogicFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace ketrel::test {
namespace {

const std::string kSentence = "The date of diagnosis must not lie after the date of first contact.";

// Each test calls start itself instead of using SetUp, so that the damaged-index tests can pass in
// their own index image.
class EditQueriesTest : public ::testing::Test {
protected:
    void TearDown() override { KZ_Exit(); }

    // The metafile of these tests, NAMES.DBF indexed by `namesIndex`.
    void start(const std::string& namesIndex = namesCompoundIndex())
    {
        EditSetMetafile m;
        m.edits = {
            {"Dx date", 21, {kDxDate}, passLogic(), "Checks\t" + kSentence, "Correct the date."},
            {"Site code", 22, {kSite}, passLogic(), "", ""},
            {"Long text", 23, {kSite}, passLogic(), std::string(50, 'x'), ""},
        };
        // FIRST holds all three edits, so an index in that set equals the position in m.edits; 3
        // is the first index beyond it.
        m.sets = {{"FIRST", {0, 1, 2}}, {"SECOND", {1}}};
        MetafileFixture f = m.build();
        // The table has to join the fixture before startWith, which puts the metafile in place and
        // starts the engine on it.
        f.files.push_back({"NAMES.DBF", namesTable(), "", namesIndex, kNamesRecords, 15});
        startWith(f, dir_.path().string());
        int32_t status = 0;
        // The set is stored as "FIRST"; loading it as "first" relies on set names being matched
        // without regard to case.
        ASSERT_EQ(KZ_LoadEditSet(&set_, "first", &status, 1), 0);
    }

    // Fetches a description into a marked buffer. The returned string ends at the first
    // terminator, so a text left unterminated within its length shows up as trailing '#'
    // characters. The reported length goes to lastLength_.
    std::string descript(int32_t edit, int32_t width, int32_t length, int32_t mode, int32_t& result)
    {
        // Marked beyond the length, so that a text written past it shows.
        std::vector<char> buffer(static_cast<size_t>(length) + 8, '#');
        // Guarantees an end for the returned string even if the export writes nothing at all.
        buffer.back() = '\0';
        int32_t textLength = -5;
        result = KZ_GetEditDescript(set_, edit, width, length, &textLength, buffer.data(), mode);
        lastLength_ = textLength;
        return buffer.data();
    }

    quarnel::test::TempDir dir_;
    int32_t set_ = 0;
    int32_t lastLength_ = 0;
};

TEST_F(EditQueriesTest, SetsOfTheMetafileAreCountedAndNamed)
{
    start();
    int32_t count = 0;
    ASSERT_EQ(KZ_GetEditSetCount(&count), 0);
    EXPECT_EQ(count, 2);
    char name[51] = "untouched";
    // Set names are numbered from 1, so 2 is the last one here. Numbers 0 and 3 are refused with
    // -1 and must leave the caller's buffer as it was.
    ASSERT_EQ(KZ_GetEditSetName(2, name), 0);
    EXPECT_STREQ(name, "SECOND");
    strcpy(name, "untouched");
    EXPECT_EQ(KZ_GetEditSetName(0, name), -1);
    EXPECT_EQ(KZ_GetEditSetName(3, name), -1);
    EXPECT_STREQ(name, "untouched");
}

TEST_F(EditQueriesTest, OptionsAreReadAndWrittenWithinTheSet)
{
    start();
    // The argument works both ways: -1 on entry asks for the current word, another value is
    // stored. 512 is the word these edits have after loading.
    int32_t options = -1;
    ASSERT_EQ(KZ_EditOptions(set_, 0, &options), 0);
    EXPECT_EQ(options, 512);
    options = 8;
    ASSERT_EQ(KZ_EditOptions(set_, 0, &options), 0);
    options = -1;
    ASSERT_EQ(KZ_EditOptions(set_, 0, &options), 0);
    EXPECT_EQ(options, 8);
    EXPECT_EQ(KZ_EditOptions(set_, 3, &options), -1);
    EXPECT_EQ(KZ_EditOptions(set_, -1, &options), -1);
    // An index outside the set answers -1, while a handle that names no set answers 307.
    EXPECT_EQ(KZ_EditOptions(0, 0, &options), 307);
}

TEST_F(EditQueriesTest, EditsAreFoundByNameWithoutRegardToCase)
{
    start();
    int32_t index = -1;
    ASSERT_EQ(KZ_GetEditHandle(set_, &index, "SITE CODE"), 0);
    EXPECT_EQ(index, 1);
    // Letter case is ignored but a trailing blank is not. On failure the index is set to 0, which
    // is also a valid index, so callers must look at the result code.
    EXPECT_EQ(KZ_GetEditHandle(set_, &index, "Site code "), -1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(KZ_GetEditHandle(0, &index, "Site code"), 307);

    char name[51];
    ASSERT_EQ(KZ_GetEditName(set_, 2, name), 0);
    EXPECT_STREQ(name, "Long text");
    int32_t fields = -1, failures = -1, warnings = -1, preempted = -1;
    // With a bad handle the outputs are cleared, so the -1 put in beforehand must be gone.
    EXPECT_EQ(KZ_GetEditCounts(0, 0, &fields, &failures, &warnings, &preempted), 315);
    EXPECT_EQ(fields, 0);
    ASSERT_EQ(KZ_GetEditCounts(set_, 0, &fields, &failures, &warnings, &preempted), 0);
    EXPECT_EQ(fields, 1);
    int32_t size = -1;
    EXPECT_EQ(KZ_GetEditSetSize(0, &size), 315);
    EXPECT_EQ(size, 0);
}

TEST_F(EditQueriesTest, DescriptionsAreDeliveredByMode)
{
    start();
    int32_t result = 0;
    EXPECT_EQ(descript(1, 77, 100, 1, result), "");
    EXPECT_EQ(result, -1) << "no description";
    EXPECT_EQ(lastLength_, 0);

    // The length of 10 includes the terminator, so nine of the fifty characters arrive and 9 is
    // reported.
    EXPECT_EQ(descript(2, 77, 10, 2, result), std::string(9, 'x'));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(lastLength_, 9);

    descript(2, 77, 10, 0, result);
    EXPECT_EQ(lastLength_, 50) << "mode 0 measures";

    const std::string wrapped = descript(0, 20, 2000, 1, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(lastLength_, static_cast<int32_t>(wrapped.size()));
    // The tab after the six letters of "Checks" becomes two blanks, up to column 8.
    EXPECT_EQ(wrapped.substr(0, 12), "Checks  The ");

    std::vector<char> help(100);
    int32_t length = 0;
    ASSERT_EQ(KZ_GetEditHelp(set_, 0, 77, 100, &length, help.data(), 1), 0);
    EXPECT_STREQ(help.data(), "Correct the date.");
    EXPECT_EQ(KZ_GetEditHelp(0, 0, 77, 100, &length, help.data(), 1), -2);
    // An index past the end is not an error for this export, whereas handle 0 answers -2.
    EXPECT_EQ(KZ_GetEditHelp(set_, 3, 77, 100, &length, help.data(), 1), 0) << "index beyond the set";
}

TEST_F(EditQueriesTest, LogicOfAPreloadedEditIsRendered)
{
    start();
    char text[200] = {};
    int32_t length = -1;
    ASSERT_EQ(KZ_GetEditLogic(set_, 1, sizeof text, "|", &length, text), 0);
    // The "|" passed in is written as the line end. The length of 15 counts it but not the
    // terminator.
    EXPECT_EQ(std::string(text), "return pass ; |");
    EXPECT_EQ(length, 15);
    EXPECT_EQ(KZ_GetEditLogic(set_, 3, sizeof text, "|", &length, text), 0) << "beyond the set: nothing";
    EXPECT_EQ(KZ_GetEditLogic(0, 0, sizeof text, "|", &length, text), -1);
}

// Splits only at the pair CR LF. A lone CR or LF stays inside its line, so a wrong line end from
// the wrapper would show in the comparisons.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            lines.push_back(line);
            line.clear();
            ++i;
        } else {
            line.push_back(text[i]);
        }
    }
    // The rest is added even when empty, so n line ends give n + 1 lines.
    lines.push_back(line);
    return lines;
}

TEST(WordWrapTest, TextAfterATabContinuesUnderTheTabStop)
{
    const std::string wrapped = KZi_WordWrap("Checks\t" + kSentence, 20, 10000);
    const std::vector<std::string> lines = linesOf(wrapped);
    ASSERT_GT(lines.size(), 3u);
    // "Checks  The date of" has 19 characters. The blank after it would be the 20th and is dropped
    // at the break.
    EXPECT_EQ(lines[0], "Checks  The date of");
    for (size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_LE(lines[i].size(), 20u);
        if (!lines[i].empty()) {
            // Continuation lines start at column 8, where the tab ended on the first line, with
            // exactly eight blanks.
            EXPECT_EQ(lines[i].substr(0, 8), "        ");
            EXPECT_NE(lines[i][8], ' ');
        }
    }
}

TEST(WordWrapTest, Cases)
{
    struct Case {
        const char* name;
        std::string text;
        int32_t width;
        size_t limit;
        std::string expected;
    };
    // "abc defgh" needs 9 columns, so at width 8 the second word moves and the blank before it
    // stays; in "abc de" at width 4 the blank itself is the fourth character and goes. A leading
    // tab gives four blanks and the one after "Checks" gives two, which fits tab stops every four
    // columns. Both CR LF and a lone LF come out as CR LF.
    const Case cases[] = {
        {"a long word breaks at the width", std::string(30, 'a'), 20, 100,
         std::string(20, 'a') + "\r\n" + std::string(10, 'a')},
        {"a word that would end at the width moves", "abc defgh", 8, 100, "abc \r\ndefgh"},
        {"a word that ends before the width stays", "abc defg", 9, 100, "abc defg"},
        {"line ends restart the indent", "\tab\r\ncd\nef", 20, 100, "    ab\r\ncd\r\nef"},
        {"a blank at the width is dropped", "abc de", 4, 100, "abc\r\nde"},
        {"output stops at the limit", "abcdef ghijkl", 20, 5, "abcde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KZi_WordWrap(c.text, c.width, c.limit), c.expected);
    }
}

TEST_F(EditQueriesTest, ChoiceListReadsSelectedColumnsInIndexOrder)
{
    start();
    char widths[21] = {};
    int32_t total = 0, rows = -1;
    // The specification names the table, its index tag and the columns, by number or by name.
    ASSERT_EQ(KZ_InitChoices("NAMES.DBF.NAME(2,name)", "", widths, &total, &rows), 0);
    // widths starts with the number of columns, followed by the width of each: 10 + 4 gives the
    // row width of 14.
    EXPECT_EQ(widths[0], 2);
    EXPECT_EQ(widths[1], 10);
    EXPECT_EQ(widths[2], 4);
    EXPECT_EQ(total, 14);
    EXPECT_EQ(rows, kNamesRecords);

    // From the empty key every row comes, in index order.
    std::vector<char> text(static_cast<size_t>(kNamesRecords * total + 1));
    int32_t copied = 0;
    ASSERT_EQ(KZ_GetChoices(text.data(), 1, kNamesRecords, &copied), 0);
    EXPECT_EQ(copied, kNamesRecords);
    std::string read(text.data());
    ASSERT_EQ(read.size(), static_cast<size_t>(copied * total));
    EXPECT_EQ(read.substr(0, 14), "row 5     ANNA");
    // Compares the four name characters at offset 10 of neighbouring rows. Equal names are
    // allowed, since EVE occurs twice.
    for (int32_t i = 1; i < copied; ++i)
        EXPECT_LE(read.substr(static_cast<size_t>((i - 1) * total + 10), 4),
                  read.substr(static_cast<size_t>(i * total + 10), 4));
    EXPECT_EQ(read.substr(static_cast<size_t>((copied - 1) * total)), "row 6     FRED");

    // Positioned at a key, the list starts a row before it and goes on from
    // where the last read stopped.
    ASSERT_EQ(KZ_InitChoices("NAMES.DBF.NAME(2,name)", "DORA", widths, &total, &rows), 0);
    ASSERT_EQ(KZ_GetChoices(text.data(), 1, 2, &copied), 0);
    EXPECT_EQ(copied, 2);
    EXPECT_STREQ(text.data(), "row 1     CARLrow 4     DORA");
    // Five rows are asked for but three remain, so copied reports 3 and the call still succeeds.
    ASSERT_EQ(KZ_GetChoices(text.data(), 1, 5, &copied), 0);
    EXPECT_EQ(copied, 3) << "to the end";
    EXPECT_STREQ(text.data(), "row 3     EVE row 8     EVE row 6     FRED");
    EXPECT_EQ(KZ_FreeChoices(), 0);
}

TEST_F(EditQueriesTest, ChoiceListRefusals)
{
    start();
    char widths[21] = {};
    int32_t total = 0, rows = -7;
    EXPECT_EQ(KZ_InitChoices("NAMESDBF", "", widths, &total, &rows), 902);
    EXPECT_EQ(KZ_InitChoices("NOSUCH.DBF.TAG", "", widths, &total, &rows), 904);
    EXPECT_EQ(KZ_InitFieldChoices(kSite, "", widths, &total, &rows), 901);
    // The list opens without a tag too, so the caller must not trust the row count in that case.
    ASSERT_EQ(KZ_InitChoices("NAMES.DBF(1)", "", widths, &total, &rows), 0);
    EXPECT_EQ(total, 4);
    EXPECT_EQ(rows, -7) << "without a tag the row count is not written";
}

// Choice lists over damaged copies of the sample index (compact, the table's
// eight records): each opening ends, in bounded time, with its own result and
// row count, and reading the list afterwards delivers only what it counted.
struct ChoiceDamage {
    // Also becomes part of the test name, so it has to be unique and hold only characters that
    // GoogleTest accepts there.
    const char* name;
    std::function<void(std::string&)> apply;
    int32_t opened;     // KZ_InitChoices
    int32_t rows;       // its row count; -7: not written
    int32_t delivered;  // KZ_GetChoices forward, room for 100 rows
};

// A chain of leaves that returns to a leaf with keys is refused with 903. A keyless leaf that
// points to itself adds no rows, so all 8 are kept. A link that leaves the image just ends the
// chain, which keeps the 3 rows of the first leaf.
const ChoiceDamage kChoiceDamages[] = {
    {"sound", [](std::string&) {}, 0, 8, 8},
    {"siblingChainLoopsBackThroughKeys",
     [](std::string& s) { putLE32(s, kNamesLeaf3At + kRightSiblingAt, kNamesLeaf1At); }, 903, -7, 0},
    {"siblingChainLoopsToTheMiddle",
     [](std::string& s) { putLE32(s, kNamesLeaf3At + kRightSiblingAt, kNamesLeaf2At); }, 903, -7, 0},
    {"lastLeafIsItsOwnSibling",
     [](std::string& s) { putLE32(s, kNamesLeaf3At + kRightSiblingAt, kNamesLeaf3At); }, 903, -7, 0},
    {"emptyLeafIsItsOwnSibling",
     [](std::string& s) {
         putLE32(s, kNamesLeaf3At + kRightSiblingAt, 3072);
         // The new leaf is reached at offset 3072, so it must be appended to an image of exactly
         // that length.
         s += leafNode(kNamesLeaf3At, 3072, {});
     },
     0, 8, 8},
    {"siblingOutsideTheImage",
     [](std::string& s) { putLE32(s, kNamesLeaf1At + kRightSiblingAt, 0x7FFFFF00); }, 0, 3, 3},
    {"rootOutsideTheImage", [](std::string& s) { putLE32(s, 0, 0x7FFFFF00); }, 903, -7, 0},
    {"firstLeafKeyCountTooLarge", [](std::string& s) { s[kNamesLeaf1At + 2] = static_cast<char>(0xC8); }, 903, -7, 0},
    {"truncated", [](std::string& s) { s.resize(1500); }, 903, -7, 0},
};

class DamagedChoiceList : public EditQueriesTest, public ::testing::WithParamInterface<ChoiceDamage> {};

TEST_P(DamagedChoiceList, EndsWithItsResult)
{
    std::string index = namesCompactIndex();
    GetParam().apply(index);
    start(index);
    char widths[21] = {};
    int32_t total = 0, rows = -7;
    EXPECT_EQ(KZ_InitChoices("NAMES.DBF.NAME(2,name)", "", widths, &total, &rows), GetParam().opened);
    EXPECT_EQ(rows, GetParam().rows);

    std::vector<char> text(static_cast<size_t>(100 * 14 + 1));
    int32_t copied = -1;
    // Reading after a refused opening is allowed: it answers 0 and copies no rows.
    EXPECT_EQ(KZ_GetChoices(text.data(), 1, 100, &copied), 0);
    EXPECT_EQ(copied, GetParam().delivered);
    // The direction of -1 reads backward from where the forward read stopped. Only an upper bound
    // is checked here.
    EXPECT_EQ(KZ_GetChoices(text.data(), -1, 100, &copied), 0);
    EXPECT_LE(copied, GetParam().delivered);
    EXPECT_EQ(KZ_FreeChoices(), 0);
}

INSTANTIATE_TEST_SUITE_P(Images, DamagedChoiceList, ::testing::ValuesIn(kChoiceDamages),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ketrel::test
