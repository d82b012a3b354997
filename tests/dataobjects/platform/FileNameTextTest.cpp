#include "FileNameText.h"
#include "PgSupport.h"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// A name goes to a database as fileNameAsText, which the connection turns
// into UTF-8 (latin1ToUtf8); it comes back through utf8ToLatin1 and
// fileNameFromText. Names kept before went in as their bytes.
TEST(FileNameText, ANameComesBackAsTheFileSystemSpellsIt)
{
    struct Case {
        const char* label;
        std::string name;       // on disk
        std::string stored;     // the UTF-8 the database holds
    };
    const Case cases[] = {
        {"plain", "DEMO09.TXT", "DEMO09.TXT"},
        {"Latin-1 letters and quotes", "B\xc3\xbcndel \"\xc3\x84\" 'x' n\xc3\xa9.TXT",
         "B\xc3\xbcndel \"\xc3\x84\" 'x' n\xc3\xa9.TXT"},
        // Beyond Latin-1 the program's text cannot hold the name: kept as before.
        {"beyond Latin-1", "\xc5\x81\xc3\xb3" "d\xc5\xba.TXT", pg::latin1ToUtf8("\xc5\x81\xc3\xb3" "d\xc5\xba.TXT")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string stored = pg::latin1ToUtf8(fileNameAsText(c.name));
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(fileNameFromText(pg::utf8ToLatin1(stored)), c.name);
        // The same name kept the way it was before still reads back.
        EXPECT_EQ(fileNameFromText(pg::utf8ToLatin1(pg::latin1ToUtf8(c.name))), c.name);
    }
}

TEST(FileNameText, Utf8IsRecognisedStrictly)
{
    struct Case {
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"", true},
        {"abc", true},
        {"\xc3\xa9", true},
        {"\xe2\x82\xac", true},            // three bytes
        {"\xf0\x9f\x98\x80", true},        // four bytes
        {"\xe9", false},                   // Latin-1
        {"\xc3", false},                   // cut short
        {"\xc0\xaf", false},               // over-long
        {"\xed\xa0\x80", false},           // a surrogate
        {"\xf4\x90\x80\x80", false},       // past U+10FFFF
        {"\x80", false},                   // a lone continuation byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(isUtf8(c.bytes), c.utf8) << testing::PrintToString(c.bytes);
}

} // namespace
} // namespace quarnel
