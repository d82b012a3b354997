/*
 * Turns short treatment codes into output codes and dates. The radiation rules share a few
 * predicates on s and h and broadly test in one order: no radiation, then a usable detail value,
 * then a fallback of nines. The systemic date rule checks eight codes against a table of
 * conditions, compiled to bit masks on first use, and then picks or compares up to three dates.
 * The last rule tries a pair of codes in both orders against a list of lines. The first match
 * usually decides, so the order of tests is part of the result. Outputs have fixed widths and go
 * into buffers that the caller supplies.
 */
#include "TreatmentRules.h"

#include "DateHelpers.h"
#include "FieldText.h"
#include "SiteCodes.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace morvet {
namespace {

bool given(char code) { return code >= '1' && code <= '5'; }
// A code such as 9 or blank is neither given nor none; when both fields hold such codes, the rules
// below mostly end in their unknown value.
bool none_or_seven(char code) { return code == '0' || code == '7'; }

// In some rules a set of codes is tested against its written form ("0-7",
// "1-2-3-4-5"), so a hyphen counts as a member of every such set.
constexpr const char* kGivenSet = "1-2-3-4-5";
constexpr const char* kNoneSet = "0-7";
bool given_in_set(char code) { return in_written_set(code, kGivenSet); }

// Radiation not given: s is 0 or 7 while h is not given, or the other way round.
bool radiation_none(char h, char s) { return (none_or_seven(s) && !given(h)) || (!given(s) && none_or_seven(h)); }
// Differs from radiation_none only where a hyphen is involved. With s '-' and h '9' this holds,
// because '-' is in kNoneSet and '9' is not in kGivenSet, while radiation_none is false.
bool radiation_none_in_sets(char h, char s)
{
    return (in_written_set(s, kNoneSet) && !in_written_set(h, kGivenSet))
        || (!in_written_set(s, kGivenSet) && in_written_set(h, kNoneSet));
}

} // namespace

char rule_885(char h, char s, char q)
{
    // Given in either field outranks q, so s '0' with h '2' yields '0' even when q is '6'.
    if (given(s) || given(h))
        return '0';
    if (one_of(q, "12678") && (none_or_seven(s) || none_or_seven(h)))
        return q;
    return '9';
}

// The detail value t is kept only when s is given, or when s says nothing definite and h is given.
// A given h does not override an s of 0 or 7: s '0', h '2' and t "05040" yield "99999".
void rule_895(char h, char s, const char* t, char* out)
{
    if (radiation_none(h, s))
        put(out, "00000", 5);
    else if (text_between(t, "00001", "99998", 5) && (given(s) || (!one_of(s, "0123457") && given(h))))
        put(out, t, 5);
    else
        put(out, "99999", 5);
}

// Unlike rule_895, a given h is enough here even when s is 0 or 7: s '0', h '2' and t "15" yield
// "15".
void rule_900(char h, char s, const char* t, char* out)
{
    if (radiation_none(h, s))
        put(out, "00", 2);
    else if (text_between(t, "01", "98", 2) && (given(s) || given(h)))
        put(out, t, 2);
    else
        put(out, "99", 2);
}

void rule_905(char h, char s, const char* t, char* out)
{
    if (radiation_none_in_sets(h, s))
        put(out, "00", 2);
    else if (!given_in_set(s) && !given_in_set(h))
        put(out, "99", 2);
    else if (text_between(t, "01", "39", 2) || text_equals(t, "98", 2))
        put(out, t, 2);
    else
        put(out, "99", 2);
}

char rule_907(char h, char s, char l)
{
    // Both fields agreeing on none, or one none beside an unknown, settles the result before l is
    // looked at.
    if (radiation_none(h, s))
        return '0';
    // A usable l wins over the comparison of s with h that follows.
    if ((given(s) || given(h)) && one_of(l, "12348"))
        return l;
    if (s >= '1' && s <= '4') {
        if (none_or_seven(h))
            return '4';
        // The match is not symmetric: s '1' accepts h '1' or '4', while s '4' accepts only h '4',
        // so s '4' with h '1' gives '8'.
        const bool matches = s == '1' ? one_of(h, "14") : h == s;
        return matches ? '1' : '8';
    }
    if (s == '5') {
        if (none_or_seven(h))
            return '4';
        return h == '5' ? '1' : '8';
    }
    // Here s is not given. If h is given it stands alone and yields '1'; otherwise nothing is
    // known.
    return given(h) ? '1' : '9';
}

void rule_909(char h, char s, const char* c, char* out)
{
    // Indexed directly by the code, 1 to 16. Entry 0 is null and must stay out of reach, which the
    // test code >= 1 ensures. For instance, code 12 gives "40".
    static const char* const regional[17] = {nullptr, "21", "22", "23", "24", "25", "26", "27", "28",
                                             "29",    "30", "20", "40", "41", "53", "54", "20"};
    const char* result = "99";
    const int code = digits_value(c, 2);
    if (radiation_none_in_sets(h, s)) {
        // A code from 1 to 16 is translated when s is given, or when s is neither given nor none
        // and h is given. With s 0 or 7 and h given, the case falls past the s branches to the
        // last two.
        result = "00";
    } else if (code >= 1 && code <= 16
               && (given_in_set(s) || (!given_in_set(s) && !in_written_set(s, kNoneSet) && given_in_set(h)))) {
        result = regional[code];
    } else if (s == '1') {
        result = in_written_set(h, "2-3-4") ? "80" : h == '5' ? "85" : "20";
    } else if (s == '2') {
        result = in_written_set(h, "1-4") ? "80" : in_written_set(h, "3-5") ? "85" : "50";
    } else if (s == '3') {
        result = in_written_set(h, "1-4") ? "80" : in_written_set(h, "2-5") ? "85" : "60";
    } else if (s == '4') {
        result = "80";
    } else if (s == '5') {
        // The branches on s 1 to 5 are reached only when the code is outside 1 to 16, since a
        // given s has otherwise already used the table.
        result = "85";
    } else if (in_written_set(s, kNoneSet) && code >= 2 && code <= 15) {
        // Codes 1 and 16 are left out of this range on purpose of the result: with s '0' and h
        // '3', code 05 yields "99", whereas code 01 or 16 goes on to the switch and yields "60".
        result = "99";
    } else {
        // By h alone; an h outside 1 to 5 leaves the code unknown.
        switch (h) {
        case '1': result = "20"; break;
        case '2': result = "50"; break;
        case '3': result = "60"; break;
        case '4': case '5': result = "98"; break;
        default: result = "99"; break;
        }
    }
    put(out, result, 2);
}

char rule_875(const SequenceInputs& in)
{
    const bool anyGiven = given(in.s) || given(in.h);
    auto low = [](const char* code) { return text_between(code, "00", "08", 2); };
    auto high = [](const char* code) { return text_between(code, "10", "98", 2); };
    // Codes "09" and "99" are neither low nor high, so bothLow and eitherHigh can both be false.
    // They cannot both be true.
    const bool bothLow = low(in.summarySurgery) && low(in.hospitalSurgery);
    const bool eitherHigh = high(in.summarySurgery) || high(in.hospitalSurgery);
    const bool surgery = eitherHigh || (in.r1 >= '1' && in.r1 <= '6') || (in.r2 >= '1' && in.r2 <= '6')
        || (in.r3 >= '1' && in.r3 <= '8') || (in.r4 >= '1' && in.r4 <= '8');
    const bool regional16 = text_equals(in.regional, "16", 2);

    // The exits for no radiation and no surgery come first. The later tests rely on radiation
    // being given.
    if (!anyGiven)
        return '0';
    if (bothLow && in.r1 == '0' && in.r2 == '0' && in.r3 == '0' && in.r4 == '0')
        return '0';
    if (regional16 && bothLow)
        return '0';
    // For regional "16" only q decides between '5' and '6', and only a high surgery code counts;
    // r1 to r4 do not help here.
    if (regional16 && in.q != '5' && eitherHigh)
        return '6';
    if (regional16 && in.q == '5' && eitherHigh)
        return '5';
    if (!regional16 && one_of(in.q, "2346") && surgery)
        return in.q;
    // After this filter just one case is left: regional is not "16", q is '5' and there is some
    // surgery. The earlier return has already taken q 2, 3, 4 and 6.
    if (regional16 || !(in.q >= '2' && in.q <= '6') || !surgery)
        return '9';
    // q is 5: radiation before or after surgery, by the two dates.
    if (!is_valid_date(in.radiationDate) || !is_valid_date(in.surgeryDate))
        return '9';
    // Equal dates give no order, so they end as '9' like an invalid date.
    const int order = compare_date_fields(in.radiationDate, in.surgeryDate);
    return order > 0 ? '3' : order < 0 ? '2' : '9';
}

// A chain of tests in which the first match wins. Values 2 and 3 count as treatment in a and b,
// values 2 to 6 in c and d. The lines up to "20" all require that neither a nor b shows treatment.
// The initial "00" stands when no line matches.
void rule_876(char a, char b, char r, char c, char d, char* out)
{
    auto in = [](char code, const char* set) { return in_written_set(code, set); };
    const char* twoThree = "2-3";
    const char* twoToSix = "2-3-4-5-6";
    const bool abNone = !in(a, twoThree) && !in(b, twoThree);
    const char* result = "00";
    // The "87" lines must precede the "00" group, as some inputs satisfy both. With a, b and d '0'
    // and c '7', r '7' gives "87", while r '0' drops through to "00".
    if (!in(a, twoThree) && b == '7' && c == '7' && !in(d, twoToSix))
        result = "87";
    else if (a == '7' && !in(b, twoThree) && c == '7' && !in(d, twoToSix))
        result = "87";
    else if (!in(a, twoThree) && b == '7' && !in(c, twoToSix) && d == '7')
        result = "87";
    else if (a == '7' && !in(b, twoThree) && !in(c, twoToSix) && d == '7')
        result = "87";
    else if (abNone && r == '7' && c == '7' && !in(d, twoToSix))
        result = "87";
    else if (abNone && r == '7' && !in(c, twoToSix) && d == '7')
        result = "87";
    else if ((in(a, "0-1") && !in(b, twoThree) && in(c, "0-1") && !in(d, twoToSix))
             || (!in(a, twoThree) && in(b, "0-1") && in(c, "0-1") && !in(d, twoToSix))
             || (in(a, "0-1") && !in(b, twoThree) && !in(c, twoToSix) && in(d, "0-1"))
             || (!in(a, twoThree) && in(b, "0-1") && !in(c, twoToSix) && in(d, "0-1")))
        result = "00";
    else if (abNone && ((c == '2' && d == '3') || (c == '3' && d == '2')))
        result = "10";
    else if (abNone && ((in(c, "4-6") && d != '5') || (c != '5' && in(d, "4-6"))))
        result = "10";
    else if (abNone && ((c == '2' && !in(d, "3-5")) || (!in(c, "3-5") && d == '2')))
        result = "11";
    else if (abNone && ((c == '3' && !in(d, "2-5")) || (!in(c, "2-5") && d == '3')))
        result = "12";
    else if (abNone && ((c == '5' && !in(d, "2-3-4")) || (!in(c, "2-3-4") && d == '5')))
        result = "20";
    else if (!abNone && !in(c, twoToSix) && !in(d, twoToSix))
        result = "30";
    else if (!abNone && (in(d, twoToSix) || in(c, twoToSix)))
        result = "40";
    else if ((c == '5' && in(d, "2-3-4-6")) || (in(c, "2-3-4-6") && d == '5'))
        result = "99";
    // The "99" line catches mixed pairs that no single-kind line accepts: with no treatment in a
    // and b, c '3' and d '5' fail the "10", "12" and "20" tests and end here.
    put(out, result, 2);
}

// Adjusts an existing value only when p is 1 to 5 and q is 4 or 5: 0 and 9 become '2', 1 becomes
// '5', and other values pass through.
char rule_473(char current, char p, char q)
{
    if (p >= '1' && p <= '5' && (q == '4' || q == '5')) {
        if (current == '0' || current == '9')
            return '2';
        if (current == '1')
            return '5';
    }
    return current;
}

// Dates are laid out as month, day, year (2, 2 and 4 digits). The start date is copied and the end
// date is computed from the day count, in the second half of the 16 characters.
void rule_779(char s, char h, const char* date, const char* days, char* out)
{
    if (radiation_none_in_sets(h, s)) {
        std::memset(out, '0', 16);
        return;
    }
    const bool anyGiven = given_in_set(s) || given_in_set(h);
    const bool countKnown = text_between(days, "000", "998", 3);
    // Tests only month and day, so the year may hold anything.
    const bool unknownDate = text_equals(date, "9999", 4);
    const bool validDate = is_valid_date(date);
    int month = 0, day = 0, year = 0;
    // A date with day 99 is usable if its month is real and its year lies from 1861 to 2039.
    const bool dayUnknown = split_date(date, month, day, year) && day == 99 && month >= 1 && month <= 12
        && year > 1860 && year < 2040;

    if (anyGiven && (unknownDate || validDate || dayUnknown)) {
        put(out, date, 8);
        // Nines are the default end date; the early return below leaves them in place when the
        // count or the start month and day are unknown.
        put(out + 8, "99999999", 8);
        if (!countKnown || unknownDate)
            return;
        if (validDate) {
            add_days(date, days, out + 8);
        } else if (std::memcmp(days, "015", 3) > 0) {
            // With an unknown day and more than 15 days, the count runs from the first of the
            // month and the day is hidden again. "03992004" with "040" reaches April 10, so the
            // end is "04992004". A count of "015" or less keeps the start month.
            char firstOfMonth[8];
            put(firstOfMonth, date, 8);
            put(firstOfMonth + 2, "01", 2);
            if (add_days(firstOfMonth, days, out + 8))
                put(out + 10, "99", 2);
        } else {
            put(out + 8, date, 8);
        }
        return;
    }
    // Covers both a missing decision on radiation and a given radiation whose date is unusable.
    std::memset(out, '9', 16);
}

namespace {

// The tests on the eight codes of rule_795, one bit each.
enum Test795 : int {
    // The digit in a name is the index of the code it tests. E0 to E7 and U0 to U7 must stay
    // consecutive because tests_holding adds the index to E0 and U0. The total must not exceed 64,
    // the width of the mask.
    Y0, Y1, Y3, Y4, N0, N1, N3, N4, Z0, Z1, Z3, Z4, F0, F1, E0, E1, E2, E3, E4, E5, E6, E7,
    U0, U1, U2, U3, U4, U5, U6, U7, R2, R2n, S2, R5, S5, Y6, Y7, N6, N7, S6, F7, T, kTestCount
};
// Must keep the order of Test795, since the position of a name here is its bit number.
constexpr const char* kTestNames[kTestCount] = {
    "Y0", "Y1", "Y3", "Y4", "N0", "N1", "N3", "N4", "Z0", "Z1", "Z3", "Z4", "F0", "F1", "E0", "E1", "E2", "E3", "E4",
    "E5", "E6", "E7", "U0", "U1", "U2", "U3", "U4", "U5", "U6", "U7", "R2", "R2n", "S2", "R5", "S5", "Y6", "Y7",
    "N6", "N7", "S6", "F7", "T"};

// Says which of the dates A, B and C supplies the result, or which filler is written instead.
enum class DateChoice { Eights, Nines, Zeros, A, B, C, EarlierAB, EarlierAC, EarlierBC, EarliestABC };

// The first line whose alternatives (separated by ";") all hold gives the date.
struct Line795 {
    DateChoice choice;
    const char* alternatives;
};
// Line order is priority. With c0 '8' and the rest '0', both the first Eights alternative and "T
// N6 N7" hold, and Eights wins by coming first. Alternatives within a line share one choice, so
// their order does not matter.
const Line795 kLines795[] = {
    {DateChoice::Eights, "E0 F1 S2 N3 N4 N6 N7; F0 E1 S2 N3 N4 N6 N7; F0 F1 E2 N3 N4 N6 N7; N0 N1 E3 N4 S5 N6 N7; "
                         "N0 N1 N3 E4 S5 N6 N7; N0 N1 N3 N4 E5 N6 N7; T E6 F7; T S6 E7"},
    {DateChoice::Nines, "U0 F1 S2 N3 N4 N6 N7; F0 U1 S2 N3 N4 N6 N7; N0 N1 U3 N4 S5 N6 N7; N0 N1 N3 U4 S5 N6 N7; "
                        "T U6 F7; T S6 U7"},
    {DateChoice::Zeros, "T N6 N7"},
    {DateChoice::A, "Y0 Z3 N4 N6 N7; Y1 Z3 N4 N6 N7; Y0 N3 Z4 N6 N7; Y1 N3 Z3 N6 N7; Y0 N3 N4 R5 N6 N7; "
                    "Y1 N3 N4 R5 N6 N7"},
    {DateChoice::B, "Z0 N1 Y3 N6 N7; N0 Z1 Y3 N6 N7; Z0 N1 Y4 N6 N7; N0 Z1 Y4 N6 N7; U0 N1 R2 N3 N6 N7; "
                    "N0 U1 R2 N3 N6 N7; U0 N1 R2 Y4 N6 N7; N0 U1 R2 Y4 N6 N7"},
    {DateChoice::C, "Z0 N1 Z3 N4 Y6; Z0 N1 Z3 N4 Y7; N0 Z1 Z3 N4 Y6; N0 Z1 Z3 N4 Y7; Z0 N1 N3 Z4 Y6; "
                    "Z0 N1 N3 Z4 Y7; N0 Z1 N3 Z4 Y6; N0 Z1 N3 Z4 R5 Y7; U0 N1 R2 N3 N4 R5 Y6; "
                    "U0 N1 R2 N3 N4 R5 Y7; N0 U1 R2 N3 N4 R5 Y6; N0 U1 R2 N3 N4 R5 Y7"},
    {DateChoice::EarlierAB, "Y0 Y3 N6 N7; Y1 Y3 N6 N7; Y0 Y4 N6 N7; Y1 Y4 N6 N7"},
    // Treatment in the c7 field alone counts like treatment in c6.
    {DateChoice::EarlierAC, "Y0 Z3 N4 Y6; Y1 Z3 N4 Y6; Y0 N3 Z4 Y6; Y1 N3 Z3 Y6; Y0 Z3 N4 Y7; Y1 Z3 N4 Y7; "
                            "Y0 N3 Z3 Y7; Y1 N3 Z3 Y7; Y0 N3 N4 Y6; Y1 N3 N4 Y6; Y0 N3 N4 Y7; Y1 N3 N4 Y7"},
    {DateChoice::EarlierBC, "Z0 N1 Y3 Y6; N0 Z1 Y3 Y6; U0 N1 R2n Y3 Y6; N0 U1 R2n Y3 Y6; Z0 N1 Y3 Y7; "
                            "N0 Z1 Y3 Y7; U0 N1 R2n Y3 Y7; N0 U1 R2n Y3 Y7"},
    {DateChoice::EarliestABC, "Y0 Y3 Y6; Y0 Y3 Y7; Y0 Y4 Y6; Y0 Y4 Y7; Y1 Y3 Y6; Y1 Y3 Y7; Y1 Y4 Y6; Y1 Y4 Y7"},
};

// One mask per alternative, with a bit set for each test that the alternative requires.
struct CompiledLine {
    DateChoice choice;
    std::vector<uint64_t> masks;
};

const std::vector<CompiledLine>& compiled_lines()
{
    // Built once, on the first call, and then shared; a function-local static is initialised
    // safely even when threads race to it.
    static const std::vector<CompiledLine> lines = [] {
        std::vector<CompiledLine> out;
        for (const auto& line : kLines795) {
            CompiledLine compiled{line.choice, {}};
            uint64_t mask = 0;
            std::string_view rest(line.alternatives);
            while (!rest.empty()) {
                const size_t end = rest.find_first_of(" ;");
                const std::string_view token = rest.substr(0, end);
                // A name has to be spelled exactly as in kTestNames. An unknown token sets no bit,
                // so its condition would silently vanish from the alternative.
                for (int t = 0; t < kTestCount; ++t)
                    if (token == kTestNames[t])
                        mask |= uint64_t{1} << t;
                // The end of the text acts as a semicolon, so the last alternative is stored
                // although nothing follows it.
                const char separator = end == std::string_view::npos ? ';' : rest[end];
                if (separator == ';') {
                    compiled.masks.push_back(mask);
                    mask = 0;
                }
                rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
                // Skips the blank after a semicolon, which would otherwise yield an empty token.
                while (!rest.empty() && rest.front() == ' ')
                    rest.remove_prefix(1);
            }
            out.push_back(std::move(compiled));
        }
        return out;
    }();
    return lines;
}

// Evaluates every test once and returns the results as bits, so that matching an alternative is a
// single mask operation. Tests may overlap: c2 '8' satisfies both R2 and S2, and c5 '9' both R5
// and S5.
uint64_t tests_holding(const char c[8])
{
    uint64_t m = 0;
    auto set = [&m](int test, bool holds) {
        if (holds)
            m |= uint64_t{1} << test;
    };
    auto inRange = [](char code, char low, char high) { return code >= low && code <= high; };
    const int yTests[4] = {Y0, Y1, Y3, Y4}, nTests[4] = {N0, N1, N3, N4}, idx[4] = {0, 1, 3, 4};
    for (int i = 0; i < 4; ++i) {
        // N is the exact complement of Y. Index 2 is skipped because c2 has its own tests.
        const bool y = inRange(c[idx[i]], '1', '3');
        set(yTests[i], y);
        set(nTests[i], !y);
    }
    set(Z0, one_of(c[0], "078"));
    set(Z1, one_of(c[1], "078"));
    set(Z3, one_of(c[3], "037"));
    set(Z4, one_of(c[4], "037"));
    set(F0, !inRange(c[0], '1', '3') && c[0] != '7');
    set(F1, !inRange(c[1], '1', '3') && c[1] != '7');
    // Values 8 and 9 are tested for all eight codes, relying on the consecutive enumerators.
    for (int i = 0; i < 8; ++i) {
        set(E0 + i, c[i] == '8');
        set(U0 + i, c[i] == '9');
    }
    set(R2, inRange(c[2], '1', '8'));
    set(R2n, !inRange(c[2], '1', '8'));
    set(S2, !inRange(c[2], '1', '7'));
    set(R5, inRange(c[5], '1', '9'));
    set(S5, !inRange(c[5], '1', '7'));
    set(Y6, inRange(c[6], '1', '6'));
    set(N6, !inRange(c[6], '1', '6'));
    set(Y7, inRange(c[7], '1', '6'));
    set(N7, !inRange(c[7], '1', '6'));
    set(S6, !inRange(c[6], '1', '7'));
    set(F7, !inRange(c[7], '1', '7'));
    set(T, !inRange(c[0], '1', '3') && !inRange(c[1], '1', '3') && !inRange(c[3], '1', '3')
               && !inRange(c[4], '1', '3'));
    return m;
}

// Nines are not treated as missing: they count as a date whose year sorts after real ones.
bool no_date(const char* d) { return text_equals(d, "00000000", 8) || is_blank_field(d, 8); }

struct Date8 {
    char d[8];
};

Date8 as_date(const char* date)
{
    Date8 r;
    put(r.d, date, 8);
    return r;
}

// Used when one date is chosen alone, so a missing one is reported as nines, not as zeros or
// blanks.
Date8 single_date(const char* date)
{
    Date8 r;
    put(r.d, no_date(date) ? "99999999" : date, 8);
    return r;
}

// A missing date loses to a present one, and two missing dates become nines. Otherwise years are
// compared first, then months and days, as text.
Date8 earlier(Date8 x, Date8 y)
{
    if (no_date(y.d)) {
        if (no_date(x.d))
            put(x.d, "99999999", 8);
        return x;
    }
    if (no_date(x.d))
        return y;
    const int year = std::memcmp(x.d + 4, y.d + 4, 4);
    if (year != 0)
        return year < 0 ? x : y;
    // Within one year an unknown month counts as the earlier date: "99992004" is preferred to
    // "03152004" from either side. An unknown day sorts last, so "03152004" beats "03992004".
    const bool xMonthUnknown = text_equals(x.d, "99", 2);
    const int month = std::memcmp(x.d, y.d, 2);
    const bool xDayNotLater = std::memcmp(x.d + 2, y.d + 2, 2) <= 0;
    if (!text_equals(y.d, "99", 2))
        return xMonthUnknown || month < 0 || (month == 0 && xDayNotLater) ? x : y;
    // The month of y is unknown here, so x is kept only if its month is unknown too and its day is
    // not later.
    return xMonthUnknown && xDayNotLater ? x : y;
}

} // namespace

void rule_795(const char codes[8], const char* a, const char* b, const char* c, char* out)
{
    const uint64_t holding = tests_holding(codes);
    // Stays at nines when no line of the table matches.
    DateChoice choice = DateChoice::Nines;
    bool found = false;
    for (const auto& line : compiled_lines()) {
        for (uint64_t mask : line.masks)
            if ((mask & ~holding) == 0) {
                choice = line.choice;
                found = true;
                break;
            }
        // The inner break leaves only the masks of one line; this one stops the search so that a
        // later line cannot replace the choice.
        if (found)
            break;
    }
    Date8 result{};
    switch (choice) {
    case DateChoice::Eights: put(result.d, "88888888", 8); break;
    case DateChoice::Nines: put(result.d, "99999999", 8); break;
    case DateChoice::Zeros: put(result.d, "00000000", 8); break;
    case DateChoice::A: result = single_date(a); break;
    case DateChoice::B: result = single_date(b); break;
    case DateChoice::C: result = single_date(c); break;
    case DateChoice::EarlierAB: result = earlier(as_date(a), as_date(b)); break;
    case DateChoice::EarlierAC: result = earlier(as_date(a), as_date(c)); break;
    case DateChoice::EarlierBC: result = earlier(as_date(b), as_date(c)); break;
    // If both a and b are missing, the inner call returns nines, whose year 9999 then loses to a
    // real date in c.
    case DateChoice::EarliestABC: result = earlier(earlier(as_date(a), as_date(b)), as_date(c)); break;
    }
    put(out, result.d, 8);
}

void rule_795_final(char* date, const char* c1, const char* c2, const char* c3, const char* c4)
{
    // Only the two filler dates may be replaced; a real date stays whatever the four codes say.
    if (!text_equals(date, "88888888", 8) && !text_equals(date, "99999999", 8))
        return;
    // One code other than 00, 86 or 87 is enough to keep the filler.
    for (const char* code : {c1, c2, c3, c4})
        if (!text_equals(code, "00", 2) && !text_equals(code, "86", 2) && !text_equals(code, "87", 2))
            return;
    put(date, "00000000", 8);
}

namespace {

// Lies outside 0 to 99, so a blank code is not confused with code 00.
constexpr int kBlank = -2;

int code_value(const char* code)
{
    if (text_equals(code, "  ", 2))
        return kBlank;
    return digits_value(code, 2);
}

bool is_one_of(int v, std::initializer_list<int> values)
{
    for (int x : values)
        if (v == x)
            return true;
    return false;
}

// Facts about the three characters as a group. With r '9' and the others blank, single9 and nines
// hold but single does not; with '1', '3' and blank, distinct holds.
struct Summary1353 {
    bool single, single9, nines, distinct, allBlank;
};

Summary1353 summarize(char r, char s, char t)
{
    const char chars[3] = {r, s, t};
    int blanks = 0, digits = 0, digits1to8 = 0, digits1to9 = 0, nines = 0;
    bool zero = false, repeated = false;
    for (int i = 0; i < 3; ++i) {
        const char ch = chars[i];
        if (ch == ' ')
            ++blanks;
        if (is_digit(ch)) {
            ++digits;
            zero |= ch == '0';
            // Each digit is compared with the characters before it, which covers every pair.
            for (int j = 0; j < i; ++j)
                repeated |= chars[j] == ch;
        }
        if (ch >= '1' && ch <= '8')
            ++digits1to8;
        if (ch >= '1' && ch <= '9')
            ++digits1to9;
        if (ch == '9')
            ++nines;
    }
    Summary1353 sum{};
    sum.single = digits1to8 == 1 && blanks == 2;
    sum.single9 = digits1to9 == 1 && blanks == 2;
    sum.nines = nines >= 1 && nines + blanks == 3;
    sum.distinct = digits >= 2 && !zero && !repeated;
    sum.allBlank = blanks == 3;
    return sum;
}

// One try of the lines with b as the first code and a as the second; writes
// and returns true when a line matches.
bool try_1353(const char* bCode, int b, int a, char r, const Summary1353& sum, char beh, const char* histology,
              char* out)
{
    auto result = [out](const char* code) {
        put(out, code, 2);
        // Always true, so a matching line can write its code and report success in one statement.
        return true;
    };
    const int blank = kBlank;
    if (b == 0 && is_one_of(a, {0, blank}))
        return result("00");
    if (is_one_of(b, {1, 6}) && is_one_of(a, {0, blank, 1, 6})) {
        // Any other behaviour falls through, and later lines get their chance.
        if (beh == '2')
            return result("06");
        if (beh == '3')
            return result("04");
    }
    // Comes before the specific lines and ignores a, so these histologies override them, including
    // the line that would return 88 unchanged.
    if (((b >= 10 && b <= 40) || b == 88) && histology_in(histology, "9800-9941 9945-9946 9948 9950-9989"))
        return result("59");
    if (is_one_of(b, {10, 16}) && is_one_of(a, {0, blank, 10, 16})) {
        // Behaviour 2 is deliberately not settled here; it goes on to the line that gives "16".
        if (beh != '2' && beh != '3')
            return result("10");
        if (beh == '3')
            return result("13");
    }
    if (b == 11 && beh == '3')
        return result("14");
    if (is_one_of(b, {15, 17}) && is_one_of(a, {0, blank, 15, 17}) && beh == '3')
        return result("15");
    if (is_one_of(b, {10, 11, 15, 16}) && is_one_of(a, {0, blank, 10, 11, 15, 16}) && beh == '2')
        return result("16");
    // The line above has taken b 15 with the smaller codes, so "17" results only when at least one
    // of the two codes is 17.
    if (is_one_of(b, {15, 17}) && is_one_of(a, {0, blank, 10, 11, 15, 16, 17}) && beh == '2')
        return result("17");
    if (b == 10 && a == 11 && beh == '3')
        return result("15");
    if (b == 20 && is_one_of(a, {0, 20, blank}) && beh != '2')
        return result("20");
    // Here a may repeat b but may not be another code; 21 with 22 is handled by the next line.
    if (is_one_of(b, {21, 22, 25}) && is_one_of(a, {0, blank, b}) && beh == '3')
        return result(bCode);
    if (b == 21 && a == 22 && beh == '3')
        return result("25");
    if (is_one_of(b, {20, 21, 22, 25, 26}) && is_one_of(a, {0, blank, 20, 21, 22, 25, 26}) && beh == '2')
        return result("26");
    if (is_one_of(b, {25, 27}) && is_one_of(a, {0, 20, 21, 22, 25, 26, 27}) && beh == '2')
        return result("27");
    if (b == 30 && is_one_of(a, {0, blank, 10, 11, 15, 20, 21, 22, 25, 30}) && beh == '3')
        return result("30");
    // Combines a code from the tens with one from the twenties: b 10 and a 22 with behaviour 3
    // give "30", unless the histology line has applied.
    if (is_one_of(b, {10, 11, 15, 16, 17}) && is_one_of(a, {20, 21, 22, 25, 26, 27}) && beh == '3')
        return result("30");
    if (is_one_of(b, {10, 11, 15, 16, 36}) && is_one_of(a, {20, 21, 22, 25, 26, 27, 36}) && beh == '2')
        return result("36");
    // With r, s and t all blank, 40 is kept even for behaviour 2 or 3, so this must stand before
    // the "46" line.
    if (b == 40 && is_one_of(a, {0, 40, blank}) && (sum.allBlank || (beh != '2' && beh != '3')))
        return result("40");
    if (is_one_of(b, {40, 46}) && is_one_of(a, {0, 40, 46, blank})) {
        if (beh == '2')
            return result("46");
        if (beh == '3' && sum.single9) {
            // The second character is taken from r: r '3' with s and t blank gives "53".
            const char code[2] = {'5', r};
            return result(code);
        }
    }
    if (is_one_of(b, {40, 46}) && is_one_of(a, {10, 13, 14, 15, 16, 17, 20, 21, 22, 27}) && beh == '3') {
        // A lone digit from 1 to 8 gives "60", while nines and blanks alone give "40".
        if (sum.single)
            return result("60");
        if (sum.nines)
            return result("40");
    }
    if (is_one_of(b, {40, 46}) && beh == '3' && sum.distinct)
        return result("62");
    if (is_one_of(b, {70, 88, 99}))
        return result(bCode);
    return false;
}

} // namespace

// Tries p as the first code, then q, because the lines are not symmetric. With p blank and q "20",
// the first try matches nothing and the second gives "20", provided behaviour is not 2 and the
// histology line does not apply.
void rule_1353(const char* p, const char* q, char r, char s, char t, char behaviour, const char* histology,
               char* out)
{
    const Summary1353 sum = summarize(r, s, t);
    const int pv = code_value(p);
    const int qv = code_value(q);
    if (try_1353(p, pv, qv, r, sum, behaviour, histology, out))
        return;
    if (try_1353(q, qv, pv, r, sum, behaviour, histology, out))
        return;
    put(out, "99", 2);
}

} // namespace morvet
