#include "AbstractStamp.h"

#include "ReferenceNumber.h"
#include "ShellText.h"
#include "VbHelpers.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace quarnel::stamp {

namespace {

FieldPlace placeOf(const NAACCRLayout& layout, const std::string& name)
{
    const int16_t index = layout.FieldIndex(name);
    return {layout.FieldStart(index), layout.FieldLength(index)};
}

// Writes `value` from the place's start column; at most the place's width
// is replaced, the rest of the field keeps its characters.
void writeAt(std::string& record, const FieldPlace& place, const std::string& value, const char* what)
{
    const size_t count = std::min(static_cast<size_t>(place.length), value.size());
    const size_t at = static_cast<size_t>(place.start - 1);
    if (place.start < 1 || at + count > record.size())
        throw std::runtime_error(std::string("The record is too short for ") + what + " (" +
                                 std::to_string(record.size()) + " characters).");
    record.replace(at, count, value, 0, count);
}

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

} // namespace

std::array<FieldPlace, kIdentifyingFields.size()> identifyingPlaces(const NAACCRLayout& layout)
{
    std::array<FieldPlace, kIdentifyingFields.size()> places;
    for (size_t i = 0; i < kIdentifyingFields.size(); ++i)
        places[i] = placeOf(layout, kIdentifyingFields[i]);
    return places;
}

void readIdentifying(const std::string& record, const std::array<FieldPlace, kIdentifyingFields.size()>& places,
                     std::array<std::string, kIdentifyingFields.size()>& out)
{
    for (size_t i = 0; i < places.size(); ++i) {
        const size_t at = static_cast<size_t>(std::max(places[i].start - 1, 0));
        out[i] = at < record.size() ? record.substr(at, static_cast<size_t>(places[i].length)) : std::string();
    }
}

std::string registrationText(const std::string& field) { return vb::Trim(StripNulls(field)); }

std::string registrationDate(const std::string& field)
{
    const std::string t = registrationText(field);
    if (t.size() != 8 || t.find_first_not_of("0123456789") != std::string::npos)
        return {};
    const int month = std::stoi(t.substr(0, 2));
    const int day = std::stoi(t.substr(2, 2));
    const int year = std::stoi(t.substr(4, 4));
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return {};
    if (day > kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0))
        return {};
    return t.substr(4, 4) + "-" + t.substr(0, 2) + "-" + t.substr(2, 2);
}

StampPlaces stampPlaces(const NAACCRLayout& layout)
{
    return {placeOf(layout, "DtCaseRptRcvd"), placeOf(layout, "DtCaseRptLoad"), placeOf(layout, "FupUnusual")};
}

void stampAbstract(std::string& record, int32_t absRefId, const std::string& receivedDate,
                   const std::string& todayMmddyyyy, int16_t doNotRelease, const StampPlaces& places)
{
    std::string id = std::to_string(absRefId);
    id.resize(inprocess::kReferenceNumberWidth, ' ');
    writeAt(record, {inprocess::kReferenceNumberColumn, inprocess::kReferenceNumberWidth}, id, "the abstract reference number");
    // A received date never set holds NULs; the record takes blanks instead.
    std::string received = receivedDate;
    blankControlBytes(received);
    writeAt(record, places.received, received, "DtCaseRptRcvd");
    writeAt(record, places.loaded, todayMmddyyyy, "DtCaseRptLoad");

    const FieldPlace& u = places.unusual;
    if (u.start < 1 || static_cast<size_t>(u.start - 1 + u.length) > record.size())
        throw std::runtime_error("The record is too short for FupUnusual.");
    const int16_t old = vb::CInt(Variant(vb::Val(record.substr(static_cast<size_t>(u.start - 1),
                                                                static_cast<size_t>(u.length)))));
    const std::string digits = std::to_string(static_cast<int16_t>(old | doNotRelease));
    if (digits.size() > static_cast<size_t>(u.length) || digits[0] == '-')
        throw std::runtime_error("FupUnusual cannot hold the value " + digits + ".");
    writeAt(record, u, std::string(static_cast<size_t>(u.length) - digits.size(), '0') + digits, "FupUnusual");
}

namespace {

void blankControlBytes(char* from, char* to)
{
    for (char* c = from; c != to; ++c) {
        const auto b = static_cast<unsigned char>(*c);
        if (b < 32 || b >= 127)
            *c = ' ';
    }
}

// Whether any of the eight bytes of `x` is below 32 or from 127 up: the
// high bit, a byte below 32 (a borrow into the high bit of a byte that had
// none), or a byte equal to 127 (zero once 127 is taken away bit by bit).
bool anyControlByte(uint64_t x)
{
    constexpr uint64_t ones = ~uint64_t{0} / 255;
    constexpr uint64_t highs = ones * 0x80;
    const uint64_t below32 = (x - ones * 32) & ~x & highs;
    const uint64_t del = x ^ (ones * 0x7f);
    const uint64_t is127 = (del - ones) & ~del & highs;
    return ((x & highs) | below32 | is127) != 0;
}

} // namespace

void blankControlBytes(std::string& record)
{
    // Records are mostly clean text: eight bytes are looked at together, and
    // only a word holding a control byte is gone through byte by byte.
    char* c = record.data();
    char* const end = c + record.size();
    for (; end - c >= 8; c += 8) {
        uint64_t word;
        std::memcpy(&word, c, sizeof word);
        if (anyControlByte(word))
            blankControlBytes(c, c + 8);
    }
    blankControlBytes(c, end);
}

} // namespace quarnel::stamp
