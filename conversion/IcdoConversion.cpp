/*
 * Converts one tumour's histology and behaviour by validating the three inputs and then letting
 * the first matching branch decide: a site rule, the class letters below 9500, or the expanded
 * results from 9500 up. The outputs start as 9999/9 and are overwritten only where an equivalent
 * exists. The branches record their findings in the flags, and the return code is derived from
 * those at the end. The class letter only selects which list is searched, so a letter and its
 * entries in the behaviour list or special rows must be changed together. The table from 9500 up
 * is expanded on first use and shared with the dump.
 */
#include "IcdoConversion.h"

#include "FieldText.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace morvet {
namespace {

// Class letter of each ICD-O-2 histology code 8000-9499, ten codes to a group,
// one line per hundred codes:
//   V unchanged; X no ICD-O-3 equivalent; H unchanged, review "1";
//   O unchanged, review "2"; B unchanged, review "2" unless the behaviour list
//   allows the behaviour; A special row for any behaviour; 0, 1, 3 special row
//   when the behaviour is that digit, else unchanged.
const char* const kHistologyClasses[15] = {
    "VVVVVXXXXX VVVXXXXXXX VVVXXXXXXX VVVVVXXXXX VVVVVVXXXX BVVVXXXXXX VXXXXXXXXX VVVVVVVVXX VVVXXXXXXX VVVVVVVXXX", // 8000
    "VVVXXXXXXX VXXXXXXXXX 0VVVVXXXXX VXXXXXXXXX VVVVVVVVXX VV0VVVXXXX VVVXXXXXXX BVXXXXXXXX VXXXXXXXXX VVXXXXXXXX", // 8100
    "VVVXXXXXXX VVXXXXXXXX VVXXXXXXXX VVXXXXXXXX V1XVVVVVVX BVXXXXXXXX V1VVXXXXXX VVXXXXXXXX VVXXXXXXXX VXXXXXXXXX", // 8200
    "VXXXXXXXXX VVOVVVXXXX VVVVVXXXXX BVVVVXXXXX VXXXXXXXXX VXXXXXXXXX V1XXXXXXXX VVVVVVXXXX BVXXXXXXXX VXXXXXXXXX", // 8300
    "0V0VVVVVVX VXXXXXXXXX VXXXXXXXXX VXXXXXXXXX OV3XXXXXXX V3VXXXXXXX VB3XXXXXXX VO33XXXXXX BVXXXXXXXX VXXXXXXXXX", // 8400
    "VVVVVVVXXX VAVXXXXXXX OVVXXXXXXX VXXXXXXXXX VVVVXXXXXX VXXXXXXXXX VVVXXXXXXX VVVVXXXXXX AXXXXXXXXX OXXXXXXXXX", // 8500
    "VVVXXXXXXX VXXXXXXXXX VVVVXXXXXX VBVXXXXXXX 0VXXXXXXXX VXXXXXXXXX VXXXXXXXXX VVXXXXXXXX VVVVXXXXXX VVVVXXXXXX", // 8600
    "VXXXXXXXXX VVVVXXXXXX 1VVVAV3VXX VXXXXXXXXX VVBVVVXXXX VXXXXXXXXX VVXXXXXXXX VVVVVXXXXX VXXXXXXXXX VXXXXXXXXX", // 8700
    "VVVHVXXXXX OBVVVXXXXX VVV1VXXXXX OXBVXXXXXX VVXXXXXXXX BVVVVVVVVX VVXXXXXXXX VXXXXXXXXX VVXXXXXXXX 0VVVBVVVXX", // 8800
    "OVVVVXXXXX VXXXXXXXXX VXXXXXXXXX H1VVXXXXXX VVXXXXXXXX VVXXXXXXXX OXXVVXXXXX VVOXXXXXXX OVOXXXXXXX VVXXXXXXXX", // 8900
    "VXXXXXXXXX OVVVVVVXXX VXXXXXXXXX VXXXXXXXXX VVVVVXXXXX VVVVVVXXXX VVVVOXXXXX VVVVXXXXXX 1VVVVVXXXX VVXXXXXXXX", // 9000
    "BVVVVXXXXX VXXXXXXXXX VVVVVVAXXX BVVVAXXXXX VVVXXXXXXX VXXXXXXXXX VVXXXXXXXX VVVVVVXXXX BVVVVVXXXX AVXXXXXXXX", // 9100
    "VXXXXXXXXX VXXXXXXXXX BVXXXXXXXX VVXXXXXXXX VVXXXXXXXX VVXXXXXXXX VVVXXXXXXX BVVVVVXXXX VVVXXXXXXX VXXXXXXXXX", // 9200
    "VVVXXXXXXX VVVXXXXXXX VVVXXXXXXX VXXXXXXXXX VXXXXXXXXX OXXXXXXXXX VVVVVXXXXX OXXXXXXXXX BVVVVXXXXX VVV1VXXXXX", // 9300
    "VVXXXXXXXX VVXXXXXXXX V3AVVXXXXX VXXXXXXXXX VVVAXXXXXX VVXXXXXXXX VXXXXXXXXX OVVVXXXXXX VAXXXXXXXX 0VXXXXXXXX", // 9400
};

// Behaviours that need no review, for class B and, before the special rows,
// for 8400, 8640, 8720, 8726 and 8890.
struct AllowedBehaviours {
    int histology;
    // The digits run together: "03" allows behaviours 0 and 3, and another digit raises review
    // "2".
    const char* behaviours;
};
// One entry per histology, because the search stops at the first match. Example: 8461 has class B
// and the entry "03", so 8461/3 passes without a flag while 8461/1 is kept with review "2".
const AllowedBehaviours kBehaviourList[] = {
    {8050, "02"}, {8170, "0"},  {8250, "1"},  {8330, "0"},  {8380, "0"},  {8400, "01"},
    {8461, "03"}, {8480, "06"}, {8631, "0"},  {8640, "03"}, {8720, "2"},  {8726, "03"},
    {8742, "2"},  {8811, "3"},  {8832, "3"},  {8850, "3"},  {8890, "03"}, {8894, "3"},
    {9100, "01"}, {9130, "03"}, {9180, "0"},  {9220, "01"}, {9270, "03"}, {9380, "3"},
};

// histology, behaviour key ("A" any), ICD-O-3 histology, behaviour ("A" keeps
// the input's), review flag. Searched from the top.
struct SpecialRow {
    char histology[5];
    // 'A' is searched for when the class letter is 'A'. A digit is matched with the class digit
    // or, where an 'A' class has no 'A' row, with the input's behaviour.
    char key;
    char histology3[5];
    char behaviour3;
    // Replaces the flag that the behaviour list may have set, so a '0' here would clear an earlier
    // "2".
    char review;
};
// The rows take effect only through the class letters. The letter of 8241 is '1', so 8241/1
// becomes 8240/1 while 8241/3 stays as it is. 8580, 9134 and 9422 have the letter 'A' but no 'A'
// row; theirs are found by the input's behaviour, so that 9134/1 becomes 9133/3.
const SpecialRow kSpecialRows[] = {
    {"8120", '0', "8120", '1', '1'}, {"8152", '0', "8152", '1', '0'}, {"8241", '1', "8240", '1', '0'},
    {"8261", '1', "8261", '0', '0'}, {"8361", '1', "8361", '0', '0'}, {"8400", '0', "8400", '0', '1'},
    {"8402", '0', "8402", '0', '1'}, {"8442", '3', "8442", '1', '0'}, {"8451", '3', "8451", '1', '0'},
    {"8462", '3', "8462", '1', '0'}, {"8472", '3', "8472", '1', '0'}, {"8473", '3', "8473", '1', '0'},
    {"8511", 'A', "8345", 'A', '0'}, {"8580", '0', "8580", '0', '1'}, {"8580", '1', "8580", '1', '2'},
    {"8580", '2', "8580", '2', '0'}, {"8580", '3', "8580", '3', '1'}, {"8580", '6', "8580", '6', '2'},
    {"8580", '9', "8580", '9', '2'}, {"8640", '0', "8640", '1', '0'}, {"8720", '1', "8721", '1', '2'},
    {"8724", 'A', "9160", 'A', '0'}, {"8726", '3', "8726", '3', '1'}, {"8823", '1', "8823", '0', '0'},
    {"8832", '0', "8832", '0', '1'}, {"8890", '0', "8890", '0', '1'}, {"8931", '1', "8931", '3', '0'},
    {"9080", '1', "9080", '1', '1'}, {"9126", 'A', "9125", 'A', '0'}, {"9134", '0', "9133", '0', '0'},
    {"9134", '1', "9133", '3', '0'}, {"9134", '2', "9133", '2', '0'}, {"9134", '3', "9133", '3', '0'},
    {"9134", '6', "9133", '6', '0'}, {"9134", '9', "9133", '9', '0'}, {"9190", 'A', "9192", 'A', '1'},
    {"9393", '1', "9393", '3', '0'}, {"9421", '3', "9421", '3', '0'}, {"9422", '0', "9421", '0', '0'},
    {"9422", '1', "9421", '1', '0'}, {"9422", '2', "9421", '2', '0'}, {"9422", '3', "9421", '1', '0'},
    {"9422", '6', "9421", '6', '0'}, {"9422", '9', "9421", '9', '0'}, {"9443", 'A', "9423", 'A', '0'},
    {"9481", 'A', "9441", 'A', '0'}, {"9490", '0', "9490", '0', '1'},
};

// Histologies 9500-9999. Every code not listed below has no ICD-O-3
// equivalent (class X, every result "99999").
const char kHematoWithEquivalent[] =
    "9500-9507 9510-9512 9520-9523 9530-9541 9550 9560-9562 9570 9580-9581 9590-9595 9650 9652-9655 "
    "9657-9667 9670-9677 9680-9688 9690-9698 9700-9717 9720 9722-9723 9731-9732 9740-9741 9760-9768 "
    "9800-9804 9820-9828 9830 9840-9842 9850 9860-9864 9866-9868 9870-9874 9880 9890-9894 9900 9910 "
    "9930-9932 9940-9941 9950 9960-9962 9970 9980-9984 9989";

// Codes that stay as they are, by class.
struct UnchangedCodes {
    char cls;
    const char* codes;
};
// Codes must lie in 9500-9999, since they index the table directly. A code that also stood in
// kHematoRows would take its results and class from there, because those rows are applied later.
const UnchangedCodes kHematoUnchanged[] = {
    {'V', "9500-9504 9507 9511-9512 9520-9523 9530-9535 9537 9539 9541 9550 9560-9562 9581 9591 9650 "
          "9652-9655 9659 9661-9665 9667 9670-9671 9673 9675 9684 9687 9690-9691 9695 9698 9700-9701 9705 "
          "9708-9709 9714 9716 9732 9740-9741 9761-9762 9764-9768 9820 9823 9826-9827 9840 9860 9866-9867 "
          "9870-9874 9891 9910 9930-9931 9940 9970"},
    {'O', "9505 9510 9570 9590 9680 9702 9717 9800-9801 9861 9863"},
    {'B', "9540 9580 9760"},
    {'H', "9731"},
};

// The remaining codes: ICD-O-3 histology and behaviour for the behaviours
// 0, 1, 2, 3, 6 and 9, and the class.
struct HematoRow {
    int histology;
    // Histology and behaviour in five characters, plus a terminator. The columns follow
    // kBehaviours: "95383" in column 1 of 9538 turns 9538/1 into 9538/3.
    char results[6][6];
    // A digit raises review "1" for that behaviour alone: 9960 has '1', so 9960/1 becomes 9960/3
    // with a flag, while 9960/3 stays 9960/3 without one.
    char cls;
};
// Several old codes can fold into one new code, so the result does not tell which code it came
// from: 9592, 9593 and 9595 all give 9591. If a code stood here twice, the later row would win.
const HematoRow kHematoRows[] = {
    {9506, {"95061", "95061", "95062", "95063", "95066", "95069"}, 'V'},
    {9536, {"91501", "91501", "91502", "91503", "91506", "91509"}, 'V'},
    {9538, {"95380", "95383", "95382", "95383", "95386", "95389"}, 'V'},
    {9592, {"95910", "95911", "95912", "95913", "95916", "95919"}, 'V'},
    {9593, {"95910", "95911", "95912", "95913", "95916", "95919"}, 'V'},
    {9594, {"95900", "95901", "95902", "95903", "95906", "95909"}, 'V'},
    {9595, {"95910", "95911", "95912", "95913", "95916", "95919"}, 'V'},
    {9657, {"96510", "96511", "96512", "96513", "96516", "96519"}, 'V'},
    {9658, {"96510", "96511", "96512", "96513", "96516", "96519"}, 'V'},
    {9660, {"96590", "96591", "96592", "96593", "96596", "96599"}, 'V'},
    {9666, {"96650", "96651", "96652", "96653", "96656", "96659"}, 'V'},
    {9672, {"95910", "95911", "95912", "95913", "95916", "95919"}, 'V'},
    {9674, {"96730", "96731", "96732", "96733", "96736", "96739"}, 'V'},
    {9676, {"96750", "96751", "96752", "96753", "96756", "96759"}, 'V'},
    {9677, {"96730", "96731", "96732", "96733", "96736", "96739"}, 'V'},
    {9681, {"96800", "96801", "96802", "96803", "96806", "96809"}, 'V'},
    {9682, {"96800", "96801", "96802", "96803", "96806", "96809"}, 'V'},
    {9683, {"96800", "96801", "96802", "96803", "96806", "96809"}, 'V'},
    {9685, {"97270", "97271", "97272", "97273", "97276", "97279"}, 'O'},
    {9686, {"95910", "95911", "95912", "95913", "95916", "95919"}, 'V'},
    {9688, {"96800", "96801", "96802", "96803", "96806", "96809"}, 'V'},
    {9692, {"96900", "96901", "96902", "96903", "96906", "96909"}, 'V'},
    {9693, {"96980", "96981", "96982", "96983", "96986", "96989"}, 'V'},
    {9694, {"95910", "95911", "95912", "95913", "95916", "95919"}, 'V'},
    {9696, {"96950", "96951", "96952", "96953", "96956", "96959"}, 'V'},
    {9697, {"96980", "96981", "96982", "96983", "96986", "96989"}, 'V'},
    {9703, {"97020", "97021", "97022", "97023", "97026", "97029"}, 'V'},
    {9704, {"97020", "97021", "97022", "97023", "97026", "97029"}, 'V'},
    {9706, {"97020", "97021", "97022", "97023", "97026", "97029"}, 'V'},
    {9707, {"97020", "97021", "97022", "97023", "97026", "97029"}, 'V'},
    {9710, {"96990", "96991", "96992", "96993", "96996", "96999"}, 'V'},
    {9711, {"96990", "96991", "96992", "96993", "96996", "96999"}, 'V'},
    {9712, {"96800", "96801", "96802", "96803", "96806", "96809"}, 'V'},
    {9713, {"97190", "97191", "97192", "97193", "97196", "97199"}, 'V'},
    {9715, {"96990", "96991", "96992", "96993", "96996", "96999"}, 'V'},
    {9720, {"97500", "97501", "97502", "97503", "97506", "97509"}, 'O'},
    {9722, {"97540", "97541", "97542", "97543", "97546", "97549"}, 'V'},
    {9723, {"97550", "97551", "97552", "97553", "97556", "97559"}, 'V'},
    {9763, {"97620", "97621", "97622", "97623", "97626", "97629"}, 'V'},
    {9802, {"98000", "98001", "98002", "98003", "98006", "98009"}, 'V'},
    {9803, {"98000", "98001", "98002", "98003", "98006", "98009"}, 'O'},
    {9804, {"98000", "98001", "98002", "98003", "98006", "98009"}, 'V'},
    {9821, {"98350", "98351", "98352", "98353", "98356", "98359"}, 'O'},
    {9822, {"98200", "98201", "98202", "98203", "98206", "98209"}, 'V'},
    {9824, {"98200", "98201", "98202", "98203", "98206", "98209"}, 'V'},
    {9825, {"98320", "98321", "98322", "98323", "98326", "98329"}, 'O'},
    {9828, {"98350", "98351", "98352", "98353", "98356", "98359"}, 'V'},
    {9830, {"97330", "97331", "97332", "97333", "97336", "97339"}, 'V'},
    {9841, {"98400", "98401", "98402", "98403", "98406", "98409"}, 'V'},
    {9842, {"99500", "99501", "99502", "99503", "99506", "99509"}, 'V'},
    {9850, {"98200", "98201", "98202", "98203", "98206", "98209"}, 'V'},
    {9862, {"98600", "98601", "98602", "98603", "98606", "98609"}, 'V'},
    {9864, {"98600", "98601", "98602", "98603", "98606", "98609"}, 'V'},
    {9868, {"99450", "99451", "99452", "99453", "99456", "99459"}, 'O'},
    {9880, {"98600", "98601", "98602", "98603", "98606", "98609"}, 'V'},
    {9890, {"98600", "98601", "98602", "98603", "98606", "98609"}, 'V'},
    {9892, {"98600", "98601", "98602", "98603", "98606", "98609"}, 'V'},
    {9893, {"98600", "98601", "98602", "98603", "98606", "98609"}, 'V'},
    {9894, {"98600", "98601", "98602", "98603", "98606", "98609"}, 'V'},
    {9900, {"97420", "97421", "97422", "97423", "97426", "97429"}, 'V'},
    {9932, {"99310", "99311", "99312", "99313", "99316", "99319"}, 'V'},
    {9941, {"99400", "99401", "99402", "99403", "99406", "99409"}, 'V'},
    {9950, {"99500", "99503", "99502", "99503", "99506", "99509"}, 'V'},
    {9960, {"99600", "99603", "99602", "99603", "99606", "99609"}, '1'},
    {9961, {"99610", "99613", "99612", "99613", "99616", "99619"}, 'V'},
    {9962, {"99620", "99623", "99622", "99623", "99626", "99629"}, 'V'},
    {9980, {"99800", "99803", "99802", "99803", "99806", "99809"}, 'O'},
    {9981, {"99800", "99803", "99802", "99803", "99806", "99809"}, 'O'},
    {9982, {"99820", "99823", "99822", "99823", "99826", "99829"}, 'V'},
    {9983, {"99830", "99833", "99832", "99833", "99836", "99839"}, 'V'},
    {9984, {"99840", "99843", "99842", "99843", "99846", "99849"}, 'V'},
    {9989, {"99890", "99893", "99892", "99893", "99896", "99899"}, 'O'},
};

// Serves both as the set of valid behaviours and as the column order of the results from 9500 up.
// A new order would need the columns of kHematoRows reordered as well.
constexpr char kBehaviours[] = "012369";

// Calls fn(code) for every code of a list such as "9500-9507 9510".
template <typename Fn>
void for_each_code(const char* list, Fn fn)
{
    const char* p = list;
    while (*p) {
        while (*p == ' ')
            ++p;
        // Trailing blanks end the list here instead of being read as a code.
        if (!*p)
            break;
        // Widths are fixed: four digits, then four more after a dash. "9500-9507" yields eight
        // codes, and "9510" yields only itself because high starts equal to low. A list must hold
        // complete codes, since the pointer advances without looking for the terminator.
        const int low = digits_value(p, 4);
        int high = low;
        p += 4;
        if (*p == '-') {
            high = digits_value(p + 1, 4);
            p += 5;
        }
        for (int code = low; code <= high; ++code)
            fn(code);
    }
}

struct HematoEntry {
    // Five characters without a terminator, so they have to be copied and appended by length.
    char results[6][5];
    char cls;
};

// The 500 rows 9500-9999, built once from the lists above.
const std::array<HematoEntry, 500>& hemato_table()
{
    // The language runs this initialiser once even if several threads arrive together; afterwards
    // the table is only read.
    static const std::array<HematoEntry, 500> table = [] {
        std::array<HematoEntry, 500> t{};
        // Each row starts without an equivalent, so a code named in neither list, such as 9508,
        // keeps "99999" and class X.
        for (auto& e : t) {
            for (auto& r : e.results)
                std::memcpy(r, "99999", 5);
            e.cls = 'X';
        }
        for (const auto& group : kHematoUnchanged)
            for_each_code(group.codes, [&](int code) {
                HematoEntry& e = t[code - 9500];
                for (int b = 0; b < 6; ++b) {
                    // snprintf uses the fifth byte for its terminator, and the next statement puts
                    // the behaviour there, so the two must stay in this order. For 9507, column 4
                    // becomes "95076".
                    std::snprintf(e.results[b], 5, "%04d", code);
                    e.results[b][4] = kBehaviours[b];
                }
                e.cls = group.cls;
            });
        for (const auto& row : kHematoRows) {
            HematoEntry& e = t[row.histology - 9500];
            for (int b = 0; b < 6; ++b)
                std::memcpy(e.results[b], row.results[b], 5);
            e.cls = row.cls;
        }
        return t;
    }();
    return table;
}

char histology_class(int histology)
{
    const int offset = histology - 8000;
    const char* line = kHistologyClasses[offset / 100];
    const int inLine = offset % 100;
    return line[inLine + inLine / 10]; // one blank between groups of ten
}

// Sets review flag "2" when the behaviour list names the histology and does
// not allow the behaviour; only while no review flag is set yet.
void apply_behaviour_list(int histology, char behaviour, char* flags)
{
    if (flags[0] != '0')
        return;
    for (const auto& entry : kBehaviourList)
        if (entry.histology == histology) {
            if (!one_of(behaviour, entry.behaviours))
                flags[0] = '2';
            // A listed histology ends the search whether or not its behaviour is allowed; an
            // unlisted one leaves the flag untouched.
            return;
        }
}

// Compares exactly four characters, because the caller's histology has no terminator. Null means
// that no row has both the code and the key, and the caller may then try another key.
const SpecialRow* find_special_row(const char* histology, char key)
{
    for (const auto& row : kSpecialRows)
        if (std::memcmp(row.histology, histology, 4) == 0 && row.key == key)
            return &row;
    return nullptr;
}

// Both ends count. A site is the number after the letter, so C500 to C509 is the range 500 to 509.
bool site_in(int site, int low, int high) { return site >= low && site <= high; }

} // namespace

int convert_icdo2_to_icdo3(const char* site, const char* histology, const char* behaviour,
                           char* out_histology, char* out_behaviour, char* flags)
{
    // The outputs are written before any input is read, so their buffers must not overlap the
    // inputs. These values are what the caller finds whenever the result is kIcdoInvalid.
    std::memcpy(out_histology, "9999", 4);
    *out_behaviour = '9';
    std::memcpy(flags, "0000", 4);

    // Once the digits are known to be digits, the two comparisons leave C000 to C809. They also
    // enforce the capital letter: "c500" sorts above "C809" and fails.
    if (!all_digits(site + 1, 3) || std::memcmp(site, "C000", 4) < 0 || std::memcmp(site, "C809", 4) > 0)
        flags[1] = '1';
    // Four digits with a leading 8 or 9 give 8000 to 9999, which keeps both table lookups further
    // down inside their bounds.
    if (!all_digits(histology, 4) || (histology[0] != '8' && histology[0] != '9'))
        flags[2] = '1';
    const char b = *behaviour;
    if (!one_of(b, kBehaviours))
        flags[3] = '1';
    // Tested only after all three checks, so the caller gets a flag for each invalid input and not
    // just for the first.
    if (flags[1] != '0' || flags[2] != '0' || flags[3] != '0')
        return kIcdoInvalid;

    const int h = digits_value(histology, 4);
    const int s = digits_value(site + 1, 3);
    auto keep = [&] {
        std::memcpy(out_histology, histology, 4);
        *out_behaviour = b;
    };

    // The site rules are tested before the tables and win over them. Example: 8510/3 at C504 gives
    // s = 504 and becomes 8513/3; at C739 it becomes 8345/3. Neither raises a review flag.
    if (h == 8510) {
        *out_behaviour = b;
        std::memcpy(out_histology, site_in(s, 500, 509) ? "8513" : s == 739 ? "8345" : "8510", 4);
    } else if (h == 8832 && b == '0') {
        *out_behaviour = '0';
        // Only behaviour 0 of 8832 depends on the site; its other behaviours go on to the class
        // letter. C445 keeps 8832/0 and C490 gives 8831/0, both with review "2".
        flags[0] = '2';
        std::memcpy(out_histology, site_in(s, 440, 449) ? "8832" : "8831", 4);
    } else if (h == 8930) {
        *out_behaviour = b;
        flags[0] = '1';
        // This value remains when no site test below matches. The last test also needs behaviour
        // 0, so at C649 8930/0 becomes 8966/0 but 8930/3 becomes 8935/3.
        const char* h3 = "8935";
        if (site_in(s, 540, 549))
            h3 = "8930";
        else if (site_in(s, 150, 218) || site_in(s, 260, 269))
            h3 = "8936";
        else if (b == '0' && s == 649)
            h3 = "8966";
        std::memcpy(out_histology, h3, 4);
    } else if (h == 9731) {
        *out_behaviour = b;
        flags[0] = '1';
        // At C412, 9731/3 stays as it is; at C490 it becomes 9734/3. Both carry review "1".
        std::memcpy(out_histology, site_in(s, 400, 419) ? "9731" : "9734", 4);
    } else if (h < 9500) {
        const char cls = histology_class(h);
        switch (cls) {
        case 'X':
            // The outputs stay at 9999/9, and this flag makes the check at the end return
            // kIcdoInvalid.
            flags[2] = '1';
            break;
        case 'V':
            keep();
            break;
        case 'H':
            keep();
            flags[0] = '1';
            break;
        case 'O':
            keep();
            flags[0] = '2';
            break;
        case 'B':
            keep();
            apply_behaviour_list(h, b, flags);
            break;
        default: { // 'A' or a behaviour digit
            // These five have a digit class and an entry in the behaviour list as well. The list
            // must run first so that a special row has the last word: 8400/3 ends with the list's
            // "2", 8400/0 with the row's "1".
            if (h == 8400 || h == 8640 || h == 8720 || h == 8726 || h == 8890)
                apply_behaviour_list(h, b, flags);
            // Keeping the pair first covers behaviours without a special row: 8152 has class '0',
            // so 8152/3 is finished here.
            keep();
            if (cls == 'A' || cls == b) {
                // With a digit class, cls equals b here, so the second search below matters for
                // class 'A' only. 8580/3 finds no 'A' row, then its '3' row, and ends as 8580/3
                // with review "1".
                const SpecialRow* row = find_special_row(histology, cls);
                const bool anyBehaviour = row != nullptr && cls == 'A';
                if (!row)
                    row = find_special_row(histology, b);
                if (row) {
                    std::memcpy(out_histology, row->histology3, 4);
                    *out_behaviour = anyBehaviour || row->behaviour3 == 'A' ? b : row->behaviour3;
                    flags[0] = row->review;
                }
            }
            break;
        }
        }
    } else {
        // Histologies 9500-9999 map to rows 0-499, and the position of b in kBehaviours is the
        // column. Example: 9506/6 reads row 6, column 4, which holds "95066".
        const HematoEntry& e = hemato_table()[static_cast<size_t>(h - 9500)];
        const char* result = e.results[std::strchr(kBehaviours, b) - kBehaviours];
        std::memcpy(out_histology, result, 4);
        *out_behaviour = result[4];
        if (std::memcmp(result, "99999", 5) == 0)
            flags[2] = '1';
        if (e.cls == b || e.cls == 'H')
            flags[0] = '1';
        else if (e.cls == 'O')
            flags[0] = '2';
        else if (e.cls == 'B') {
            // Class B codes from 9500 up have their limits here and not in kBehaviourList: 9540
            // passes with 0 or 1, 9580 and 9760 with 3 only.
            if ((h == 9540 && one_of(b, "2369")) || ((h == 9580 || h == 9760) && b != '3'))
                flags[0] = '2';
        }
    }

    // Needed a second time because a missing equivalent sets flags[2] only after the first check.
    // A review result therefore always comes with a converted pair.
    if (flags[1] != '0' || flags[2] != '0' || flags[3] != '0')
        return kIcdoInvalid;
    return flags[0] == '1' ? kIcdoReviewOne : flags[0] == '2' ? kIcdoReviewTwo : kIcdoConverted;
}

// Prints four blocks in fixed order: class lines, behaviour list, special rows and the 500 rows
// from 9500. The last block shows the expanded table and not its source lists, so an error in
// merging them is visible too.
std::string dump_icdo_tables()
{
    std::string out;
    char line[160];
    for (int i = 0; i < 15; ++i) {
        std::snprintf(line, sizeof line, "| %d-%d | ", 8000 + 100 * i, 8099 + 100 * i);
        out += line;
        out += kHistologyClasses[i];
        out += " |\n";
    }
    for (const auto& entry : kBehaviourList) {
        std::snprintf(line, sizeof line, "%d (", entry.histology);
        out += line;
        for (const char* b = entry.behaviours; *b; ++b) {
            // The comma goes before each digit but the first, so 8400 with "01" prints as "8400
            // (0, 1)".
            if (b != entry.behaviours)
                out += ", ";
            out += *b;
        }
        out += ")\n";
    }
    for (const auto& row : kSpecialRows) {
        std::snprintf(line, sizeof line, "| %.4s | %c | %.4s | %c | %c |\n", row.histology, row.key, row.histology3,
                      row.behaviour3, row.review);
        out += line;
    }
    const auto& table = hemato_table();
    for (int code = 9500; code <= 9999; ++code) {
        const HematoEntry& e = table[static_cast<size_t>(code - 9500)];
        std::snprintf(line, sizeof line, "%d %c", code, e.cls);
        out += line;
        for (const auto& r : e.results) {
            out += ' ';
            // The length is required: without a terminator, a plain append would run on into the
            // next result.
            out.append(r, 5);
        }
        out += '\n';
    }
    return out;
}

} // namespace morvet
