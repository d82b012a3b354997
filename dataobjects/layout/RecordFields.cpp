/*
 * Reads, writes and pads field texts of a fixed-width record. Both record functions start from
 * fieldSpan, which turns a field name into an offset and a width, so an unknown name fails before
 * the record is touched. PadValue works on the value alone.
 */
#include "RecordFields.h"

#include "VbHelpers.h"

#include <algorithm>

namespace quarnel {

namespace {

struct Span {
    size_t start;   // 0-based
    size_t width;
};

Span fieldSpan(const NAACCRLayout& layout, const std::string& fieldName)
{
    const int16_t index = layout.IndexByFieldName(fieldName);
    const int16_t start = layout.FieldStart(index);
    const int16_t width = layout.FieldLength(index);
    // Column 10 with width 3 becomes offset 9, width 3.
    return {start > 0 ? static_cast<size_t>(start - 1) : 0, width > 0 ? static_cast<size_t>(width) : 0};
}

} // namespace

std::string ReadRecordField(const NAACCRLayout& layout, const std::string& record, const std::string& fieldName)
{
    const Span f = fieldSpan(layout, fieldName);
    if (f.start >= record.size())
        return {};
    return record.substr(f.start, f.width);
}

void WriteRecordField(const NAACCRLayout& layout, std::string& record, const std::string& fieldName,
                      const std::string& value)
{
    const Span f = fieldSpan(layout, fieldName);
    std::string text = value.substr(0, f.width);
    text.resize(f.width, ' ');
    if (f.start >= record.size())
        return;
    // The check above keeps this unsigned subtraction from wrapping. In a 12-character record, a
    // field at offset 9 with width 5 gets only its first 3 characters written.
    const size_t inside = std::min(f.width, record.size() - f.start);
    record.replace(f.start, inside, text, 0, inside);
}

std::string PadValue(const std::string& value, const std::string& justification, int32_t length)
{
    std::string text = vb::Trim(value);
    // The signed comparison also ends the call for a zero or negative length, so the subtraction
    // below is always positive. For length 5, "12" becomes "12000" under "Z" and "00012" under
    // "Y".
    if (text.empty() || static_cast<int32_t>(text.size()) >= length)
        return text;
    const size_t missing = static_cast<size_t>(length) - text.size();
    if (justification == "Z")
        return text + std::string(missing, '0');
    if (justification == "Y")
        return std::string(missing, '0') + text;
    if (justification == "R")
        return std::string(missing, ' ') + text;
    return text;
}

} // namespace quarnel
