/*
 * Turns a version 9 record into a version 10 record by walking a table of output column ranges
 * from left to right. convert_record_9_to_10 first copies the input to saved_record and points a
 * Conversion at its fields; each row then copies, blanks, writes a constant or calls a rule that
 * fills its part of work_record. Rules read the saved input rather than the half-built output, and
 * hand results on only through the Conversion or by changing the saved input. Fields that depend
 * on finished version 10 columns are adjusted by apply_final_rules at the end. Both buffers are
 * global, so one conversion must end before the next starts.
 */
#include "RecordConverter9To10.h"

#include "CodeRules.h"
#include "DateHelpers.h"
#include "FieldText.h"
#include "IcdoConversion.h"
#include "MorvetState.h"
#include "SiteCodes.h"
#include "SurgeryRules.h"
#include "TreatmentRules.h"

#include <cstring>

namespace morvet {
namespace {

// What the rules of one record share: the version 9 input, the options and
// the values derived once per record.
struct Conversion {
    // derive_icdo3 writes into this input as well, so rows that need the derived columns must
    // stand at or after the row for 301.
    char* in;  // saved_record: version 9 columns
    char* out; // work_record: version 10 columns
    bool alternative;
    int year;              // diagnosis year (9999 unknown)
    const char* site;      // input 227-230
    const char* histology; // ICD-O-2 or ICD-O-3 histology, by the diagnosis year
    const char* behaviour;
    // Two characters without a closing zero. The row for 755 fills them and the row for 859 reads
    // them, so those rows must keep that order.
    char summarySurgery[2];

    const char* at(int column) const { return col(in, column); }
    char ch(int column) const { return in[column - 1]; }
    // The unknown year 9999 is not below 2003, so such records keep their derived summary fields
    // even under the alternative rules.
    bool blankBefore2003() const { return alternative && year < 2003; }
};

using RuleFn = void (*)(Conversion&, char* out);

// One output range and the way it is filled. Copy uses from, Text uses text and Rule uses rule;
// the functions below set whatever a kind does not use to 0 or null.
struct Row {
    ColumnMapRow::Kind kind;
    int first;
    int last;
    int from;
    const char* text;
    RuleFn rule;
};

// The input range takes its length from the output range: copy(52, 73, 22) moves 22 characters,
// input columns 22-43.
constexpr Row copy(int first, int last, int from) { return {ColumnMapRow::Copy, first, last, from, nullptr, nullptr}; }
constexpr Row blank(int first, int last) { return {ColumnMapRow::Blank, first, last, 0, nullptr, nullptr}; }
// t needs at least last - first + 1 characters, because that many are copied without looking for
// its end.
constexpr Row text(int first, int last, const char* t) { return {ColumnMapRow::Text, first, last, 0, t, nullptr}; }
// fn is given the address of column first but no width, so it must itself write exactly the
// columns first..last.
constexpr Row rule(int first, int last, RuleFn fn) { return {ColumnMapRow::Rule, first, last, 0, nullptr, fn}; }

// Site-specific surgery code of version 10 from a version 9 surgery code.
void surgery_code(Conversion& c, int codeColumn, char* out)
{
    // Column 621 refines the code for both callers, whether the code stands in 341 or in 609. The
    // histology check runs second because its 98 has to replace whatever the site gave.
    surgery_code_by_site(c.site, c.at(codeColumn), c.ch(621), out);
    hemato_surgery_code(c.histology, out);
}

char node_surgery(Conversion& c, int pColumn, int countColumn)
{
    // A blood-forming histology gives 9 before the site or the node count is looked at.
    return is_hemato_histology(c.histology) ? '9' : rule_459(c.site, c.ch(pColumn), c.at(countColumn), c.histology);
}

// Records without ICD-O-3 codes get them from the ICD-O-2 codes; the flags of
// the conversion are not kept.
void derive_icdo3(Conversion& c)
{
    // Only the four histology columns are tested. A record that has its own ICD-O-3 histology
    // keeps it, and the marks below are then not set.
    if (!is_blank_field(c.at(253), 4))
        return;
    char flags[4];
    convert_icdo2_to_icdo3(c.at(227), c.at(232), c.at(236), col(c.in, 253), col(c.in, 257), flags);
    // These marks go into the saved input and reach the output through later copy rows: 238 lands
    // in output column 307, 240 in 309 and 1020 in 1243.
    c.in[238 - 1] = '5';
    c.in[240 - 1] = '7';
    c.in[1020 - 1] = '1';
}

// The version 10 record, column by column, in the order the columns are written.
const Row kColumnMap[] = {
    copy(1, 18, 1),
    text(19, 19, "A"),
    rule(20, 29, [](Conversion& c, char* o) { facility_number_10(c.at(189), o); }),
    copy(30, 31, 20),
    copy(32, 36, 212),
    blank(37, 51),
    copy(52, 73, 22),
    copy(74, 82, 47),
    rule(83, 85, [](Conversion& c, char* o) { fix_county_code(c.at(42), c.at(44), o); }),
    copy(86, 98, 56),
    copy(99, 100, 187),
    blank(101, 101),
    copy(102, 104, 70),
    copy(105, 112, 204),
    copy(113, 226, 73),
    blank(227, 230),
    copy(231, 233, 258),
    blank(234, 280),
    copy(281, 300, 217),
    rule(301, 305, [](Conversion& c, char* o) {
        // Must run before input columns 253-257 are used. For diagnosis years after 2000 the
        // histology and behaviour pointers lead there, and the surgery rows further down depend on
        // them.
        derive_icdo3(c);
        put(o, c.at(253), 5);
    }),
    copy(306, 321, 237),
    copy(322, 325, 347),
    blank(326, 371),
    copy(372, 381, 261),
    rule(382, 401, [](Conversion& c, char* o) {
        // One input number fills two output fields, 382-391 and 392-401.
        facility_number_10(c.at(271), o);
        facility_number_10(c.at(271), o + 10);
    }),
    copy(402, 410, 286),
    rule(411, 412, [](Conversion& c, char* o) { rule_411(c.at(295), o); }),
    copy(413, 415, 297),
    rule(416, 423, [](Conversion& c, char* o) { rule_416(c.at(300), c.at(325), c.at(308), c.at(219), o); }),
    copy(424, 439, 308),
    rule(440, 440, [](Conversion& c, char* o) { *o = rule_440(c.ch(324)); }),
    copy(441, 444, 325),
    rule(445, 446, [](Conversion& c, char* o) { rule_445(c.at(329), o); }),
    copy(447, 456, 331),
    rule(457, 458, [](Conversion& c, char* o) {
        // Under the alternative rules 457-460 are left blank here, but apply_final_rules can still
        // put zeros there when the summary fields 859-862 hold zeros.
        if (c.alternative)
            put(o, "  ", 2);
        else
            surgery_code(c, 341, o);
    }),
    rule(459, 459, [](Conversion& c, char* o) { *o = c.alternative ? ' ' : node_surgery(c, 343, 345); }),
    rule(460, 460, [](Conversion& c, char* o) {
        *o = c.alternative ? ' ' : rule_460(c.site, c.histology, c.at(341), c.ch(343), c.ch(344));
    }),
    copy(461, 462, 345),
    copy(463, 463, 351),
    rule(464, 465, [](Conversion& c, char* o) {
        // The alternative form looks at 352 alone, while the normal one also takes 633 into
        // account.
        if (c.alternative)
            rule_464_alt(c.ch(352), o);
        else
            rule_464(c.ch(352), c.ch(633), o);
    }),
    rule(466, 467, [](Conversion& c, char* o) { rule_466(c.ch(353), c.ch(634), o); }),
    rule(468, 469, [](Conversion& c, char* o) { rule_468(c.ch(354), o); }),
    copy(470, 470, 355),
    rule(471, 472, [](Conversion& c, char* o) { recode_code_date(c.at(356), "99999999", RecodeKind::Code, o); }),
    rule(473, 473, [](Conversion& c, char* o) { recode_code_date(c.at(356), "99999999", RecodeKind::Flag, o); }),
    copy(474, 477, 358),
    copy(478, 481, 341),
    copy(482, 506, 362),
    blank(507, 527),
    copy(528, 538, 387),
    rule(539, 540, [](Conversion& c, char* o) { rule_539(c.year, c.at(398), c.at(400), o); }),
    copy(541, 571, 400),
    rule(572, 572, [](Conversion& c, char* o) { *o = rule_572(c.ch(431)); }),
    copy(573, 581, 432),
    rule(582, 582, [](Conversion& c, char* o) { *o = rule_572(c.ch(441)); }),
    copy(583, 592, 442),
    rule(593, 594, [](Conversion& c, char* o) { rule_593(c.ch(452), o); }),
    copy(595, 628, 453),
    blank(629, 716),
    copy(717, 754, 487),
    // The summary surgery code (output 859-860) is derived here, since the
    // date of surgery depends on it.
    rule(755, 762, [](Conversion& c, char* o) {
        // The date rule expects the version 10 code, not the one in the input: at site C341 an old
        // 05 has already become 00 when rule_755 sees it.
        surgery_code(c, 609, c.summarySurgery);
        rule_755(c.site, c.histology, c.at(537), c.summarySurgery, c.ch(611), c.ch(612), o);
    }),
    blank(763, 778),
    rule(779, 794, [](Conversion& c, char* o) { rule_779(c.ch(625), c.ch(351), c.at(545), c.at(648), o); }),
    rule(795, 802, [](Conversion& c, char* o) {
        // The codes count by position, so the order here must match what rule_795 expects. The
        // same eight columns also feed the rows for 464-469 and 876-883.
        const char codes[8] = {c.ch(628), c.ch(352), c.ch(633), c.ch(629), c.ch(353), c.ch(634), c.ch(630), c.ch(354)};
        rule_795(codes, c.at(553), c.at(561), c.at(569), o);
    }),
    copy(803, 810, 553),
    rule(811, 818, [](Conversion& c, char* o) { rule_811(c.at(561), c.ch(629), o); }),
    rule(819, 826, [](Conversion& c, char* o) { rule_811(c.at(569), c.ch(630), o); }),
    copy(827, 850, 577),
    rule(851, 858, [](Conversion& c, char* o) { recode_code_date(c.at(623), c.at(601), RecodeKind::Date, o); }),
    rule(859, 860, [](Conversion& c, char* o) { put(o, c.blankBefore2003() ? "  " : c.summarySurgery, 2); }),
    rule(861, 861, [](Conversion& c, char* o) { *o = c.blankBefore2003() ? ' ' : node_surgery(c, 611, 613); }),
    rule(862, 862, [](Conversion& c, char* o) {
        *o = c.blankBefore2003() ? ' ' : rule_460(c.site, c.histology, c.at(609), c.ch(611), c.ch(612));
    }),
    copy(863, 864, 613),
    copy(865, 865, 619),
    rule(866, 866, [](Conversion& c, char* o) { *o = rule_866(c.site, c.histology, c.ch(620), c.at(609)); }),
    copy(867, 867, 621),
    rule(868, 868, [](Conversion& c, char* o) {
        *o = c.alternative ? c.ch(622) : rule_868(c.at(609), c.ch(622), c.ch(324), c.ch(243));
    }),
    rule(869, 870, [](Conversion& c, char* o) { recode_code_date(c.at(623), "99999999", RecodeKind::Code, o); }),
    rule(871, 871, [](Conversion& c, char* o) { recode_code_date(c.at(623), "99999999", RecodeKind::Flag, o); }),
    blank(872, 872),
    copy(873, 874, 625),
    rule(875, 875, [](Conversion& c, char* o) {
        // Members are set by position, so this list must follow the order of SequenceInputs. The
        // surgery codes passed here (609 and 341) are the unconverted version 9 ones.
        const SequenceInputs in{c.ch(625), c.ch(351), c.at(655), c.ch(627), c.at(609), c.at(341),
                                c.ch(611), c.ch(343), c.ch(344), c.ch(612), c.at(545), c.at(537)};
        *o = rule_875(in);
    }),
    rule(876, 877, [](Conversion& c, char* o) { rule_876(c.ch(629), c.ch(353), c.ch(634), c.ch(630), c.ch(354), o); }),
    rule(878, 879, [](Conversion& c, char* o) {
        // Same choice as in the row for 464, with 628 in place of 352; column 633 serves both
        // rows.
        if (c.alternative)
            rule_464_alt(c.ch(628), o);
        else
            rule_464(c.ch(628), c.ch(633), o);
    }),
    rule(880, 881, [](Conversion& c, char* o) { rule_466(c.ch(629), c.ch(634), o); }),
    rule(882, 883, [](Conversion& c, char* o) { rule_468(c.ch(630), o); }),
    copy(884, 884, 631),
    rule(885, 885, [](Conversion& c, char* o) { *o = rule_885(c.ch(351), c.ch(625), c.ch(632)); }),
    copy(886, 887, 633),
    rule(888, 889, [](Conversion& c, char* o) { put(o, c.alternative ? "05" : "06", 2); }),
    copy(890, 894, 636),
    rule(895, 899, [](Conversion& c, char* o) { rule_895(c.ch(351), c.ch(625), c.at(641), o); }),
    rule(900, 901, [](Conversion& c, char* o) { rule_900(c.ch(351), c.ch(625), c.at(646), o); }),
    copy(902, 904, 648),
    rule(905, 906, [](Conversion& c, char* o) { rule_905(c.ch(351), c.ch(625), c.at(651), o); }),
    rule(907, 907, [](Conversion& c, char* o) { *o = rule_907(c.ch(351), c.ch(625), c.ch(653)); }),
    copy(908, 908, 654),
    rule(909, 910, [](Conversion& c, char* o) { rule_909(c.ch(351), c.ch(625), c.at(655), o); }),
    blank(911, 917),
    copy(918, 937, 657),
    blank(938, 938),
    copy(939, 942, 609),
    copy(943, 943, 536),
    blank(944, 987),
    copy(988, 1064, 701),
    copy(1065, 1068, 615),
    blank(1069, 1114),
    copy(1115, 1123, 782),
    copy(1124, 1136, 913),
    copy(1137, 1147, 902),
    copy(1148, 1163, 926),
    blank(1164, 1173),
    copy(1174, 1199, 952),
    text(1200, 1201, "08"),
    rule(1202, 1203, [](Conversion& c, char* o) { rule_1202(c.ch(979), o); }),
    copy(1204, 1243, 981),
    copy(1244, 1267, 677),
    blank(1268, 1293),
    copy(1294, 1337, 791),
    rule(1338, 1340, [](Conversion& c, char* o) { fix_county_code(c.at(824), c.at(853), o); }),
    copy(1341, 1352, 837),
    rule(1353, 1354, [](Conversion& c, char* o) {
        // Behaviour and histology come through the Conversion, and so from the ICD-O-2 or the
        // ICD-O-3 columns according to the diagnosis year.
        rule_1353(c.at(849), c.at(851), c.ch(846), c.ch(847), c.ch(848), *c.behaviour, c.histology, o);
    }),
    copy(1355, 1356, 851),
    copy(1357, 1378, 856),
    copy(1379, 1387, 892),
    copy(1388, 1396, 883),
    copy(1397, 1400, 778),
    blank(1401, 1446),
    copy(1447, 2020, 1026),
    copy(2021, 2035, 1770),
    copy(2036, 2132, 1600),
    blank(2133, 2187),
    copy(2188, 2212, 1727),
    blank(2213, 2267),
    copy(2268, 2277, 1752),
    copy(2278, 2283, 1764),
    copy(2284, 2313, 1887),
    copy(2314, 2338, 1785),
    blank(2339, 2414),
    copy(2415, 2416, 835),
    blank(2417, 2464),
    rule(2465, 2474, [](Conversion& c, char* o) { facility_number_10(c.at(1813), o); }),
    rule(2475, 2484, [](Conversion& c, char* o) { facility_number_10(c.at(1828), o); }),
    rule(2485, 2494, [](Conversion& c, char* o) { facility_number_10(c.at(1697), o); }),
    rule(2495, 2504, [](Conversion& c, char* o) { facility_number_10(c.at(1712), o); }),
    copy(2505, 2509, 878),
    blank(2510, 2554),
    copy(2555, 2594, 1847),
    copy(2595, 2595, 901),
    blank(2596, 2644),
    copy(2645, 6694, 1917),
};

// Rules that read fields of the finished record, in this order.
void apply_final_rules(char* out)
{
    // The fields at 876-882 are written by rows that come after 795, so this adjustment cannot be
    // made while the table is being walked.
    rule_795_final(col(out, 795), col(out, 876), col(out, 878), col(out, 880), col(out, 882));
    *col(out, 868) = rule_868_final(*col(out, 868), col(out, 859), *col(out, 861), *col(out, 862));
    *col(out, 473) = rule_473(*col(out, 473), *col(out, 463), *col(out, 908));
    *col(out, 871) = rule_473(*col(out, 871), *col(out, 873), *col(out, 908));
    // Zeros in the summary fields are carried over to their counterparts: 859 to 457, 861 to 459
    // and 862 to 460. Other values are not carried, so the two sets may differ.
    if (text_equals(col(out, 859), "00", 2))
        put(col(out, 457), "00", 2);
    // The test reads the output, so a summary field blanked for a year before 2003 leaves 459 as
    // it is.
    if (*col(out, 861) == '0')
        *col(out, 459) = '0';
    if (*col(out, 862) == '0')
        *col(out, 460) = '0';
}

} // namespace

// Expects the version 9 record in work_record and leaves the version 10 record in its place. Any
// nonzero argument selects the alternative rules. No line end is written here.
void convert_record_9_to_10(int32_t alternative_rules)
{
    // Has to come first, since the loop overwrites work_record. The copy is longer than the 5966
    // input characters, but the last row reads 4050 characters from column 1917 and so stops
    // exactly at 5966.
    std::memcpy(saved_record, work_record, kRecordLength10);

    Conversion c{};
    c.in = saved_record;
    c.out = work_record;
    c.alternative = alternative_rules != 0;
    c.year = year_of_date(col(saved_record, 219));
    c.site = col(saved_record, 227);
    // Histology as coded in the diagnosis year: the ICD-O-3 columns are read
    // when the rules run, after any derivation has filled them.
    const bool icdo2 = c.year <= 2000;
    // Year 2000 reads columns 232 and 236; year 2001 and the unknown year 9999 read 253 and 257.
    c.histology = col(saved_record, icdo2 ? 232 : 253);
    c.behaviour = col(saved_record, icdo2 ? 236 : 257);
    // Stays blank until the row for 755 derives the code.
    put(c.summarySurgery, "  ", 2);

    // The rows cover columns 1 to 6694 without a gap or overlap, so no version 9 character stays
    // behind in the output. A new or changed row has to keep it that way.
    for (const Row& row : kColumnMap) {
        char* o = col(work_record, row.first);
        const int width = row.last - row.first + 1;
        switch (row.kind) {
        case ColumnMapRow::Copy:
            std::memcpy(o, col(saved_record, row.from), width);
            break;
        case ColumnMapRow::Blank:
            std::memset(o, ' ', width);
            break;
        case ColumnMapRow::Text:
            std::memcpy(o, row.text, width);
            break;
        case ColumnMapRow::Rule:
            // Copies, blanks and texts write their whole width; a rule's
            // columns are filled first, so that one it left unwritten shows.
            std::memset(o, '~', width);
            // A rule may change c or the saved input, and the rows after it see the change.
            row.rule(c, o);
            break;
        }
    }
    apply_final_rules(work_record);
}

size_t column_map_size() { return sizeof kColumnMap / sizeof kColumnMap[0]; }

// The rule pointer is not handed out, so a Rule row shows only its columns. index must be below
// column_map_size().
ColumnMapRow column_map_row(size_t index)
{
    const Row& r = kColumnMap[index];
    return {r.kind, r.first, r.last, r.from, r.text};
}

} // namespace morvet
