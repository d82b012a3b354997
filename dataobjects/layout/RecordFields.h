#pragma once

#include "LayoutApi.h"
#include "NAACCRLayout.h"

#include <cstdint>
#include <string>

// Field texts of a fixed-width NAACCR record, found through the record
// layout by field name. A name the layout lacks gives index -1, on which
// the layout raises its "Invalid index" error.
namespace quarnel {

// The characters of the field from its start column for its width; fewer
// when the record ends earlier, none when it ends before the field.
VEXDATA_API std::string ReadRecordField(const NAACCRLayout& layout, const std::string& record,
                                        const std::string& fieldName);

// Writes `value` in place over the field's whole width: cut to the width,
// or followed by blanks up to it. Nothing outside the field changes and the
// record's length never does: the part of a field beyond the record's end
// is not written.
VEXDATA_API void WriteRecordField(const NAACCRLayout& layout, std::string& record, const std::string& fieldName,
                                  const std::string& value);

// The editor's field padding: the value trimmed of blanks at both ends and
// brought up to `length` by the justification code: "Z" appends "0"s, "Y"
// puts "0"s in front, "R" puts blanks in front; any other code leaves the
// trimmed value. A blank value gives the empty text; a value as long as the
// length or longer is returned trimmed, not cut.
VEXDATA_API std::string PadValue(const std::string& value, const std::string& justification, int32_t length);

} // namespace quarnel
