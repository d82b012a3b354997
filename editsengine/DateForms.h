#pragma once

// The ten storage forms of date fields. A date field's type code is "D" (or
// "d") followed by one form character:
//
//   form  width  stored as            form  width  stored as
//   1     8      text YYYYMMDD        6     10     text MM/DD/YYYY
//   2     4      binary YYYYMMDD      7     6      text MMDDYY
//   3     6      text YYMMDD          8     8      text MMDDYYYY
//   4     4      binary YYMMDD        9     6      text MMYYYY
//   5     8      text MM/DD/YY        A     4      text MMYY
//
// Binary forms are 32-bit little-endian integers. Two-digit years are 19YY.
// Inside the engine a date is the number YYYYMMDD; the field writer works on
// its 8-character text form. Everything here is pure: no engine state.

#include <cstdint>
#include <string>
#include <string_view>

namespace ketrel {

// Width in bytes of a stored date of this form; 0 for an unknown form.
int32_t KZi_DateFormWidth(char form);

// Bits of the date status word: a part of the stored date is not all digits.
inline constexpr int32_t KZi_DateBadDay = 4;
inline constexpr int32_t KZi_DateBadMonth = 8;
inline constexpr int32_t KZi_DateBadYear = 16;

struct KZi_DecodedDate {
    int32_t ymd = 0;    // YYYYMMDD, 0 when the stored date reads as nothing
    int32_t status = 0; // 0, or the code of the last part that is not digits
                        // (checked day, month, year: year wins over month over day)
    bool blank = false; // only blanks (and, in forms 5 and 6, separators)
};

// Reads a stored date. `stored` holds the field's bytes; bytes missing from a
// short field read as NUL. `blankFirstMonthDigit` lets form 5 accept a month
// written as a blank and one digit.
KZi_DecodedDate KZi_DecodeDate(char form, std::string_view stored, bool blankFirstMonthDigit);

// The stored bytes of form `form` for the 8-character date text `ymdText`
// (YYYYMMDD, blank-padded when shorter). Binary forms hold the text's
// decimal value. An unknown form gives an empty result.
std::string KZi_EncodeDate(char form, std::string_view ymdText);

// The 8-character YYYYMMDD text of a stored date of form `form`, as the date
// converter makes it: `stored` is at most 11 bytes, blank-padded here to 11.
// Month-precision forms put "99" for the day. Blank dates give eight blanks.
std::string KZi_StoredDateToYmdText(char form, std::string_view stored);

} // namespace ketrel
