#pragma once

// Checks that every bound field points inside the record its layout is bound
// to (or nowhere), whatever was bound, unbound or freed before.

#include <string>

namespace ketrel::test {

// Empty when every field lies inside its layout's record; else a line per
// field that does not.
std::string fieldsOutsideTheirRecords();

} // namespace ketrel::test
