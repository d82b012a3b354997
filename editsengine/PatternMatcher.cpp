// The picture-pattern matcher behind the edit language's `match`, the optional
// pattern of `inlist`, the blank tests of `inlist` and `justified`, and the
// "dd/dd/dddd" form of the date built-ins.
//
// Pattern language (letters are case-sensitive):
//   a letter   b white space   d digit   l lower case   u upper case
//   x digit or letter   ? printable (32..126)   @ printable but not blank
//   !c the character c itself     c:e a character from c to e (signed bytes)
//   [p] p once or not at all      {p} p exactly once
//   e* / {p}*  zero or more       e+ / {p}+  one or more
//   e^spec^ / {p}^spec^  counted repetition   p1,p2  alternatives
//   a leading - negates the whole pattern.
//
// Matching never backtracks: a repetition is greedy and keeps what it took,
// and among alternatives the first that succeeds decides. The quirks that
// stored edits rely on (the top-level shortcuts, an optional group that
// satisfies a nested match with value left over) are kept on purpose.
//
// Characters above 126 belong to no class; they match only themselves or a
// range that holds them.

#include "PatternMatcher.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <unordered_map>

namespace ketrel {
namespace {

constexpr int kNoMatch = -1;
constexpr int64_t kNumberCap = 1'000'000'000'000LL;  // saturates long digit runs
constexpr char kSpecEnd = '^';

// The class letters and which characters each holds, as tables read once
// per character of a match.
constexpr char kClassLetters[] = {'a', 'b', 'd', 'l', 'u', 'x', '?', '@'};

constexpr bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isAsciiLower(unsigned char c) { return c >= 'a' && c <= 'z'; }

constexpr bool holds(char cls, unsigned char ch)
{
    switch (cls) {
    case 'a': return isAsciiUpper(ch) || isAsciiLower(ch);
    case 'b': return ch == ' ' || (ch >= '\t' && ch <= '\r');
    case 'd': return isAsciiDigit(ch);
    case 'l': return isAsciiLower(ch);
    case 'u': return isAsciiUpper(ch);
    case 'x': return isAsciiDigit(ch) || isAsciiUpper(ch) || isAsciiLower(ch);
    case '?': return ch >= 32 && ch <= 126;
    case '@': return ch >= 33 && ch <= 126;
    default: return false;
    }
}

// By character: its bit when it is a class letter (0 when not), and the
// bits of the classes it belongs to.
struct ClassTables {
    uint8_t letterBit[256] = {};
    uint8_t memberOf[256] = {};
};
constexpr ClassTables kClassTables = [] {
    ClassTables t;
    for (std::size_t k = 0; k < std::size(kClassLetters); ++k) {
        const auto bit = static_cast<uint8_t>(1u << k);
        t.letterBit[static_cast<unsigned char>(kClassLetters[k])] = bit;
        for (unsigned ch = 0; ch < 256; ++ch)
            if (holds(kClassLetters[k], static_cast<unsigned char>(ch)))
                t.memberOf[ch] = static_cast<uint8_t>(t.memberOf[ch] | bit);
    }
    return t;
}();

bool isClassLetter(char c) { return kClassTables.letterBit[static_cast<unsigned char>(c)] != 0; }

bool classContains(char cls, unsigned char ch)
{
    return (kClassTables.letterBit[static_cast<unsigned char>(cls)] & kClassTables.memberOf[ch]) != 0;
}

// One single-character element: a class letter, a literal or a range.
struct Element {
    enum class Kind { Class, Literal, Range } kind = Kind::Literal;
    char first = 0;
    char last = 0;
    std::size_t length = 0;  // pattern bytes it occupies

    bool accepts(unsigned char ch) const
    {
        switch (kind) {
        case Kind::Class: return classContains(first, ch);
        case Kind::Literal: return static_cast<char>(ch) == first;
        case Kind::Range: {
            const auto c = static_cast<signed char>(ch);
            return c >= static_cast<signed char>(first) && c <= static_cast<signed char>(last);
        }
        }
        return false;
    }
};

// Reads the element that starts at p; false when an escape has nothing to escape.
bool readElement(std::string_view pat, std::size_t p, Element& el)
{
    const std::size_t n = pat.size();
    char start = pat[p];
    std::size_t len = 1;
    if (start == '!') {
        if (p + 1 >= n)
            return false;
        start = pat[p + 1];
        len = 2;
    } else if (isClassLetter(start)) {
        el = Element{Element::Kind::Class, start, start, 1};
        return true;
    }
    const std::size_t colon = p + len;
    if (colon + 1 < n && pat[colon] == ':') {
        std::size_t q = colon + 1;
        char end = pat[q];
        if (end == '!') {
            if (q + 1 >= n)
                return false;
            end = pat[++q];
        }
        el = Element{Element::Kind::Range, start, end, q + 1 - p};
        return true;
    }
    el = Element{Element::Kind::Literal, start, start, len};
    return true;
}

bool escapedAt(std::string_view pat, std::size_t i)
{
    std::size_t bangs = 0;
    while (i > bangs && pat[i - bangs - 1] == '!')
        ++bangs;
    return bangs % 2 == 1;
}

constexpr std::size_t kNone = std::string_view::npos;

// Walks the pattern from `from`, passing over escapes and count texts so
// that brackets inside them do not count. With `firstGroupOnly` it answers
// the index of the bracket or brace that closes the group opened at `from`;
// otherwise the pattern's length when every group and count is closed and no
// escape dangles. kNone for anything unbalanced.
std::size_t walkGroups(std::string_view pat, std::size_t from, bool firstGroupOnly)
{
    // Written before it is read: only the first `depth` places count.
    std::array<char, KZi_PatternMaxLength + 1> open;
    std::size_t depth = 0;
    for (std::size_t i = from; i < pat.size(); ++i) {
        const char c = pat[i];
        if (c == '!') {
            if (++i >= pat.size())
                return kNone;
        } else if (c == '^') {
            i = pat.find('^', i + 1);
            if (i == kNone)
                return kNone;
        } else if (c == '[' || c == '{') {
            if (depth >= open.size())
                return kNone;
            open[depth++] = c;
        } else if (c == ']' || c == '}') {
            if (depth == 0 || open[depth - 1] != (c == ']' ? '[' : '{'))
                return kNone;
            if (--depth == 0 && firstGroupOnly)
                return i;
        }
    }
    return (depth == 0 && !firstGroupOnly) ? pat.size() : kNone;
}

std::size_t closingOf(std::string_view pat, std::size_t from) { return walkGroups(pat, from, true); }

bool wellFormed(std::string_view pat) { return walkGroups(pat, 0, false) != kNone; }

struct Range {
    bool present = false;
    bool hasLow = false, hasHigh = false;
    int64_t low = 0, high = 0;

    bool contains(int64_t v) const
    {
        return !present || ((!hasLow || v >= low) && (!hasHigh || v <= high));
    }
};

struct CountSpec {
    int64_t maximum = 0;  // 0: unlimited
    Range w, r, m;
};

// The count text between the two ^; reading past its end sees the closing ^.
class SpecText {
public:
    explicit SpecText(std::string_view s) : s_(s) {}
    std::size_t size() const { return s_.size(); }
    char at(std::size_t i) const { return i < s_.size() ? s_[i] : kSpecEnd; }
    bool isEnd(std::size_t i) const { return i >= s_.size(); }

    void skipBlanks(std::size_t& i) const
    {
        while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t'))
            ++i;
    }
    // Blanks first, then digits; false (i after the blanks) when no digit follows.
    bool readNumber(std::size_t& i, int64_t& value) const
    {
        skipBlanks(i);
        if (i >= s_.size() || !isAsciiDigit(static_cast<unsigned char>(s_[i])))
            return false;
        value = 0;
        while (i < s_.size() && isAsciiDigit(static_cast<unsigned char>(s_[i]))) {
            if (value < kNumberCap)
                value = value * 10 + (s_[i] - '0');
            ++i;
        }
        return true;
    }

private:
    std::string_view s_;
};

bool isRangeSeparator(char c)
{
    return c == '.' || c == ':' || c == ',' || c == '-' || c == '/' || c == '\\';
}

CountSpec parseCountSpec(std::string_view text)
{
    const SpecText s(text);
    CountSpec spec;

    // The maximum, read from the start.
    {
        std::size_t i = 0;
        s.skipBlanks(i);
        if (s.at(i) == 'W')
            ++i;
        int64_t n = 0;
        const bool hasN = s.readNumber(i, n);
        s.skipBlanks(i);
        const char c = s.at(i);
        int64_t other = 0;
        if (s.isEnd(i)) {
            spec.maximum = hasN ? n : 0;
        } else if (c == '.') {
            ++i;
            spec.maximum = s.readNumber(i, other) ? other : 0;
        } else {
            std::size_t j = i + 2;
            if (!s.isEnd(j) && s.readNumber(j, other))
                spec.maximum = other;
            else
                spec.maximum = hasN ? n : 0;
        }
    }

    // The W, R and M clauses, scanned from the start again.
    std::size_t i = 0;
    while (i < s.size()) {
        const char letter = s.at(i);
        Range* range = nullptr;
        switch (letter) {
        case 'W': case 'w': range = &spec.w; break;
        case 'R': case 'r': range = &spec.r; break;
        case 'M': case 'm': range = &spec.m; break;
        default: ++i; continue;
        }
        ++i;
        int64_t n = 0, other = 0;
        const bool hasN = s.readNumber(i, n);
        s.skipBlanks(i);
        Range next;
        next.present = true;
        if (s.isEnd(i)) {
            next.hasLow = true;
            next.hasHigh = hasN;
            next.high = n;
            *range = next;
            break;
        }
        if (isRangeSeparator(s.at(i))) {
            next.hasLow = hasN;
            next.low = n;
            ++i;
            next.hasHigh = s.readNumber(i, other);
            next.high = other;
        } else {
            next.hasLow = true;
            std::size_t j = i + 2;
            if (!s.isEnd(j) && s.readNumber(j, other)) {
                next.hasHigh = true;
                next.high = other;
                i = j;
            } else {
                next.hasHigh = hasN;
                next.high = n;
                if (s.isEnd(i + 1)) {
                    *range = next;
                    break;
                }
                i += 2;
            }
        }
        *range = next;
    }
    return spec;
}

// The number that the first k characters of `digits` spell: blanks and tabs
// skipped, an optional minus, then digits up to the first other character.
int64_t leadingNumber(std::string_view digits)
{
    std::size_t i = 0;
    while (i < digits.size() && (digits[i] == ' ' || digits[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < digits.size() && digits[i] == '-') {
        negative = true;
        ++i;
    }
    int64_t value = 0;
    while (i < digits.size() && isAsciiDigit(static_cast<unsigned char>(digits[i]))) {
        if (value < kNumberCap)
            value = value * 10 + (digits[i] - '0');
        ++i;
    }
    return negative ? -value : value;
}

// A group body of alternatives that are one character each, such as
// "u,-,'": matched in prefix mode, it takes the next character when one of
// them accepts it (each reads as a single element: a class, or the
// character itself) and fails otherwise, whichever the level. Bodies with
// anything else (escapes, groups, counts, blanks, a lone b with its rule of
// its own, ranges, more than eight alternatives) are not read so.
struct OneOf {
    uint8_t classes = 0;  // letter bits of the class alternatives
    char literals[8] = {};
    std::size_t literalCount = 0;

    bool read(std::string_view body)
    {
        if (body.empty() || body.size() % 2 == 0 || body.size() > 15)
            return false;
        for (std::size_t i = 0; i < body.size(); i += 2) {
            const char c = body[i];
            if (i + 1 < body.size() && body[i + 1] != ',')
                return false;
            switch (c) {
            case 'b': case '!': case '^': case '[': case ']': case '{': case '}': case ',': case ' ': case ':':
                return false;
            default:
                break;
            }
            if (const uint8_t bit = kClassTables.letterBit[static_cast<unsigned char>(c)])
                classes = static_cast<uint8_t>(classes | bit);
            else
                literals[literalCount++] = c;
        }
        return true;
    }
    bool accepts(unsigned char ch) const
    {
        if ((kClassTables.memberOf[ch] & classes) != 0)
            return true;
        for (std::size_t k = 0; k < literalCount; ++k)
            if (literals[k] == static_cast<char>(ch))
                return true;
        return false;
    }
};

// Nested groups and alternatives make the same sub-match come up again and
// again: without remembering answers, a pattern of 100 characters can take
// seconds. Matching never backtracks, so a sub-match's answer depends only on
// the part of the pattern, the value position, the prefix mode and whether it
// is at the top level; past the first few calls each answer is kept.
constexpr int kCallsBeforeRemembering = 256;

class Matcher {
public:
    Matcher(std::string_view pattern, std::string_view value) : pattern_(pattern), value_(value) {}

    bool matchesTopLevel() { return subMatch(pattern_, 0, false, 1) != kNoMatch; }

private:
    // Matches pat (a part of the pattern) at value position v; returns the end
    // position or kNoMatch. prefix: pat may match a beginning of the rest of
    // the value.
    int subMatch(std::string_view pat, int v, bool prefix, int level)
    {
        if (++calls_ <= kCallsBeforeRemembering)
            return subMatchOnce(pat, v, prefix, level);
        // Pattern and value are at most KZi_PatternMaxLength (100) long.
        const auto offset = static_cast<uint64_t>(pat.data() - pattern_.data());
        const uint64_t key = offset | static_cast<uint64_t>(pat.size()) << 8 | static_cast<uint64_t>(v) << 16 |
                             static_cast<uint64_t>(prefix) << 24 | static_cast<uint64_t>(level == 1) << 25;
        if (const auto known = answers_.find(key); known != answers_.end())
            return known->second;
        const int r = subMatchOnce(pat, v, prefix, level);
        answers_.emplace(key, r);
        return r;
    }

    int subMatchOnce(std::string_view pat, int v, bool prefix, int level)
    {
        std::size_t start = 0;
        for (std::size_t i = 0; i < pat.size(); ++i) {
            const char c = pat[i];
            if (c == '!') {
                ++i;
            } else if (c == '^') {
                i = pat.find('^', i + 1);
                if (i == kNone)
                    return kNoMatch;
            } else if (c == '[' || c == '{') {
                i = closingOf(pat, i);
                if (i == kNone)
                    return kNoMatch;
            } else if (c == ',') {
                const int r = alternative(pat.substr(start, i - start), v, prefix, level + 1, true);
                if (r != kNoMatch)
                    return r;
                start = i + 1;
                while (start < pat.size() && pat[start] == ' ')
                    ++start;
                i = start - 1;
            }
        }
        return alternative(pat.substr(start), v, prefix, level, false);
    }

    int alternative(std::string_view alt, int v, bool prefix, int level, bool nested)
    {
        if (alt == "b" && v == end())
            return v;
        return nested ? subMatch(alt, v, prefix, level) : elementLoop(alt, v, prefix, level);
    }

    int end() const { return static_cast<int>(value_.size()); }

    bool countAccepted(const CountSpec& spec, int repetitions, int from) const
    {
        if (!spec.w.contains(repetitions))
            return false;
        if (repetitions >= 1 && (spec.r.present || spec.m.present)) {
            const int64_t number = leadingNumber(value_.substr(from, repetitions));
            if (!spec.r.contains(number))
                return false;
            if (spec.m.present && spec.m.hasHigh) {
                const bool multiple = spec.m.high == 0 ? number == 0 : number % spec.m.high == 0;
                if (!multiple)
                    return false;
            }
        }
        return true;
    }

    // Repeats `body` in prefix mode from v; stops at the first failure, at a
    // repetition that consumes nothing, or at `maximum` (0: no limit).
    int repeat(std::string_view body, int& v, int64_t maximum, int level)
    {
        int count = 0;
        if (OneOf one; one.read(body)) {
            // A repetition takes one character that one of them accepts.
            while ((maximum == 0 || count < maximum) && v < end() && one.accepts(static_cast<unsigned char>(value_[v]))) {
                ++v;
                ++count;
            }
            return count;
        }
        while (maximum == 0 || count < maximum) {
            const int r = subMatch(body, v, true, level + 1);
            if (r == kNoMatch || r == v)
                break;
            v = r;
            ++count;
        }
        return count;
    }

    // The counted repetition whose ^ opens at `caret`; pos moves past the closing ^.
    bool counted(std::string_view pat, std::string_view body, std::size_t caret, int& v, int level,
                 std::size_t& pos, bool& shortcut)
    {
        const std::size_t close = pat.find('^', caret + 1);
        if (close == kNone)
            return false;
        const CountSpec spec = parseCountSpec(pat.substr(caret + 1, close - caret - 1));
        pos = close + 1;
        if (level == 1 && v == end()) {
            shortcut = true;
            return countAccepted(spec, 0, v);
        }
        const int from = v;
        const int repetitions = repeat(body, v, spec.maximum, level);
        return countAccepted(spec, repetitions, from);
    }

    int elementLoop(std::string_view pat, int v, bool prefix, int level)
    {
        const std::size_t n = pat.size();
        std::size_t p = 0;
        for (;;) {
            if (p >= n)
                return (v == end() || prefix) ? v : kNoMatch;
            const char c = pat[p];

            if (c == '[' || c == '{') {
                const std::size_t close = closingOf(pat, p);
                if (close == kNone)
                    return kNoMatch;
                const std::string_view body = pat.substr(p + 1, close - p - 1);
                const bool optional = c == '[';
                const char marker = close + 1 < n ? pat[close + 1] : '\0';
                if (marker == '^') {
                    bool shortcut = false;
                    if (!counted(pat, body, close + 1, v, level, p, shortcut))
                        return kNoMatch;
                    if (shortcut)
                        return v;
                    continue;
                }
                if (marker == '*' || marker == '+') {
                    if (level == 1 && v == end())
                        return v;
                    if (marker == '+' && !optional) {
                        const int r = subMatch(body, v, true, level + 1);
                        if (r == kNoMatch)
                            return kNoMatch;
                        v = r;
                    }
                    repeat(body, v, 0, level);
                    p = close + 2;
                    continue;
                }
                if (optional) {
                    if (level == 1 && v == end())
                        return v;
                    const int r = subMatch(body, v, true, level + 1);
                    p = close + 1;
                    if (r != kNoMatch) {
                        v = r;
                        if (p >= n && v < end())
                            return level == 1 ? kNoMatch : v;
                    }
                    continue;
                }
                const int r = subMatch(body, v, true, level + 1);
                if (r == kNoMatch)
                    return kNoMatch;
                v = r;
                p = close + 1;
                continue;
            }
            if (c == '^' || c == ']' || c == '}')
                return kNoMatch;  // a count with nothing to repeat; stray closer

            Element el;
            if (!readElement(pat, p, el))
                return kNoMatch;
            const std::size_t after = p + el.length;
            const char marker = after < n ? pat[after] : '\0';
            if (marker == '^') {
                bool shortcut = false;
                if (!counted(pat, pat.substr(p, el.length), after, v, level, p, shortcut))
                    return kNoMatch;
                if (shortcut)
                    return v;
                continue;
            }
            if (marker == '*' || marker == '+') {
                int taken = 0;
                while (v < end() && el.accepts(static_cast<unsigned char>(value_[v]))) {
                    ++v;
                    ++taken;
                }
                if (marker == '+' && taken == 0)
                    return kNoMatch;
                p = after + 1;
                continue;
            }
            if (v >= end() || !el.accepts(static_cast<unsigned char>(value_[v])))
                return kNoMatch;
            ++v;
            p = after;
        }
    }

    std::string_view pattern_;
    std::string_view value_;
    int calls_ = 0;
    std::unordered_map<uint64_t, int> answers_;
};

// A pattern of single characters only: class letters (but b, whose lone
// alternative has a rule of its own) and literals that no reading takes for
// anything else. Most stored patterns are such ("ddddd", "dd/dd/dddd").
constexpr bool plainCharacter(char c)
{
    if (kClassTables.letterBit[static_cast<unsigned char>(c)] != 0)
        return c != 'b';
    const auto u = static_cast<unsigned char>(c);
    if (u < 33 || u > 126 || isAsciiLower(u))
        return false;
    switch (c) {
    case '!': case '^': case '[': case ']': case '{': case '}':
    case ',': case '*': case '+': case ':': case '-':
        return false;
    default:
        return true;
    }
}

// plainCharacter of every character, as a table.
constexpr std::array<bool, 256> kPlainCharacters = [] {
    std::array<bool, 256> t{};
    for (unsigned c = 0; c < 256; ++c)
        t[c] = plainCharacter(static_cast<char>(c));
    return t;
}();

bool plain(std::string_view pat)
{
    for (const char c : pat) {
        if (!kPlainCharacters[static_cast<unsigned char>(c)])
            return false;
    }
    return true;
}

// A plain pattern matches a value of its own length whose every character
// its element at the same place accepts, as the element loop finds.
bool matchesPlain(std::string_view pat, std::string_view value)
{
    if (pat.size() != value.size())
        return false;
    for (std::size_t i = 0; i < pat.size(); ++i) {
        const char c = pat[i];
        const auto ch = static_cast<unsigned char>(value[i]);
        const uint8_t cls = kClassTables.letterBit[static_cast<unsigned char>(c)];
        if (cls != 0 ? (kClassTables.memberOf[ch] & cls) == 0 : value[i] != c)
            return false;
    }
    return true;
}

} // namespace

int32_t KZi_MatchPattern(std::string_view pattern, std::string_view value)
{
    if (pattern.size() > KZi_PatternMaxLength || value.size() > KZi_PatternMaxLength)
        return 0;

    // A trailing blank class also accepts a value that ends without the blank:
    // trailing b's and blanks leave the pattern, trailing blanks the value.
    // An escaped b or blank at the end stays; it asks for that very character.
    while (!pattern.empty() && (pattern.back() == 'b' || pattern.back() == ' ')
           && !escapedAt(pattern, pattern.size() - 1))
        pattern.remove_suffix(1);
    while (!value.empty() && value.back() == ' ')
        value.remove_suffix(1);

    const bool negated = !pattern.empty() && pattern.front() == '-';
    if (negated)
        pattern.remove_prefix(1);
    if (plain(pattern))
        return matchesPlain(pattern, value) != negated ? 1 : 0;
    if (!wellFormed(pattern))
        return 0;

    // Strip enclosing pairs; an optional group around everything accepts the
    // empty value outright (before negation).
    while (pattern.size() >= 2 && (pattern.front() == '{' || pattern.front() == '[')
           && closingOf(pattern, 0) == pattern.size() - 1) {
        if (pattern.front() == '[' && value.empty())
            return 1;
        pattern = pattern.substr(1, pattern.size() - 2);
    }

    const bool matched = Matcher(pattern, value).matchesTopLevel();
    return matched != negated ? 1 : 0;
}

} // namespace ketrel
