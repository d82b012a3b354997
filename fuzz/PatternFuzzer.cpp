// Coverage-guided: the input is a pattern, a NUL and a value for the edit
// language's pattern matcher; every match must answer.

#include "PatternMatcher.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view pattern = input.substr(0, split);
    const std::string_view value = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    ketrel::KZi_MatchPattern(pattern, value);
    return 0;
}
