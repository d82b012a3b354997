#pragma once

// Reading and writing field values.
//
// The reader turns a field's bytes into the value text that edit logic and
// messages see:
//   text letters C R S T Z (either case)  the bytes, display width of them
//   D d                                   the date as YYYYMMDD in decimal, or
//                                         the raw bytes when it reads as 0
//   I i L l                               the 32-bit binary value in decimal
//   any other letter                      the bytes
// The value text lives in one engine-wide buffer, valid until the next read.
//
// The writer (putfield, copyrecord, KZ_UpdateField) writes only upper-case
// type letters and converts dates between the ten forms (DateForms.h).

#include "FieldTable.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ketrel {

// Marks the reader leaves for the rest of the engine.
struct KZi_ReadMarks {
    // Date status word: 4 day, 8 month, 16 year part not digits. Set by the
    // reader, never cleared by it (the date built-ins reset it).
    int32_t dateStatus = 0;
    // 1 when the last date read was blank; cleared at the start of every read.
    int32_t dateBlank = 0;
    // Sticky mark of the values read since the run last cleared it:
    // 2 a field had no place in a record, 1 a value was empty. Once set it
    // stays until cleared.
    int32_t fieldStatus = 0;
    // The field the last read was for, -1 when none.
    int32_t lastField = -1;
    // Form 5 accepts " 1/02/03" for January (the edit-set loader sets it
    // from the engine variable BLANKFIRSTMONTHDIGIT).
    bool blankFirstMonthDigit = false;
};
KZi_ReadMarks& KZi_Marks();

inline constexpr int32_t KZi_FIELD_STATUS_EMPTY = 1;
inline constexpr int32_t KZi_FIELD_STATUS_MISSING = 2;

// The value text of a field (the sign of the handle is ignored); null for a
// handle outside the table (the missing mark is set).
const char* KZi_FieldValue(int32_t fieldHnd);
// KZi_FieldValue(index) for an index from 0 up, as its text cut to `most`
// characters (empty for a handle outside the table): the text a field
// reference gives as a token.
std::string_view KZi_FieldTokenValue(int32_t index, std::size_t most);
// The value text of the first non-alternate field with that LocalNum; null
// (and the missing mark) when there is none.
const char* KZi_ValueByLocal(int32_t localNum);
// Of the value text the last read answered: its length up to its
// terminator, and whether it is the decimal form of a number (a date read as
// a date, a binary field), and which.
std::size_t KZi_LastValueLength();
bool KZi_LastValueNumber(int32_t& number);
// The decimal value (KZi_DecimalValue) of `text`, which must be the value
// text the last read answered: the number itself when the text is its form.
int32_t KZi_LastValueDecimal(std::string_view text);

// Source selectors of the writer.
inline constexpr int32_t KZi_FROM_YMD_TEXT = -1;    // the value is YYYYMMDD
inline constexpr int32_t KZi_FROM_DATE_FORM = -2;   // the value is in the form of formatCode
// (a selector >= 0 is the FieldHnd of a field to convert from)

// The date converter: the 8-character YYYYMMDD text of a date taken from a
// field (source >= 0, in that field's own form) or from a text (source -2,
// in the form named by formatCode "D1".."D9", "DA"; any other code: form 1).
std::string KZi_DateToYmd(int32_t source, std::string_view formatCode, std::string_view value);

// The field writer. Writes `value` into the field by its type code; for a
// date field the date comes from `source` (see above) and is stored in the
// field's own form. Lower-case and unknown type letters write nothing.
void KZi_PutField(int32_t fieldHnd, std::string_view value, std::string_view formatCode, int32_t source);

} // namespace ketrel
