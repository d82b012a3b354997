#pragma once

// Picture patterns: "dd/dd/dddd", "a{d}^3^", "-[d]", ... (see PatternMatcher.cpp
// for the language). Character classes are plain ASCII, never the locale's.

#include <cstdint>
#include <string_view>

namespace ketrel {

// Longest pattern or value the matcher accepts; anything longer never matches.
inline constexpr std::size_t KZi_PatternMaxLength = 100;

// 1 when the value matches the pattern, else 0.
int32_t KZi_MatchPattern(std::string_view pattern, std::string_view value);

} // namespace ketrel
