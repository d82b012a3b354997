/*
 * Derives version 10 surgery fields from version 9 codes, the primary site and the histology.
 * Site-specific codes come from compact text maps, parsed on first use into a table of 100 actions
 * per site group; the other rules are chains of tests or ten-character tables indexed by a digit.
 * Tests run in order and the first that fits decides, so moving one can change results.
 * hemato_surgery_code must follow surgery_code_by_site, rule_755 works on the code these two
 * produce, and rule_868_final needs finished version 10 fields. The parsed maps are the only state
 * kept between calls.
 */
#include "SurgeryRules.h"

#include "DateHelpers.h"
#include "FieldText.h"
#include "SiteCodes.h"

#include <array>
#include <string>
#include <vector>

namespace morvet {
namespace {

// How each group of sites maps the codes 10 to 90 (the codes 00 to 09, 91 to
// 99 and two blanks are the same for every group but the first and the last).
// A map is a list of clauses "codes:action" separated by ";", the codes a list
// of "NN" or "NN-NN" separated by ",". Actions:
//   =            the code stays
//   NN           becomes NN
//   NN+          the first code becomes NN, the next NN+1 and so on
//   =,qXYZ>NN    stays, but becomes NN when q is one of X, Y, Z (more ",q..>NN"
//                may follow; the first that matches counts)
struct SiteGroup {
    // Matched with site_in. The first group whose list holds the site decides, and later groups
    // are not tried.
    const char* sites;
    const char* map;
};

const SiteGroup kSiteGroups[] = {
    {"C000-C069", "10-14,20-27,30,40-43,90:=; 15-19,28-29,31-39,44-89:90"},
    {"C079-C089", "10-14,20-27,30-38,40-42,80,90:=; 50-52:=,q123>53; 15-19,28-29,39,43-49,53-79,81-89:90"},
    {"C090-C140", "10-15,20-27,30-32,40-43,50-53,90:=; 16-19,28-29,33-39,44-49:90; 54-89:99"},
    {"C141-C148 C170-C179 C239-C249 C260-C269 C300-C301 C310-C319 C339 C379-C388 C390-C399 C480-C488 "
     "C510-C519 C529 C570-C579 C589 C600-C609 C630-C639 C680-C699 C740-C749 C750-C759",
     "10-14,20-27,30,40,50,60,90:=; 15-19,28-29,31-39,41-49,51-59,61-89:90"},
    {"C150-C159",
     "10-14,20-27,30,40,50-55,80,90:=; 60,70:50; 61-65:51+; 15-19,28-29,31-39,41-49,56-59,66-69,71-79,81-89:90"},
    {"C160-C169", "10-14,20-27,30-33,40,50-52,60-63,80,90:=; 15-19,28-29,34-39,41-49,53-59,64-79,81-89:90"},
    {"C180-C189", "10-14,20-27,30,40,50,60,70,80,90:=; 31:30; 15-19,28-29,32-39,41-49,51-59,61-69,71-79,81-89:90"},
    {"C199", "10-14,20-27,30,40,50,70,80,90:=; 51:=,q2345>55; 60:=,q2345>65; "
             "15-19,28-29,31-39,41-49,52-59,61-69,71-79,81-89:90"},
    {"C209", "10-14,20-28,30,40,50,60,70,80,90:=; 41-49:99; 15-19,29,31-39,51-59,61-69,71-79,81-89:90"},
    {"C210-C218", "10-14,20-27,60,90:=; 15-19,28-59,61-89:90"},
    {"C220", "10-17,20,30,90:=; 31:30; 32:50; 70:61; 80:60; 18-19,21-29,33-69,71-79,81-89:90"},
    {"C221", "10-17,20,30,90:=; 31:30; 32:50; 70:61; 80:60; 18-19,21-29,33-69,71-79,81-89:90; 40:65"},
    {"C250-C259", "40,60,70,80,90:=; 10:25; 20:30; 50:35; 51:36; 52:37; 11-19,21-39,41-49,53-59,61-69,71-79,81-89:90"},
    {"C320-C329", "10-15,20-28,30-33,40-42,50,80,90:=; 16-19,29,34-39,43-49,51-79,81-89:90"},
    {"C340-C349", "20-22,30,70,80,90:=; 10-14:19; 31-32:30; 40,54:55; 50-53:45; 60:56; "
                  "15-19,23-29,33-39,41-49,55-59,61-69,71-79,81-89:90"},
    {"C400-C419 C470-C479 C490-C499", "30,40-42,50-53,90:=; 10:19; 11-29,31-39,43-49,54-89:90"},
    {"C422", "21-22,90:=; 10:19; 20,40-42,60-62:80; 50-59:99; 11-19,23-39,43-49,63-89:90"},
    {"C440-C449", "10-14,20-27,30-33,60,90:=; 40,50:45; 15-19,28-29,34-39,41-49,51-59,61-89:90"},
    {"C500-C509", "30,40,50,60,70-72,80,90:=; 10-13:20+; 14-17:24; "
                  "41:=,q1>43,q2>45,q345>44,q678>46; 42:=,q1>47,q2>49,q345>48,q678>75; "
                  "51:=,q1>53,q2>55,q345>54,q678>56; 52:=,q1>57,q2>59,q345>58,q678>63; "
                  "61:=,q1>64,q2>66,q345>65,q678>67; 62:=,q1>68,q2>73,q345>69,q678>74; "
                  "18-29,31-39,43-49,53-59,63-69,73-79,81-89:90"},
    {"C530-C539", "10-15,20-30,40,50-54,60-62,70-74,90:=; 16-19,31-39,41-49,55-59,63-69,75-89:90"},
    {"C540-C559", "10-15,20-26,30-32,40,50,60-64,90:=; 70-72:65+; 80-84:75+; 65-69:99; "
                  "16-19,27-29,33-39,41-49,51-59,73-79,85-89:90"},
    {"C569", "60-63,70-74,80,90:=; 10-13:25+; 14-16:35+; 20-22:50+; 30-32:55+; "
             "17-19,23-29,33-59,64-69,75-79,81-89:90"},
    {"C619", "30,50,70,80,90:=; 10-17:19; 40:30; 18-29,31-39,41-49,51-69,71-79,81-89:90"},
    {"C620-C629", "30,40,80,90:=; 10:20; 11-29,31-39,41-79,81-89:90"},
    {"C649 C659 C669", "10-14,20-27,30,40,50,70,80,90:=; 15-19,28-29,31-39,41-49,51-69,71-79,81-89:90"},
    {"C670-C679", "10-14,20-27,30,40,50,70-74,80,90:=; 60:=,q1>61,q2>62; "
                  "15-19,28-29,31-39,41-49,51-59,61-69,75-79,81-89:90"},
    {"C700-C729", "10,20,40,90:=; 21-23,30-32:20; 41-43:40; 50,60:55; 11-19,24-29,33-39,44-49,51-59,61-89:90"},
    {"C739", "23-30,40,50,80,90:=; 10-12:25+; 20-22:99; 13-19,31-39,41-49,51-79,81-89:90"},
    {"C770-C779", "30-32,40-42,50-52,60-62,90:=; 10:19; 63:99; 11-29,33-39,43-49,53-59,64-89:90"},
};

// Sites with no surgery of the primary site: every code becomes "98".
const char kNoSurgerySites[] = "C420-C421 C423-C424 C760-C765 C767-C768 C809";

// One ",q..>NN" part: qs holds the characters that trigger it, code the number that then replaces
// the original.
struct QOverride {
    std::string qs;
    int code;
};

// What happens to one code. code counts only for Becomes and byQ only for SameUnlessQ; a code that
// no clause names stays Unlisted and ends up as 99.
struct CodeAction {
    enum Kind : unsigned char { Unlisted, Same, Becomes, SameUnlessQ } kind = Unlisted;
    int code = 0;
    std::vector<QOverride> byQ;
};

using GroupMap = std::array<CodeAction, 100>;

// Moves the caller's pointer past the two digits, which is how the parser advances through a map.
int two_digits(const char*& p)
{
    const int v = digits_value(p, 2);
    p += 2;
    return v;
}

// Reads the clauses from left to right and stores an action for each code they name. The syntax is
// not checked, so a map must keep exactly to the form described above, with two digits for every
// number.
GroupMap parse_group_map(const char* text)
{
    GroupMap map{};
    const char* p = text;
    while (*p) {
        while (*p == ' ' || *p == ';')
            ++p;
        if (!*p)
            break;
        // The codes stand before the action in the text, so they are collected here until the
        // action is known.
        std::vector<std::pair<int, int>> ranges;
        for (;;) {
            const int low = two_digits(p);
            int high = low;
            if (*p == '-') {
                ++p;
                high = two_digits(p);
            }
            ranges.emplace_back(low, high);
            if (*p != ',')
                break;
            ++p;
        }
        ++p; // ':'
        CodeAction action;
        bool shift = false;
        if (*p == '=') {
            ++p;
            action.kind = CodeAction::Same;
            // "41:=,q1>43,q2>45,q345>44,q678>46" yields four overrides for code 41: q of 2 gives
            // 45, q of 4 gives 44, and q of 0 or 9 leaves 41.
            while (*p == ',') {
                p += 2; // ",q"
                QOverride o;
                while (*p != '>')
                    o.qs += *p++;
                ++p;
                o.code = two_digits(p);
                action.byQ.push_back(o);
                action.kind = CodeAction::SameUnlessQ;
            }
        } else {
            action.kind = CodeAction::Becomes;
            action.code = two_digits(p);
            if (*p == '+') {
                shift = true;
                ++p;
            }
        }
        // Counts on across all ranges of the clause, not per range. "10-13:20+" turns 10, 11, 12
        // and 13 into 20, 21, 22 and 23.
        int step = 0;
        for (const auto& [low, high] : ranges)
            for (int c = low; c <= high; ++c) {
                // A later clause overwrites an earlier one. The map for C221 relies on this: 33-69
                // first sets code 40 to 90, then the closing "40:65" makes it 65.
                map[c] = action;
                if (shift)
                    map[c].code = action.code + step++;
            }
    }
    return map;
}

// Entry g belongs to kSiteGroups[g], so both must keep the same order. Parsing happens once, at
// the first call, and later calls return the same tables.
const std::vector<GroupMap>& group_maps()
{
    static const std::vector<GroupMap> maps = [] {
        std::vector<GroupMap> m;
        for (const auto& g : kSiteGroups)
            m.push_back(parse_group_map(g.map));
        return m;
    }();
    return maps;
}

// Takes 0 to 99 and writes two digits without a closing zero: 65 gives "65" and 7 would give "07".
void put_number(int value, char* out)
{
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

// The node count n by its ranges, shared by several site groups of rule_459.
char by_node_count(const char* n)
{
    // Of the two-digit counts, 00 and 91 to 94 match none of these tests and give 9.
    if (text_between(n, "01", "03", 2))
        return '4';
    if (text_between(n, "04", "90", 2))
        return '5';
    if (text_equals(n, "95", 2))
        return '1';
    if (text_between(n, "96", "99", 2) || text_equals(n, "  ", 2))
        return '3';
    return '9';
}

// Maps a one-digit code through a ten-character table indexed by the digit;
// anything but a digit gives "9".
char by_digit(char code, const char* table)
{
    return is_digit(code) ? table[code - '0'] : '9';
}

// Stops at 08 because 09 counts as unknown in the rules below, not as no surgery.
bool is_low_code(const char* code) { return text_between(code, "00", "08", 2); }

} // namespace

// Writes two characters to out in every case. For site C505, code 41 and q of 3, the breast group
// is found, code 41 has overrides, and the one for 345 gives 44.
void surgery_code_by_site(const char* site, const char* code, char q, char* out)
{
    // Comes before the code is looked at, so even a blank or unknown code becomes 98 at these
    // sites.
    if (site_in(site, kNoSurgerySites)) {
        put(out, "98", 2);
        return;
    }
    const auto& maps = group_maps();
    for (size_t g = 0; g < maps.size(); ++g) {
        if (!site_in(site, kSiteGroups[g].sites))
            continue;
        // These fixed cases must precede the table lookup. The maps do not name 01 to 08, so 05
        // would otherwise come out as 99 instead of 00.
        if (text_between(code, "01", "08", 2)) {
            put(out, "00", 2);
            return;
        }
        if (text_equals(code, "00", 2) || text_equals(code, "99", 2)) {
            put(out, code, 2);
            return;
        }
        if (text_equals(code, "09", 2) || text_between(code, "91", "98", 2) || text_equals(code, "  ", 2)) {
            put(out, "99", 2);
            return;
        }
        // A negative value stands for text that is no number. It must not be used as an index, so
        // it takes an empty action and ends as 99.
        const int value = digits_value(code, 2);
        const CodeAction& action = value >= 0 ? maps[g][static_cast<size_t>(value)] : CodeAction{};
        switch (action.kind) {
        case CodeAction::Same:
            put(out, code, 2);
            return;
        case CodeAction::Becomes:
            put_number(action.code, out);
            return;
        case CodeAction::SameUnlessQ:
            put(out, code, 2);
            // The code has already been written unchanged; the first override that lists q
            // replaces it and the rest are skipped.
            for (const auto& o : action.byQ)
                if (one_of(q, o.qs.c_str())) {
                    put_number(o.code, out);
                    break;
                }
            return;
        case CodeAction::Unlisted:
            break;
        }
        put(out, "99", 2); // a code the group does not know is unknown
        return;
    }
    // Every other site: no site-specific surgery code can be derived.
    put(out, "99", 2);
}

// Overwrites the site-specific code when the histology calls for it and otherwise leaves code
// untouched, so code must be filled before the call.
void hemato_surgery_code(const char* histology, char* code)
{
    if (is_hemato_histology(histology))
        put(code, "98", 2);
}

// Each site group has its own reading of p, and the node count n matters only for some of its
// values. At site C341, p of 3 with n of 07 gives 5; at a site without a group of its own the same
// p gives 9.
char rule_459(const char* site, char p, const char* n, const char* histology)
{
    if (site_in(site, "C000-C140 C320-C329 C739")) {
        if (one_of(p, "019"))
            return p;
        // This group does not use by_node_count, and the results differ: a count of 95 or two
        // blanks gives 9 here, not 1 or 3. A count of 99 gives 3 only when p is 3.
        if ((one_of(p, "245") && text_between(n, "96", "98", 2)) || (p == '3' && text_between(n, "96", "99", 2)))
            return '3';
        if (p >= '2' && p <= '5' && text_between(n, "01", "03", 2))
            return '4';
        if (p >= '2' && p <= '5' && text_between(n, "04", "90", 2))
            return '5';
        return '9';
    }
    if (site_in(site, "C420-C421 C423-C424"))
        return '9';
    if (site_in(site, "C440-C449")) {
        if (one_of(p, "09"))
            return p;
        // With p of 1 the result is 2 whatever the node count says.
        if (p == '1')
            return '2';
        if (p != '2')
            return '9';
        // A node count outside the known ranges has no code: unknown.
        return by_node_count(n);
    }
    if (site_in(site, "C500-C509")) {
        if (one_of(p, "09"))
            return p;
        if (p == '1')
            return '2';
        // p of 3 has a fixed result; only 2, 4 and 5 go on to the node count.
        if (p == '3')
            return '6';
        return one_of(p, "245") ? by_node_count(n) : '9';
    }
    if (site_in(site, "C210-C218 C340-C349 C620-C629 C649-C679")) {
        if (one_of(p, "09"))
            return p;
        // Six values of p lead to the node count here, against 1 and 2 for the C250 and C540
        // groups and 1 alone for the remaining sites.
        return p >= '1' && p <= '6' ? by_node_count(n) : '9';
    }
    if (site_in(site, "C700-C729"))
        return '9';
    if (site_in(site, "C250-C259 C540-C559")) {
        if (one_of(p, "09"))
            return p;
        return one_of(p, "12") ? by_node_count(n) : '9';
    }
    if ((site_in(site, "C770-C779") && histology_in(histology, "9500-9596 9650-9719 9727-9729"))
        || site_in(site, "C760-C765 C767-C768 C809"))
        return '9';
    if (one_of(p, "09"))
        return p;
    return p == '1' ? by_node_count(n) : '9';
}

// Combines three signs of surgery (code, p and q) for sites and histologies without surgery of the
// primary site; elsewhere q alone decides, through a table chosen by site.
char rule_460(const char* site, const char* histology, const char* code, char p, char q)
{
    const bool hemato = is_hemato_histology(histology);
    // Any one sign of surgery is enough for 1. Past this test q can no longer be 1 to 8 for these
    // cases, so the tables below give them only 0 or 9.
    if ((hemato || site_in(site, kNoSurgerySites))
        && (text_between(code, "10", "90", 2) || (p >= '1' && p <= '8') || (q >= '1' && q <= '8')))
        return '1';
    // q through the table of the first matching group, indexed by the digit.
    struct Group {
        const char* sites;
        const char* byQ;
    };
    // Position in the string is the old digit, the character there the new one. At C341, q of 4
    // gives 1 and q of 5 gives 4. Each string needs ten characters.
    static const Group groups[] = {
        {"C000-C069", "0122234599"},
        {"C090-C140", "0122222159"},
        {"C180-C209", "0122221559"},
        {"C340-C349", "0122141499"},
        {kNoSurgerySites, "0111119999"},
        {"C422 C700-C729 C770-C779", "0129934599"},
        {"C500-C509", "0123445999"},
        {"C530-C539", "0123345599"},
    };
    // The histology goes before the site, so a blood-forming histology at C505 does not use the
    // breast table.
    if (hemato)
        return by_digit(q, "0111119999");
    for (const auto& g : groups)
        if (site_in(site, g.sites))
            return by_digit(q, g.byQ);
    return by_digit(q, "0123459999");
}

// Excluded sites and histologies give 9 even when the code is 00, so that test has to stay ahead
// of the one for 00.
char rule_866(const char* site, const char* histology, char p, const char* code)
{
    if (is_hemato_histology(histology) || site_in(site, kNoSurgerySites)
        || (site_in(site, "C770-C779") && histology_in(histology, "9590-9596 9650-9719 9727-9729")))
        return '9';
    // Only a literal 00 gives 8. The caller passes the version 9 code, so 01 to 08 go on to the
    // tables.
    if (text_equals(code, "00", 2))
        return '8';
    // p of 4 gives 2 in this group, 3 at C569 and 9 at the remaining sites; p of 8 gives 8 in all
    // three tables.
    if (site_in(site, "C500-C509 C619"))
        return by_digit(p, "0122239989");
    if (site_in(site, "C569"))
        return by_digit(p, "9333399989");
    return by_digit(p, "0129939989");
}

// Gives a reason only when no surgery was done: code 05 with p of 7 stays 7, code 05 with p of 3
// becomes 1, and code 40 gives 0 whatever p is.
char rule_868(const char* code, char p, char q, char r)
{
    if (r == '6' || (r == ' ' && q == '5'))
        return '9';
    // Codes outside 00-08 and 10-90, such as 09, 99 or blanks, leave it open whether there was
    // surgery and give 9.
    if (!is_low_code(code))
        return text_between(code, "10", "90", 2) ? '0' : '9';
    return one_of(p, "126789") ? p : '1';
}

// rule_868 sees the version 9 code and cannot tell that site or histology turned it into 98. This
// second step reads the finished fields and changes the value only when all three conditions hold.
char rule_868_final(char current, const char* code10, char scope, char other)
{
    return text_equals(code10, "98", 2) && scope == '9' && other == '1' ? '1' : current;
}

// Chooses between the given date, all zeros for no surgery and all nines for unknown. c is the
// version 10 code, while s1 and s2 are still version 9 characters.
void rule_755(const char* site, const char* histology, const char* date, const char* c, char s1, char s2,
              char* out)
{
    // The year is the last four characters. A date such as 99992001 therefore counts as known and
    // is kept as it stands, although month and day are not valid.
    const bool known = is_valid_date(date) || text_between(date + 4, "1900", "2004", 4);
    const bool none = is_low_code(c) || text_equals(c, "98", 2);
    // Skips the letter of the site, so the lists below hold three-digit items and are searched
    // with width 3.
    const char* siteNumber = site + 1;
    const bool noCodeOrUnknown = text_between(c, "00", "09", 2) || text_equals(c, "99", 2) || text_equals(c, "  ", 2);
    const bool s1Given = s1 >= '1' && s1 <= '6';
    const bool s2Given = s2 >= '1' && s2 <= '8';
    const char* result;
    // The zero case must come first because 98 also lies in the range 10 to 98 tested next. With
    // code 98, s2 of 0 and site C421 the result is zeros; with s2 of 9 the same record falls
    // through and gets its date, or nines if that is not known. Code 00 at C341 with s1 of 9 and
    // s2 of 0 gives nines. Whatever fits no branch gives zeros, unless the date was already all
    // nines.
    if (none && s2 == '0'
        && (s1 == '0' || is_hemato_histology(histology)
            || field_in_list(siteNumber, "420-421 423-424 700-729 760-765 767-768 809", 3)
            || (field_in_list(siteNumber, "770-779", 3)
                && histology_in(histology, "9590-9596 9650-9719 9727-9729"))))
        result = "00000000";
    else if (text_between(c, "10", "98", 2))
        result = known ? date : "99999999";
    else if ((text_equals(c, "09", 2) || text_equals(c, "99", 2)) && one_of(s1, "09") && one_of(s2, "09"))
        result = "99999999";
    else if (s1Given)
        result = known ? date : "99999999";
    else if (noCodeOrUnknown && s1 == '9' && one_of(s2, "09"))
        result = "99999999";
    else if (s2Given)
        result = known ? date : "99999999";
    else if (noCodeOrUnknown && one_of(s1, "09") && s2 == '9')
        result = "99999999";
    else
        result = text_equals(date, "99999999", 8) ? "99999999" : "00000000";
    put(out, result, 8);
}

} // namespace morvet
