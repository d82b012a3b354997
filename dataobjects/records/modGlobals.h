#pragma once

#include "LayoutApi.h"

#include <cstdint>
#include <string>

// Field value helpers shared by the data-set class and the case-record
// classes: padding a value to its layout width, converting dates between
// their three text forms, and issuing numbers from the registry's id
// counters.
namespace quarnel {

// Trims blanks, then pads to `length` by the justification code: "Z" zeros
// after the value, "Y" zeros in front, "R" blanks in front; any other code
// only trims. Never cuts a longer value.
VEXDATA_API std::string PadFieldValue(const std::string& value, const std::string& justification, int16_t length);

// Converts a date by code (letter case ignored): "M" entry form mm/dd/ccyy
// to database form ccyymmdd (strict; "H" for a date after today), "D"
// database form to entry form and "N" database form to record form mmddccyy
// (lenient: impossible parts become 99), "F" entry form to record form by
// position. Every invalid input gives the empty text; a two-digit year of
// code "M" also shows a message.
VEXDATA_API std::string FormatDateValue(const std::string& value, const std::string& code);

// The next number of the id counter named `name` in table BaseIDs of the
// registry database: the new value, 0 when there is no such counter, -1 when
// the user declined to go on retrying a locked counter. Never fails.
VEXDATA_API int32_t GetNextBaseID(const std::string& name);

} // namespace quarnel
