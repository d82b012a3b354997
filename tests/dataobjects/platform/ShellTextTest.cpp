/*
 * Checks four text helpers: cutting at a NUL, replacing inside a Variant, quoting for SQL and
 * quoting for the shell. The first three are compared with fixed results, while shell words are
 * mostly checked by letting a real shell read them back.
 */
#include "ShellText.h"

#include <cstdio>

#include <gtest/gtest.h>

using quarnel::ReplaceVariant;
using quarnel::shellWord;
using quarnel::SQLQuote;
using quarnel::StripNulls;
using quarnel::Variant;

namespace {

TEST(ShellText, StripNullsCutsAtTheFirstNul)
{
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs; a plain literal would already end at the first one.
    EXPECT_EQ(StripNulls("abc\0def\0"s), "abc");
    EXPECT_EQ(StripNulls("\0abc"s), "");
    EXPECT_EQ(StripNulls("abc"), "abc");
    // Long engine buffers are cut the same way, however far the NUL lies.
    std::string longText(40000, 'x');
    // Position 35000 lies beyond what a signed 16-bit length can hold.
    longText[35000] = '\0';
    EXPECT_EQ(StripNulls(longText).size(), 35000u);
}

TEST(ShellText, ReplaceVariant)
{
    const struct {
        const char* name;
        const char* text;
        const char* find;
        const char* repl;
        int16_t mode;
        const char* expected;
    } cases[] = {
        {"every occurrence", "a-b-c", "-", "+", 0, "a+b+c"},
        {"case significant", "aAa", "a", "x", 0, "xAx"},
        {"case ignored", "aAa", "a", "x", 1, "xxx"},
        {"replacement holding the find text", "aa", "a", "aa", 0, "aaaa"},
        {"overlapping finds go left to right", "aaa", "aa", "b", 0, "ba"},
        {"empty find changes nothing", "abc", "", "x", 0, "abc"},
        {"no occurrence", "abc", "z", "x", 0, "abc"},
    };
    // Mode 0 compares exactly and mode 1 ignores case. Inserted text is not searched again, so
    // "aa" becomes "aaaa" and the replacing ends. In "aaa" the match takes the first two letters,
    // leaving "ba".
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceVariant(Variant(c.text), c.find, c.repl, c.mode).toText(), c.expected) << c.name;
    EXPECT_TRUE(ReplaceVariant(Variant::null(), "a", "b", 0).isNull());
}

TEST(ShellText, SQLQuoteDoublesApostrophesAndReplacesBars)
{
    EXPECT_EQ(SQLQuote(Variant("O'Brien")).toText(), "O''Brien");
    // The replacement closes the quoted text, joins chr(124) to it and opens the quotes again.
    EXPECT_EQ(SQLQuote(Variant("a|b")).toText(), "a' & chr(124) & 'b");
    // The apostrophes of the bar's replacement are not doubled again.
    EXPECT_EQ(SQLQuote(Variant("'|")).toText(), "''' & chr(124) & '");
    EXPECT_TRUE(SQLQuote(Variant::null()).isNull());
}

// What the shell reads back from a word a box gives is the word itself.
TEST(ShellText, ShellWordsReadBackAsTheyWere)
{
    const std::string words[] = {"/opt/quarnel/Raw", "/opt/quarnel/Raw \xc3\x9c", "it's", "$(id) `id` \"x\" \\ !",
                                 "a'b\"c", ""};
    for (const std::string& word : words) {
        // printf %s adds no newline, so the output can be compared byte for byte.
        const std::string command = "printf %s " + shellWord(word);
        FILE* shell = ::popen(command.c_str(), "r");
        ASSERT_NE(shell, nullptr);
        std::string read;
        char buffer[256];
        // Reads to the end before pclose, since closing early could break the pipe under the
        // command.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;)
            read.append(buffer, n);
        EXPECT_EQ(::pclose(shell), 0) << command;
        EXPECT_EQ(read, word) << command;
    }
    EXPECT_EQ(shellWord("/opt/quarnel/InProcess"), "/opt/quarnel/InProcess") << "a plain word stands as it is";
}

} // namespace
