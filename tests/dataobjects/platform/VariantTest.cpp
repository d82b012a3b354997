/*
 * Pins down how Variant converts between numbers, text, Boolean, Null and empty. The main test
 * runs a table of inputs through four conversions, and outcome turns each result or ComError into
 * text, so values and errors fit in the same columns. Smaller tests cover concatenation and 64-bit
 * integers.
 */
#include "ComError.h"
#include "Variant.h"

#include <gtest/gtest.h>

#include <functional>

using quarnel::ComError;
using quarnel::Variant;

namespace {

// Runs a conversion and returns its value as text, or "err N".
std::string outcome(const std::function<std::string()>& f)
{
    try {
        return f();
    } catch (const ComError& e) {
        return "err " + std::to_string(e.number());
    }
}

// Each expected column holds either the converted value as text or "err N" with the error number.
struct ConversionCase {
    const char* name;
    Variant input;
    const char* cint;    // CInt
    const char* clng;    // CLng
    const char* cstr;    // CStr
    const char* cbool;   // CBool
};

TEST(Variant, ConvertsByTheVbRules)
{
    const ConversionCase cases[] = {
        {"empty", Variant(), "0", "0", "", "0"},
        {"null", Variant::null(), "err 94", "err 94", "err 94", "err 94"},
        {"true", Variant(true), "-1", "-1", "True", "1"},
        {"false", Variant(false), "0", "0", "False", "0"},
        {"half rounds to even (down)", Variant(2.5), "2", "2", "2.5", "1"},
        {"half rounds to even (up)", Variant(3.5), "4", "4", "3.5", "1"},
        {"negative half", Variant(-2.5), "-2", "-2", "-2.5", "1"},
        {"16-bit limit", Variant(int32_t{32767}), "32767", "32767", "32767", "1"},
        {"16-bit overflow", Variant(int32_t{32768}), "err 6", "32768", "32768", "1"},
        {"rounding into overflow", Variant(32767.5), "err 6", "32768", "32767.5", "1"},
        {"32-bit overflow", Variant(2147483648.0), "err 6", "err 6", "2147483648", "1"},
        {"text number with blanks", Variant(" 12 "), "12", "12", " 12 ", "1"},
        {"text with exponent", Variant("1.5E2"), "150", "150", "1.5E2", "1"},
        {"hex text", Variant("&H10"), "16", "16", "&H10", "1"},
        {"empty text", Variant(""), "err 13", "err 13", "", "err 13"},
        {"non-numeric text", Variant("12a"), "err 13", "err 13", "12a", "err 13"},
        {"text True", Variant("true"), "err 13", "err 13", "true", "1"},
        {"large double", Variant(1e20), "err 6", "err 6", "1E+20", "1"},
        {"fraction", Variant(0.1), "0", "0", "0.1", "1"},
    };
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. So 32767.5 becomes 32768,
    // which overflows 16 bits but fits 32. The errors are 6 for overflow, 13 for a type mismatch
    // and 94 for Null. True converts to -1 as a number; the 1 in the last column is only this
    // test's way of writing it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome([&] { return std::to_string(c.input.toInt16()); }), c.cint);
        EXPECT_EQ(outcome([&] { return std::to_string(c.input.toInt32()); }), c.clng);
        EXPECT_EQ(outcome([&] { return c.input.toText(); }), c.cstr);
        EXPECT_EQ(outcome([&] { return std::string(c.input.toBool() ? "1" : "0"); }), c.cbool);
    }
}

TEST(Variant, ConcatenationTurnsNullIntoEmptyText)
{
    // Unlike toText, which fails with error 94 on Null, concatText gives empty text.
    EXPECT_EQ(Variant::null().concatText(), "");
    EXPECT_EQ(Variant(int16_t{7}).concatText(), "7");
    EXPECT_EQ(Variant(true).concatText(), "True");
}

TEST(Variant, LargeDatabaseIntegersBecomeDoubles)
{
    EXPECT_EQ(Variant::fromInt64(5).type(), quarnel::VarType::Int32);
    // 2^40 does not fit in 32 bits, but a double holds it exactly.
    EXPECT_EQ(Variant::fromInt64(int64_t{1} << 40).type(), quarnel::VarType::Double);
    // Null and empty are different values.
    EXPECT_FALSE(Variant::null() == Variant());
}

} // namespace
