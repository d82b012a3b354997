#pragma once

#include <string>
#include <string_view>

// Upper- and lower-casing of the ASCII letters a-z/A-Z only, and the
// case-blind comparison built on them. Names in metafiles, edit sources,
// layouts and tables compare this way; bytes above 127 are never changed.
// (The VB helpers' UCase/LCase cover Latin-1 letters as VB does.)
namespace quarnel::ascii {

constexpr char upper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline void upperInPlace(std::string& text) noexcept
{
    for (char& c : text)
        c = upper(c);
}

inline void lowerInPlace(std::string& text) noexcept
{
    for (char& c : text)
        c = lower(c);
}

inline std::string upper(std::string_view text)
{
    std::string out(text);
    upperInPlace(out);
    return out;
}

inline std::string lower(std::string_view text)
{
    std::string out(text);
    lowerInPlace(out);
    return out;
}

constexpr bool equalsNoCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

// Orders texts as equalsNoCase compares them (a map keyed by user IDs).
struct LessNoCase {
    bool operator()(std::string_view a, std::string_view b) const noexcept
    {
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (upper(a[i]) != upper(b[i]))
                return upper(a[i]) < upper(b[i]);
        return a.size() < b.size();
    }
};

} // namespace quarnel::ascii
