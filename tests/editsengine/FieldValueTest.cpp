// The field value reader and writer over hand-placed fields of one record,
// and the date forms they convert between.

#include "DateForms.h"
#include "FieldTable.h"
#include "FieldValue.h"
#include "Ketrel32.h"
#include "MemoryTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

using namespace ketrel;

namespace {

// A started engine without metafile and one 100-byte record; fields are put
// into the field table by hand at column 1.
class FieldValueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char none[5] = "NONE";
        ASSERT_EQ(KZ_Init("none", none), 0);
        ASSERT_EQ(KZ_AllocRecord(100, &record), 0);
        buffer = KZ_GetRecordPtr(record);
        KZi_Marks() = KZi_ReadMarks{};
    }
    void TearDown() override { KZ_Exit(); }

    // Field `index` of the given type over columns start..start+length-1.
    int32_t place(int32_t index, const char* type, int32_t length, int32_t start = 1, int32_t localNum = 100)
    {
        KZi_Field& f = *KZi_FieldAt(index);
        KZi_ClearField(f);
        f.localNum = localNum;
        std::strncpy(f.typeCode, type, 2);
        f.layoutId = 9;
        f.start = start;
        f.length = length;
        f.displayWidth = std::strchr("DdLlIi", type[0]) ? std::max(length, 9) : length;
        f.value = buffer + start - 1;
        KZi_FieldTableChanged();
        return index;
    }
    void store(const std::string& bytes, int32_t start = 1)
    {
        std::memcpy(buffer + start - 1, bytes.data(), bytes.size());
    }
    std::string stored(int32_t length, int32_t start = 1) { return std::string(buffer + start - 1, length); }

    int32_t record = -1;
    char* buffer = nullptr;
};

struct DateCase {
    const char* name;
    char form;
    std::string stored;
    int32_t ymd;     // what the date reads as
    int32_t status;  // date status word after reading
    bool blank;
};

std::string binary(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

const DateCase kDates[] = {
    {"form1", '1', "20010315", 20010315, 0, false},
    {"form1UnknownDay", '1', "20010399", 20010399, 0, false},
    {"form1Blank", '1', "        ", 0, 16, true},
    {"form2Binary", '2', binary(20010315), 20010315, 0, false},
    {"form3", '3', "010315", 19010315, 0, false},
    {"form3Zero", '3', "000000", 0, 0, false},
    {"form4Binary", '4', binary(10315), 19010315, 0, false},
    {"form4Zero", '4', binary(0), 0, 0, false},
    {"form5", '5', "01/02/03", 19030102, 0, false},
    {"form5Dashes", '5', "01-02-03", 19030102, 0, false},
    {"form5BlankWithSlashes", '5', "  /  /  ", 0, 16, true},
    {"form5BadMonth", '5', "1A/02/03", 19030002, 8, false},
    {"form5BadDayAndMonth", '5', "1A/0B/03", 19030000, 8, false},
    {"form5BadEverything", '5', "1A/0B/0C", 0, 16, false},
    {"form6", '6', "03/15/2001", 20010315, 0, false},
    {"form6Blank", '6', "  /  /    ", 0, 16, true},
    {"form7", '7', "031501", 19010315, 0, false},
    {"form8", '8', "03152001", 20010315, 0, false},
    {"form8BadYear", '8', "0315200X", 315, 16, false},
    {"form9", '9', "072004", 20040701, 0, false},
    {"form9Zero", '9', "000000", 0, 0, false},
    {"formA", 'A', "0704", 19040701, 0, false},
    {"formAZero", 'A', "0000", 0, 0, false},
};

class DateDecodeTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateDecodeTest, ReadsTheStoredForm)
{
    const DateCase& c = GetParam();
    const KZi_DecodedDate d = KZi_DecodeDate(c.form, c.stored, false);
    EXPECT_EQ(d.ymd, c.ymd);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.blank, c.blank);
}

INSTANTIATE_TEST_SUITE_P(Forms, DateDecodeTest, ::testing::ValuesIn(kDates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DateForms, ABlankFirstMonthDigitPassesOnlyWhenSwitchedOn)
{
    EXPECT_EQ(KZi_DecodeDate('5', " 1/02/03", false).status, 8);
    const KZi_DecodedDate on = KZi_DecodeDate('5', " 1/02/03", true);
    EXPECT_EQ(on.status, 0);
    EXPECT_EQ(on.ymd, 19030102);
    // Only form 5 knows the switch.
    EXPECT_EQ(KZi_DecodeDate('6', " 1/02/2003", true).status, 8);
}

TEST(DateForms, WritesAndConvertsEveryForm)
{
    struct Case {
        char form;
        std::string stored; // 20010315 in this form
        const char* back;   // and read back: two-digit years are 19YY, month forms have day 99
    } cases[] = {
        {'1', "20010315", "20010315"}, {'2', binary(20010315), "20010315"}, {'3', "010315", "19010315"},
        {'4', binary(10315), "19010315"}, {'5', "03/15/01", "19010315"},   {'6', "03/15/2001", "20010315"},
        {'7', "031501", "19010315"},   {'8', "03152001", "20010315"},       {'9', "032001", "20010399"},
        {'A', "0301", "19010399"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.form));
        EXPECT_EQ(KZi_EncodeDate(c.form, "20010315"), c.stored);
        EXPECT_EQ(static_cast<size_t>(KZi_DateFormWidth(c.form)), c.stored.size());
        EXPECT_EQ(KZi_StoredDateToYmdText(c.form, c.stored), c.back);
    }
    EXPECT_EQ(KZi_EncodeDate('Z', "20010315"), "");
    EXPECT_EQ(KZi_DateFormWidth('0'), 0);
}

TEST(DateForms, BlankAndEmptyDatesConvertToBlanks)
{
    EXPECT_EQ(KZi_StoredDateToYmdText('6', "  /  /    "), "        ");
    EXPECT_EQ(KZi_StoredDateToYmdText('5', "  /  /  "), "        ");
    EXPECT_EQ(KZi_StoredDateToYmdText('3', "      "), "        ");
    EXPECT_EQ(KZi_StoredDateToYmdText('9', "      "), "        ");
    EXPECT_EQ(KZi_StoredDateToYmdText('9', "000000"), "00000000");
    EXPECT_EQ(KZi_StoredDateToYmdText('A', "0000"), "00000000");
    EXPECT_EQ(KZi_StoredDateToYmdText('4', binary(0)), "00000000");
    EXPECT_EQ(KZi_StoredDateToYmdText('1', "********"), "99999999");
    // A binary value too wide for a date never makes a longer text.
    EXPECT_EQ(KZi_StoredDateToYmdText('4', binary(-123456789)).size(), 8u);
}

TEST_F(FieldValueTest, ReadsEveryTypeLetter)
{
    struct Case {
        const char* type;
        std::string bytes;
        const char* value;
    } cases[] = {
        {"C", "AB C", "AB C"},          {"c", "ab  ", "ab  "},          {"R", "  42", "  42"},
        {"S", "TEXT", "TEXT"},          {"T", "tx  ", "tx  "},          {"Z", std::string("zz\0\0", 4), "zz"},
        {"I", binary(-42), "-42"},      {"i", binary(7), "7"},          {"L", binary(123456), "123456"},
        {"l", binary(0), "0"},          {"X", "xyz!", "xyz!"},
        // Eight digits are spelt two at a time, others as before.
        {"L", binary(9999999), "9999999"}, {"L", binary(10000000), "10000000"},
        {"L", binary(20240229), "20240229"}, {"L", binary(99999999), "99999999"},
        {"L", binary(100000000), "100000000"}, {"I", binary(-10000000), "-10000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        store(c.bytes);
        const int32_t f = place(0, c.type, 4);
        ASSERT_NE(KZi_FieldValue(f), nullptr);
        EXPECT_STREQ(KZi_FieldValue(f), c.value);
        EXPECT_EQ(KZi_LastValueLength(), std::strlen(c.value)) << "the length the reader keeps";
        EXPECT_STREQ(KZi_FieldValue(-f), c.value) << "the sign of the handle is ignored";
    }
}

// A date read again from the same bytes answers as its first read did (text,
// length, number, marks); new bytes, another form, the blank-first-month
// switch and another field in the same place of the kept dates are read anew.
TEST_F(FieldValueTest, ADateReadAgainAnswersAsItsFirstRead)
{
    struct Read {
        std::string text;
        std::size_t length;
        int32_t number;  // -1: the text is no number's
        int32_t status;
        int32_t blank;
        bool operator==(const Read&) const = default;
    };
    const auto read = [](int32_t f) {
        KZi_Marks().dateStatus = 0;
        Read r{KZi_FieldValue(f), KZi_LastValueLength(), -1, 0, 0};
        int32_t number = 0;
        if (KZi_LastValueNumber(number))
            r.number = number;
        r.status = KZi_Marks().dateStatus;
        r.blank = KZi_Marks().dateBlank;
        return r;
    };
    const auto twice = [&](int32_t f, const Read& expected) {
        EXPECT_EQ(read(f), expected);
        EXPECT_EQ(read(f), expected) << "read again";
    };

    store(" 1/02/03");
    const int32_t f = place(1, "D5", 8);
    twice(f, {"19030002", 8, 19030002, 8, 0});
    KZi_Marks().blankFirstMonthDigit = true;
    twice(f, {"19030102", 8, 19030102, 0, 0});
    store("12/31/99");
    twice(f, {"19991231", 8, 19991231, 0, 0});
    store("        ");
    twice(f, {"        ", 8, -1, 16, 1});
    place(1, "D1", 8);
    store("20010315");
    twice(f, {"20010315", 8, 20010315, 0, 0});

    if (KZi_FieldCount() <= 65)
        KZi_GrowFieldTable(66 - KZi_FieldCount(), KZi_Tag::FieldTable);
    ASSERT_GT(KZi_FieldCount(), 65);
    store("19991231", 21);
    const int32_t g = place(65, "D1", 8, 21);
    EXPECT_EQ(read(g).number, 19991231);
    EXPECT_EQ(read(f).number, 20010315);
    EXPECT_EQ(read(g).number, 19991231);
}

TEST_F(FieldValueTest, DatesReadAsNumbersOrTheirRawText)
{
    store("01/02/03");
    const int32_t f = place(1, "D5", 8);
    EXPECT_STREQ(KZi_FieldValue(f), "19030102");
    EXPECT_EQ(KZi_Marks().lastField, f);

    store("  /  /  ");
    EXPECT_STREQ(KZi_FieldValue(f), "  /  /  ");
    EXPECT_EQ(KZi_Marks().dateBlank, 1);

    KZi_Marks().dateStatus = 0;
    store("1A/02/03");
    EXPECT_STREQ(KZi_FieldValue(f), "19030002");
    EXPECT_EQ(KZi_Marks().dateStatus, 8);
    EXPECT_EQ(KZi_Marks().dateBlank, 0) << "cleared by every read";

    // The reader never clears the status word itself.
    store("01/02/03");
    KZi_FieldValue(f);
    EXPECT_EQ(KZi_Marks().dateStatus, 8);

    store("072004");
    EXPECT_STREQ(KZi_FieldValue(place(2, "D9", 6)), "20040701");
}

TEST_F(FieldValueTest, TheFieldStatusMarkIsStickyAndMissingFieldsReadAsNothing)
{
    store("    ");
    const int32_t blank = place(0, "C", 4);
    store("ABCD", 5);
    const int32_t full = place(1, "C", 4, 5);

    KZi_FieldValue(full);
    EXPECT_EQ(KZi_Marks().fieldStatus, 0);
    KZi_FieldValue(blank);
    EXPECT_EQ(KZi_Marks().fieldStatus, KZi_FIELD_STATUS_EMPTY);
    EXPECT_EQ(KZi_FieldValue(KZi_FieldCount()), nullptr);
    EXPECT_EQ(KZi_Marks().fieldStatus, KZi_FIELD_STATUS_EMPTY) << "the first mark stays";

    KZi_Marks().fieldStatus = 0;
    KZi_FieldAt(full)->value = nullptr;
    EXPECT_STREQ(KZi_FieldValue(full), "");
    EXPECT_EQ(KZi_Marks().fieldStatus, KZi_FIELD_STATUS_MISSING);

    // A NUL before any other character counts as empty.
    KZi_Marks().fieldStatus = 0;
    store(std::string("\0BCD", 4));
    KZi_FieldValue(blank);
    EXPECT_EQ(KZi_Marks().fieldStatus, KZi_FIELD_STATUS_EMPTY);
}

// What a field's bytes read as, worked out here byte by byte: for a text
// type the first `width` bytes up to a NUL, empty when only blanks come
// before a NUL; for another letter (not a date or binary one) all of them up
// to a NUL, empty when the bytes are or the value text within the display
// width is. The buffer holds the bytes copied and its terminator.
struct ExpectedRead {
    std::string text;
    bool empty = false;
    std::string buffer;
};

bool emptyBytes(std::string_view bytes, int32_t n)
{
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(bytes.size()); ++i) {
        if (bytes[static_cast<std::size_t>(i)] == '\0')
            return true;
        if (bytes[static_cast<std::size_t>(i)] != ' ')
            return false;
    }
    return true;
}

ExpectedRead expectedRead(const std::string& bytes, char type, int32_t displayWidth)
{
    const auto length = static_cast<int32_t>(bytes.size());
    ExpectedRead e;
    e.buffer = bytes + '\0';
    if (std::strchr("CRSTZcrstz", type)) {
        // Terminated after the first n; a shorter n leaves the byte after
        // the copy as it was.
        const int32_t n = std::max(std::min(displayWidth, length), 0);
        e.buffer[static_cast<std::size_t>(n)] = '\0';
        if (n < length)
            e.buffer.pop_back();
        e.empty = emptyBytes(bytes, n);
    } else {
        e.empty = emptyBytes(bytes, length) || emptyBytes(e.buffer, std::max(displayWidth, 0));
    }
    e.text = e.buffer.substr(0, e.buffer.find('\0'));
    return e;
}

// The field reader and the field token's reading (text and other fields in
// one pass, eight bytes at a time) answer as the bytes say: the same text,
// buffer and marks, over random bytes with NULs and blanks anywhere, every
// length up to 100 and display widths below, at and above the length.
TEST_F(FieldValueTest, FieldReadsAnswerAsTheirBytesSay)
{
    std::mt19937 random(54);
    const char alphabet[] = {' ', ' ', ' ', '\0', 'A', '7', '\x80', '\xff', '\t'};
    const char* types[] = {"C", "Z", "t", "X"};
    for (int round = 0; round < 4000; ++round) {
        const int32_t length = static_cast<int32_t>(random() % 101);
        const int32_t start = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(101 - length));
        std::string bytes(static_cast<std::size_t>(length), ' ');
        const bool mostlyBlank = random() % 2 == 0;
        for (char& c : bytes)
            c = mostlyBlank && random() % 8 != 0 ? ' ' : alphabet[random() % sizeof alphabet];
        store(bytes, start);
        const char* type = types[random() % std::size(types)];
        const int32_t f = place(0, type, length, start);
        if (random() % 4 == 0)
            KZi_FieldAt(f)->displayWidth = length + static_cast<int32_t>(random() % 5) - 2;
        SCOPED_TRACE(testing::Message() << "round " << round << " type " << type << " length " << length);
        const ExpectedRead expected = expectedRead(bytes, type[0], KZi_FieldAt(f)->displayWidth);

        KZi_Marks() = KZi_ReadMarks{};
        const char* value = KZi_FieldValue(f);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::string(value), expected.text);
        EXPECT_EQ(KZi_LastValueLength(), expected.text.size());
        EXPECT_EQ(std::string(value, expected.buffer.size()), expected.buffer);
        EXPECT_EQ(KZi_Marks().fieldStatus, expected.empty ? KZi_FIELD_STATUS_EMPTY : 0);
        EXPECT_EQ(KZi_Marks().lastField, f);

        KZi_Marks() = KZi_ReadMarks{};
        const std::string_view read = KZi_FieldTokenValue(f, 79);
        EXPECT_EQ(read, std::string_view(expected.text).substr(0, 79));
        EXPECT_EQ(KZi_LastValueLength(), expected.text.size());
        EXPECT_EQ(std::string(read.data(), expected.buffer.size()), expected.buffer);
        EXPECT_EQ(KZi_Marks().fieldStatus, expected.empty ? KZi_FIELD_STATUS_EMPTY : 0);
    }
    EXPECT_EQ(KZi_FieldTokenValue(KZi_FieldCount(), 79), std::string_view{});
    EXPECT_EQ(KZi_Marks().fieldStatus, KZi_FIELD_STATUS_MISSING);
}

TEST_F(FieldValueTest, ValuesByLocalNumSkipAlternateFields)
{
    store("ALTX", 1);
    store("MAIN", 5);
    place(0, "C", 4, 1, 400);
    KZi_FieldAt(0)->options = KZi_FIELD_ALTERNATE;
    place(3, "C", 4, 5, 400);
    KZi_FieldTableChanged();
    EXPECT_STREQ(KZi_ValueByLocal(400), "MAIN");
    EXPECT_STREQ(KZi_ValueByLocal(-400), "MAIN");
    EXPECT_EQ(KZi_FieldByLocalPrimary(400), 3);
    EXPECT_EQ(KZi_FieldByLocalAny(400), 0);

    KZi_ClearField(*KZi_FieldAt(3));
    KZi_FieldTableChanged();
    EXPECT_EQ(KZi_FieldByLocalPrimary(400), -2) << "only an alternate field carries it";
    EXPECT_EQ(KZi_FieldByLocalPreferPrimary(400), 0);
    EXPECT_EQ(KZi_ValueByLocal(400), nullptr);
    EXPECT_EQ(KZi_FieldByLocalPrimary(401), -1);
}

TEST_F(FieldValueTest, WritesByTypeLetter)
{
    struct Case {
        const char* type;
        const char* value;
        std::string before;
        std::string after; // the 4 field bytes and the one after them
    } cases[] = {
        {"C", "XYZ", "abcd|", "Xbcd|"},
        {"S", "AB", "abcd|", "AB  |"},
        {"S", "ABCDEFG", "abcd|", "ABCD|"},
        {"Z", "AB", "abcd|", std::string("AB\0\0\0", 5)},
        {"R", "  7 \r\n", "abcd|", "   7|"},
        {"T", "\t 12", "abcd|", std::string("  12\0", 5)},
        {"R", "TOOLONG", "abcd|", "TOOL|"},
        {"I", "  -2", "abcd|", binary(-2) + "|"},
        {"L", "70000", "abcd|", binary(70000) + "|"},
        {"c", "X", "abcd|", "abcd|"},
        {"s", "X", "abcd|", "abcd|"},
        {"?", "X", "abcd|", "abcd|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        store(c.before);
        const int32_t f = place(0, c.type, 4);
        KZi_PutField(f, c.value, {}, KZi_FROM_YMD_TEXT);
        EXPECT_EQ(stored(5), c.after);
    }
}

TEST_F(FieldValueTest, WritesDatesInTheFieldsOwnForm)
{
    store("........");
    KZi_PutField(place(0, "D7", 6), "20010315", {}, KZi_FROM_YMD_TEXT);
    EXPECT_EQ(stored(6), "031501");
    KZi_PutField(place(0, "D5", 8), "20010315", {}, KZi_FROM_YMD_TEXT);
    EXPECT_EQ(stored(8), "03/15/01");
    KZi_PutField(place(0, "D9", 6), "20010315", {}, KZi_FROM_YMD_TEXT);
    EXPECT_EQ(stored(6), "032001");

    // From another form named by a format code.
    KZi_PutField(place(0, "D1", 8), "03/15/2001", "D6", KZi_FROM_DATE_FORM);
    EXPECT_EQ(stored(8), "20010315");
    KZi_PutField(place(0, "D1", 8), "", "D6", KZi_FROM_DATE_FORM);
    EXPECT_EQ(stored(8), "        ");
    KZi_PutField(place(0, "D1", 8), "19991231", "X1", KZi_FROM_DATE_FORM);
    EXPECT_EQ(stored(8), "19991231") << "an unknown code reads form 1";

    // From a field in its own form: a blank form-6 field gives a blank date.
    store("  /  /    ", 21);
    const int32_t source = place(5, "D6", 10, 21);
    KZi_PutField(place(0, "D1", 8), "", {}, source);
    EXPECT_EQ(stored(8), "        ");
    store("12/31/1999", 21);
    KZi_PutField(place(0, "D3", 6), "", {}, source);
    EXPECT_EQ(stored(6), "991231");
}

TEST_F(FieldValueTest, UpdateFieldConvertsOnlyTheTenDateCodes)
{
    store("........");
    const int32_t f = place(0, "D1", 8);
    EXPECT_EQ(KZ_UpdateField(f, "03/15/2001", "D6"), 0);
    EXPECT_EQ(stored(8), "20010315");
    EXPECT_EQ(KZ_UpdateField(f, "0704", "DA"), 0);
    EXPECT_EQ(stored(8), "19040799");
    // Any other code: the value is taken as YYYYMMDD.
    EXPECT_EQ(KZ_UpdateField(f, "19991231", "d6"), 0);
    EXPECT_EQ(stored(8), "19991231");
    EXPECT_EQ(KZ_UpdateField(f, "19981231", nullptr), 0);
    EXPECT_EQ(stored(8), "19981231");

    EXPECT_EQ(KZ_UpdateField(7, "X", ""), -1) << "a free entry";
    EXPECT_EQ(KZ_UpdateField(KZi_FieldCount(), "X", ""), -1);
    EXPECT_EQ(KZ_UpdateField(-1, "X", ""), -1);
}

} // namespace
