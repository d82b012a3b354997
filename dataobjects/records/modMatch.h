#pragma once

#include "LayoutApi.h"
#include "Recordset.h"

#include <string>

namespace quarnel {

// Evaluates a match expression on the current row of `rs` and returns its
// value as text between apostrophes ('SMITH'; '' for Null). A text without
// "(" (after its column markers are replaced) names a column; any other is an
// expression for the thread's evaluator, which knows the text functions and
// Soundex (also as Functions.Soundex).
//
// Column markers (<<name>>) are replaced in one pass over the expression as
// written: each stands for its column's value as a quoted literal, and a
// value put in is never searched for markers again. A ">>" that no "<<"
// opens is an error. Failures raise ComError.
VEXDATA_API std::string EvalMatchExpression(const std::string& expression, quarnel::Recordset& rs);

// The Soundex code of the text, as the record-linkage library gives it.
VEXDATA_API std::string GetSoundexCode(const std::string& text);

} // namespace quarnel
