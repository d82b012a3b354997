#pragma once

#include <string>

namespace quarnel::shell {

// Converts a date between the screen and the record forms.
//
//  "M": dateText typed as m/d/yyyy; gives the eight characters CCYYMMDD of
//       the record and rewrites dateText as mm/dd/yyyy. An invalid date gives
//       "" and a date after today gives "H". A two-digit year shows the box
//       "You must enter the full 4 digits for the year" and gives "".
//       Month 99 (unknown) takes days 1 to 31; day 99 (unknown) skips every
//       check; all zeros give the typed parts unchecked.
//  "D": a stored date of eight characters (slashes optional) to mm/dd/yyyy.
//  "N": the same to the eight characters MMDDCCYY.
//
// dateText is trimmed in place first. Any other code gives "". Never throws.
// Today is the date of the platform clock (Clock.h), which tests replace.
std::string ConvertDate(std::string& dateText, const std::string& code);

// The Gregorian rule: divisible by 4, except centuries not divisible by 400.
bool isLeapYear(int year);

} // namespace quarnel::shell
