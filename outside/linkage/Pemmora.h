#pragma once

#include <string>
#include <string_view>

#if defined(QUARNEL_BUILDING_LINKAGE)
#define PEMM_API __attribute__((visibility("default")))
#else
#define PEMM_API
#endif

// Record-linkage functions over 8-bit texts, under the names the patient
// matcher calls. No exception leaves them.
extern "C" {
// The American Soundex code of `name` (a letter and three digits; the empty
// text when the name holds no letter). The code's four characters are also
// written into `code` when it is given (no terminating NUL: the buffer holds
// four characters). The result stays valid until the next call on the thread.
PEMM_API const char* PEMM_Soundex(const char* name, char* code);
// The similarity of two texts, 0 to 1: Jaro-Winkler when `param` is 0, plain
// Jaro otherwise. Two texts of which one is empty score 0.
PEMM_API double PEMM_CRStrCmp(const char* a, const char* b, short param);
}

namespace quarnel::outside {

// The same functions for C++ callers.
PEMM_API std::string soundex(std::string_view name);
PEMM_API double jaro(std::string_view a, std::string_view b);
PEMM_API double jaroWinkler(std::string_view a, std::string_view b);

} // namespace quarnel::outside
