#include "FieldValue.h"

#include "AsciiCase.h"
#include "DateForms.h"
#include "TextFunctions.h"
#include "MetafileReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ketrel {

namespace {

constexpr int32_t kValueBufferSize = 1000;
char valueBuffer[kValueBufferSize];
KZi_ReadMarks marks;
// The value text last answered: its length up to its terminator, and the
// number it is the decimal form of (dates read as dates, binary fields).
std::size_t valueLength = 0;
bool valueIsNumber = false;
int32_t valueNumber = 0;

// The two digits of 0..99, one pair after the other.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The value as "%d" would write it, terminated; the rest of the buffer is
// left as it was. Run for every date and binary field read, so no printf.
void writeDecimal(int32_t value)
{
    if (value >= 10'000'000 && value <= 99'999'999) {
        // Eight digits, as every date from the year 1000 on: two at a time.
        const auto u = static_cast<uint32_t>(value);
        const uint32_t parts[4] = {u / 1'000'000, u / 10'000 % 100, u / 100 % 100, u % 100};
        for (std::size_t k = 0; k < 4; ++k)
            __builtin_memcpy(valueBuffer + 2 * k, kDigitPairs.data() + 2 * parts[k], 2);
        valueBuffer[8] = '\0';
        valueLength = 8;
    } else {
        const std::to_chars_result r = std::to_chars(valueBuffer, valueBuffer + kValueBufferSize - 1, value);
        *r.ptr = '\0';
        valueLength = static_cast<std::size_t>(r.ptr - valueBuffer);
    }
    valueIsNumber = true;
    valueNumber = value;
}

// Field bytes are read eight at a time, as words.
constexpr uint64_t kHighBits = 0x8080808080808080ULL;
constexpr uint64_t kBlanks = 0x2020202020202020ULL;

// The r (below 8) bytes at `from` as the low bytes of a word, and back:
// two overlapping loads or stores put the same byte in the same place.
inline uint64_t loadShort(const char* from, std::size_t r)
{
    if (r >= 4) {
        uint32_t a, b;
        __builtin_memcpy(&a, from, 4);
        __builtin_memcpy(&b, from + r - 4, 4);
        return uint64_t{a} | uint64_t{b} << ((r - 4) * 8);
    }
    if (r >= 2) {
        uint16_t a, b;
        __builtin_memcpy(&a, from, 2);
        __builtin_memcpy(&b, from + r - 2, 2);
        return uint64_t{a} | uint64_t{b} << ((r - 2) * 8);
    }
    return r == 1 ? static_cast<unsigned char>(from[0]) : 0;
}
inline void storeShort(char* to, uint64_t v, std::size_t r)
{
    if (r >= 4) {
        const auto a = static_cast<uint32_t>(v);
        const auto b = static_cast<uint32_t>(v >> ((r - 4) * 8));
        __builtin_memcpy(to, &a, 4);
        __builtin_memcpy(to + r - 4, &b, 4);
    } else if (r >= 2) {
        const auto a = static_cast<uint16_t>(v);
        const auto b = static_cast<uint16_t>(v >> ((r - 2) * 8));
        __builtin_memcpy(to, &a, 2);
        __builtin_memcpy(to + r - 2, &b, 2);
    } else if (r == 1) {
        to[0] = static_cast<char>(v);
    }
}

// memcpy of n (at most 16) bytes, in line.
inline void copyShortBytes(char* to, const char* from, std::size_t n)
{
    if (n >= 8) {
        uint64_t a, b;
        __builtin_memcpy(&a, from, 8);
        __builtin_memcpy(&b, from + n - 8, 8);
        __builtin_memcpy(to, &a, 8);
        __builtin_memcpy(to + n - 8, &b, 8);
    } else {
        storeShort(to, loadShort(from, n), n);
    }
}

// Whether the n (at most 16) bytes at a and b are alike.
inline bool sameShortBytes(const char* a, const char* b, std::size_t n)
{
    if (n >= 8) {
        uint64_t a1, a2, b1, b2;
        __builtin_memcpy(&a1, a, 8);
        __builtin_memcpy(&b1, b, 8);
        __builtin_memcpy(&a2, a + n - 8, 8);
        __builtin_memcpy(&b2, b + n - 8, 8);
        return a1 == b1 && a2 == b2;
    }
    return loadShort(a, n) == loadShort(b, n);
}

// The dates read lately, one place per field entry (by its index): a
// record's edits read the same few dates again and again, and a date read
// from the same bytes in the same form decodes and spells alike, so each is
// decoded and spelt once while its bytes stay as they were.
struct KeptDate {
    char form = 0;
    bool blankFirstMonthDigit = false;
    uint8_t length = 0;  // of `stored`; 0: the place is empty
    uint8_t digits = 0;  // of `decimal`
    char stored[16] = {};
    char decimal[12] = {};  // ymd as writeDecimal spells it
    KZi_DecodedDate date;
};
constexpr std::size_t kKeptDates = 64;
KeptDate keptDates[kKeptDates];

// KZi_DecodeDate of the field's bytes, and (when it reads as a date) its
// spelling written as writeDecimal writes it.
KZi_DecodedDate readDate(int32_t index, char form, std::string_view stored)
{
    KeptDate& k = keptDates[static_cast<std::size_t>(index) % kKeptDates];
    const bool keepable = stored.size() <= sizeof k.stored;
    if (!keepable || k.length == 0 || k.length != stored.size() || k.form != form ||
        k.blankFirstMonthDigit != marks.blankFirstMonthDigit || !sameShortBytes(k.stored, stored.data(), stored.size())) {
        const KZi_DecodedDate d = KZi_DecodeDate(form, stored, marks.blankFirstMonthDigit);
        // Kept before the spelling overwrites the bytes (they may be the value buffer's).
        if (keepable && !stored.empty()) {
            k.form = form;
            k.blankFirstMonthDigit = marks.blankFirstMonthDigit;
            k.length = static_cast<uint8_t>(stored.size());
            copyShortBytes(k.stored, stored.data(), stored.size());
            k.date = d;
        }
        if (d.ymd != 0)
            writeDecimal(d.ymd);
        if (keepable && !stored.empty()) {
            k.digits = static_cast<uint8_t>(d.ymd != 0 ? valueLength : 0);
            copyShortBytes(k.decimal, valueBuffer, k.digits);
        }
        return d;
    }
    if (k.date.ymd != 0) {
        copyShortBytes(valueBuffer, k.decimal, k.digits);
        valueBuffer[k.digits] = '\0';
        valueLength = k.digits;
        valueIsNumber = true;
        valueNumber = k.date.ymd;
    }
    return k.date;
}

// The length of the first `n` bytes of a field's own bytes up to a NUL: what
// the value text copied from them measures. Read from the record, not from
// the copy just written, which the processor may not yet have to hand.
std::size_t measured(const char* bytes, int32_t n)
{
    if (n <= 0)
        return 0;
    const void* nul = std::memchr(bytes, '\0', static_cast<std::size_t>(n));
    return nul == nullptr ? static_cast<std::size_t>(n) : static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
}

// memcpy of a field's bytes (mostly short) into the value buffer, sixteen
// at a time: a copy into the buffer the compiler may otherwise make with a
// string instruction whose start-up outweighs a short copy.
inline void copyValue(char* to, const char* from, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        __builtin_memcpy(to + i, from + i, 16);
    if (i + 8 <= n) {
        __builtin_memcpy(to + i, from + i, 8);
        i += 8;
    }
    for (; i < n; ++i)
        to[i] = from[i];
}

void setFieldStatus(int32_t status)
{
    if (marks.fieldStatus == 0)
        marks.fieldStatus = status;
}

// The lowest NUL byte of v as its high bit (the bits above it may be wrong),
// 0 when v has none.
inline uint64_t firstNul(uint64_t v) { return (v - 0x0101010101010101ULL) & ~v & kHighBits; }

// Whether the n bytes at p are all blanks.
inline bool allBlanks(const char* p, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        __builtin_memcpy(&v, p + i, 8);
        if (v != kBlanks)
            return false;
    }
    const std::size_t r = n - i;
    return r == 0 || ((loadShort(p + i, r) ^ kBlanks) & ((uint64_t{1} << (r * 8)) - 1)) == 0;
}

// Copies n bytes into the value buffer and, in the same pass, sets
// valueLength to where the first NUL is (n when none); answers whether every
// byte before it is a blank: what copyValue, measured and isEmptyText tell
// of the same bytes.
[[gnu::always_inline]] inline bool copyAndMeasure(const char* from, std::size_t n)
{
    std::size_t length = n;
    bool measuring = true;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        __builtin_memcpy(&v, from + i, 8);
        __builtin_memcpy(valueBuffer + i, &v, 8);
        if (measuring) {
            if (const uint64_t nul = firstNul(v)) {
                length = i + static_cast<std::size_t>(std::countr_zero(nul)) / 8;
                measuring = false;
            }
        }
    }
    if (i < n) {
        // The last r bytes: as the low bytes of a word whose bytes above them
        // are NULs, so that one stands just past the end.
        const std::size_t r = n - i;
        uint64_t v;
        if (n >= 8) {
            __builtin_memcpy(&v, from + n - 8, 8);
            __builtin_memcpy(valueBuffer + n - 8, &v, 8);
            v >>= (8 - r) * 8;
        } else {
            v = loadShort(from, r);
            storeShort(valueBuffer, v, r);
        }
        if (measuring)
            length = i + static_cast<std::size_t>(std::countr_zero(firstNul(v))) / 8;
    }
    valueLength = length;
    // Most values start with something else than a blank.
    if (length == 0)
        return true;
    if (from[0] != ' ')
        return false;
    return allBlanks(from, length);
}

// Empty: only blanks, or a NUL before any other character.
bool isEmptyText(const char* p, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (p[i] == '\0')
            return true;
        if (p[i] != ' ')
            return false;
    }
    return true;
}

bool isTextLetter(char c)
{
    switch (c) {
    case 'C': case 'R': case 'S': case 'T': case 'Z':
    case 'c': case 'r': case 's': case 't': case 'z':
        return true;
    default:
        return false;
    }
}

int32_t readBinary(const char* p, int32_t n)
{
    unsigned char b[4] = {0, 0, 0, 0};
    std::memcpy(b, p, static_cast<size_t>(std::min(n, 4)));
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

void writeBinary(char* p, int32_t n, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int32_t i = 0; i < n && i < 4; ++i)
        p[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

int32_t decimalValue(std::string_view text)
{
    const size_t n = std::min<size_t>(text.size(), 19);
    return static_cast<int32_t>(KZi_ParseNumber(text.data(), n));
}

std::string_view trimmedForRight(std::string_view v)
{
    while (!v.empty() && (v.back() == ' ' || v.back() == '\r' || v.back() == '\n'))
        v.remove_suffix(1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    return v;
}

bool namesDateForm(std::string_view code)
{
    if (code.size() < 2 || (code[0] != 'D' && code[0] != 'd'))
        return false;
    return (code[1] >= '0' && code[1] <= '9') || code[1] == 'A' || code[1] == 'a';
}

} // namespace

KZi_ReadMarks& KZi_Marks() { return marks; }

std::size_t KZi_LastValueLength() { return valueLength; }

bool KZi_LastValueNumber(int32_t& number)
{
    number = valueNumber;
    return valueIsNumber;
}

int32_t KZi_LastValueDecimal(std::string_view text)
{
    return valueIsNumber ? valueNumber : KZi_DecimalValue(text);
}

namespace {

// KZi_FieldValue of a field index from 0 up, in line for both readers below.
[[gnu::always_inline]] inline const char* readValue(int64_t index)
{
    marks.dateBlank = 0;
    valueIsNumber = false;
    const KZi_Field* f = index < KZi_FieldCount() ? KZi_FieldAt(static_cast<int32_t>(index)) : nullptr;
    if (!f) [[unlikely]] {
        marks.lastField = -1;
        setFieldStatus(KZi_FIELD_STATUS_MISSING);
        return nullptr;
    }
    marks.lastField = static_cast<int32_t>(index);
    if (!f->value) [[unlikely]] {
        setFieldStatus(KZi_FIELD_STATUS_MISSING);
        valueBuffer[0] = '\0';
        valueLength = 0;
        return valueBuffer;
    }
    const int32_t length = std::max(f->length, 0);
    const int32_t copied = std::min(length, kValueBufferSize - 1);
    const char letter = f->typeLetter();
    if (isTextLetter(letter)) {
        // Text types show their display width (the length, for them). The
        // value text is the first n bytes, so it is empty exactly when they
        // are; and they are whenever all `length` bytes are (a prefix of
        // blanks up to a NUL is blanks up to a NUL): one look tells both.
        const int32_t n = std::min(std::min(f->displayWidth, length), kValueBufferSize - 1);
        if (n == copied) [[likely]] {
            if (copyAndMeasure(f->value, static_cast<size_t>(n)))
                setFieldStatus(KZi_FIELD_STATUS_EMPTY);
            valueBuffer[n] = '\0';
            return valueBuffer;
        }
        copyValue(valueBuffer, f->value, static_cast<size_t>(copied));
        valueBuffer[std::max(n, 0)] = '\0';
        valueLength = measured(f->value, n);
        if (isEmptyText(f->value, n))
            setFieldStatus(KZi_FIELD_STATUS_EMPTY);
        return valueBuffer;
    }
    if (length == copied) [[likely]] {
        if (copyAndMeasure(f->value, static_cast<size_t>(copied)))
            setFieldStatus(KZi_FIELD_STATUS_EMPTY);
    } else {
        if (isEmptyText(f->value, length))
            setFieldStatus(KZi_FIELD_STATUS_EMPTY);
        copyValue(valueBuffer, f->value, static_cast<size_t>(copied));
        valueLength = measured(f->value, copied);
    }
    valueBuffer[copied] = '\0';
    if (letter == 'D' || letter == 'd') {
        const KZi_DecodedDate d =
            readDate(static_cast<int32_t>(index), f->dateForm(), std::string_view(valueBuffer, static_cast<size_t>(copied)));
        if (d.status != 0)
            marks.dateStatus = d.status;
        marks.dateBlank = d.blank ? 1 : 0;
    } else if (letter == 'I' || letter == 'i' || letter == 'L' || letter == 'l') {
        writeDecimal(readBinary(f->value, length));
    }

    if (isEmptyText(valueBuffer, std::min(std::max(f->displayWidth, 0), kValueBufferSize - 1)))
        setFieldStatus(KZi_FIELD_STATUS_EMPTY);
    return valueBuffer;
}

} // namespace

const char* KZi_FieldValue(int32_t fieldHnd)
{
    return readValue(fieldHnd < 0 ? -static_cast<int64_t>(fieldHnd) : fieldHnd);
}

std::string_view KZi_FieldTokenValue(int32_t index, std::size_t most)
{
    const char* value = readValue(index < 0 ? -static_cast<int64_t>(index) : index);
    return value == nullptr ? std::string_view{} : std::string_view(value, std::min(valueLength, most));
}

const char* KZi_ValueByLocal(int32_t localNum)
{
    const int32_t index = KZi_FieldByLocalPrimary(localNum);
    if (index < 0) {
        marks.dateBlank = 0;
        valueIsNumber = false;
        marks.lastField = -1;
        setFieldStatus(KZi_FIELD_STATUS_MISSING);
        return nullptr;
    }
    return KZi_FieldValue(index);
}

std::string KZi_DateToYmd(int32_t source, std::string_view formatCode, std::string_view value)
{
    const std::string blankDate(8, ' ');
    if (source >= 0) {
        const KZi_Field* f = KZi_FieldAt(source);
        if (!f || !f->value)
            return blankDate;
        const std::string_view stored(f->value, static_cast<size_t>(std::clamp(f->length, 0, 11)));
        if (stored.find_first_not_of(' ') == std::string_view::npos)
            return blankDate;
        return KZi_StoredDateToYmdText(f->dateForm(), stored);
    }
    const char form = namesDateForm(formatCode) ? quarnel::ascii::upper(formatCode[1])
                                                : '1';
    if (value.size() > 11)
        value = value.substr(0, 11);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r' || value.back() == '\n'))
        value.remove_suffix(1);
    if (value.empty())
        return blankDate;
    return KZi_StoredDateToYmdText(form, value);
}

void KZi_PutField(int32_t fieldHnd, std::string_view value, std::string_view formatCode, int32_t source)
{
    KZi_Field* f = KZi_FieldAt(fieldHnd);
    if (!f || !f->value || f->length <= 0)
        return;
    char* dst = f->value;
    const int32_t length = f->length;
    const auto copyAtMost = [&](std::string_view text) {
        std::memcpy(dst, text.data(), std::min<size_t>(text.size(), static_cast<size_t>(length)));
    };

    switch (f->typeLetter()) {
    case 'C':
        dst[0] = value.empty() ? '\0' : value[0];
        break;
    case 'I':
    case 'L':
        writeBinary(dst, length, decimalValue(value));
        break;
    case 'R':
    case 'T': {
        const std::string_view v = trimmedForRight(value);
        std::memset(dst, ' ', static_cast<size_t>(length));
        if (v.size() >= static_cast<size_t>(length))
            std::memcpy(dst, v.data(), static_cast<size_t>(length));
        else
            std::memcpy(dst + (length - static_cast<int32_t>(v.size())), v.data(), v.size());
        // The record buffer always has a byte after a bound field's last one
        // (its own terminator at worst), so the terminator of a T field fits.
        if (f->typeLetter() == 'T')
            dst[length] = '\0';
        break;
    }
    case 'S':
        std::memset(dst, ' ', static_cast<size_t>(length));
        copyAtMost(value);
        break;
    case 'Z':
        std::memset(dst, '\0', static_cast<size_t>(length) + 1);
        copyAtMost(value);
        break;
    case 'D': {
        std::string ymd;
        if (source == KZi_FROM_YMD_TEXT) {
            ymd.assign(value.substr(0, std::min<size_t>(value.size(), 8)));
            ymd.resize(8, ' ');
        } else if (source == KZi_FROM_DATE_FORM) {
            ymd = KZi_DateToYmd(KZi_FROM_DATE_FORM, formatCode, value);
        } else {
            ymd = KZi_DateToYmd(source, {}, {});
        }
        copyAtMost(KZi_EncodeDate(f->dateForm(), ymd));
        break;
    }
    default:
        break; // lower-case and unknown types are never written
    }
}

} // namespace ketrel
