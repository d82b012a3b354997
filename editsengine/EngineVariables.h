#pragma once

// Engine variables: named texts that survive runs and edit sets until
// KZ_Exit, reached by hosts through KZ_GetVar and its sisters and by edit
// logic through getvar and setvar. Each is one block of the memory handle
// table (class 100, tag 9) holding its key, a NUL, its value and a NUL.
//
// Keys: a name without '[' is cut to 511 characters, trimmed (trailing
// blanks, CR and LF; leading blanks and tabs) and upper-cased; "a[ 3 ]"
// becomes "A[3]". Values hold at most 511 characters.
//
// Every routine here holds its own failure point: it answers the code of a
// failure raised inside it (an out-of-memory code) instead of ending the
// export it runs in.

#include <cstdint>
#include <string>
#include <string_view>

namespace ketrel {

inline constexpr int32_t KZ_ERR_VARIABLE_NOT_FOUND = 1001;
inline constexpr int32_t KZ_ERR_NO_ELEMENT = 1003;
inline constexpr std::size_t KZi_EngineVarValueLength = 511;

// The key a name stands for.
std::string KZi_EngineVarKey(std::string_view name);

// 0 with the value, 1001 (value empty) when there is none.
int32_t KZi_GetEngineVar(std::string_view name, std::string& value);
int32_t KZi_GetEngineVarIndex(std::string_view name, int32_t index, std::string& value);
// The highest element index of an array variable: 0, or 1003 (size 0) when
// it has no element.
int32_t KZi_EngineVarSize(std::string_view name, int32_t& size);
// Stores the value; an empty value removes the variable (or one element).
int32_t KZi_SetEngineVar(std::string_view name, std::string_view value);
int32_t KZi_SetEngineVarIndex(std::string_view name, std::string_view value, int32_t index);

} // namespace ketrel
