/*
 * Computes Soundex codes and Jaro and Jaro-Winkler similarities, for C++ callers and through two C
 * entry points. The C functions turn null pointers into empty texts and hand over to the C++ ones.
 * The Soundex entry point keeps its result in a per-thread string, so that the returned pointer
 * outlives the call.
 */
#include "Pemmora.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace quarnel::outside {

namespace {

// Soundex digit of an upper-case letter; '0' for the letters not coded
// (vowels, Y, H, W).
char digitOf(char c)
{
    switch (c) {
    case 'B': case 'F': case 'P': case 'V': return '1';
    case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z': return '2';
    case 'D': case 'T': return '3';
    case 'L': return '4';
    case 'M': case 'N': return '5';
    case 'R': return '6';
    default: return '0';
    }
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

// Works in one pass, with last deciding whether a digit repeats: Robert gives R163, Lee is padded
// to L000.
std::string soundex(std::string_view name)
{
    std::string code;
    char last = 0;   // digit of the last coded letter, cleared by a vowel
    for (char raw : name) {
        if (!isAsciiLetter(raw))
            continue;   // blanks, apostrophes, hyphens: not part of the name's sound
        const char c = upper(raw);
        const char d = digitOf(c);
        if (code.empty()) {
            code += c;
            // The first letter is kept as a letter, but its digit still counts as the last one: in
            // Pfister the f has the same digit as P and is dropped, giving P236.
            last = d;
            continue;
        }
        // Must come before the test for '0', which H and W also map to. Leaving last alone makes
        // the s and c of Ashcraft count once: A261.
        if (c == 'H' || c == 'W')
            continue;   // consonants of one code on either side count once
        if (d == '0') {
            last = 0;   // a vowel separates: the same code after it counts again
            continue;
        }
        if (d != last)
            code += d;
        last = d;
        if (code.size() == 4)
            break;
    }
    if (!code.empty())
        code.resize(4, '0');
    return code;
}

// Compares bytes exactly, so case matters. MARTHA and MARHTA have six matches and one
// transposition: (1 + 1 + 5/6) / 3, about 0.944.
double jaro(std::string_view a, std::string_view b)
{
    if (a.empty() || b.empty())
        return 0.0;
    // Equal characters match only within this distance: 2 for a longer length of 6. Short texts
    // would give -1, hence the floor of 0.
    const long window = std::max<long>(0, static_cast<long>(std::max(a.size(), b.size())) / 2 - 1);
    std::vector<bool> matchedA(a.size()), matchedB(b.size());
    long matches = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Clamped while still signed; as size_t a negative start would wrap to a huge index.
        const size_t from = static_cast<size_t>(std::max<long>(0, static_cast<long>(i) - window));
        const size_t to = std::min(b.size(), i + static_cast<size_t>(window) + 1);
        for (size_t j = from; j < to; ++j)
            if (!matchedB[j] && a[i] == b[j]) {
                matchedA[i] = matchedB[j] = true;
                ++matches;
                break;
            }
    }
    if (matches == 0)
        return 0.0;
    long outOfOrder = 0;
    for (size_t i = 0, j = 0; i < a.size(); ++i) {
        if (!matchedA[i])
            continue;
        // Cannot run past the end, because both sides have the same number of matched characters.
        while (!matchedB[j])
            ++j;
        if (a[i] != b[j])
            ++outOfOrder;
        ++j;
    }
    // A swapped pair is counted at both of its positions, so two mismatches make one
    // transposition.
    const long transpositions = outOfOrder / 2;
    const double m = static_cast<double>(matches);
    return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
            (m - static_cast<double>(transpositions)) / m) /
           3.0;
}

double jaroWinkler(std::string_view a, std::string_view b)
{
    const double j = jaro(a, b);
    if (j <= 0.7)
        return j;
    size_t prefix = 0;
    while (prefix < 4 && prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    // Up to four equal leading characters each close a tenth of the gap to 1, so the result cannot
    // exceed 1. MARTHA and MARHTA share three: 0.944 becomes about 0.961.
    return j + static_cast<double>(prefix) * 0.1 * (1.0 - j);
}

} // namespace quarnel::outside

extern "C" const char* PEMM_Soundex(const char* name, char* code)
{
    thread_local std::string result;
    try {
        result = quarnel::outside::soundex(name ? std::string_view(name) : std::string_view());
    } catch (...) {
        result.clear();
    }
    if (code)
        std::copy_n(result.c_str(), std::min<size_t>(4, result.size()), code);
    return result.c_str();
}

extern "C" double PEMM_CRStrCmp(const char* a, const char* b, short param)
{
    const std::string_view x = a ? std::string_view(a) : std::string_view();
    const std::string_view y = b ? std::string_view(b) : std::string_view();
    return param == 0 ? quarnel::outside::jaroWinkler(x, y) : quarnel::outside::jaro(x, y);
}
