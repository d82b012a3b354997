/*
 * Raises the shared work_record from one record version to a later one by running single-version
 * steps in sequence. convert_record_to ranks source and target and runs the steps between them,
 * each relying on the layout left by the one before. When both versions are equal, only versions 9
 * and A get a fix-up that fills missing values. Column numbers count from 1, hence the "- 1" on
 * direct indexes.
 */
#include "VersionSteps.h"

#include "CodeRules.h"
#include "DateHelpers.h"
#include "FieldText.h"
#include "IcdoConversion.h"
#include "MorvetState.h"
#include "RecordConverter9To10.h"

#include <cstring>

namespace morvet {
namespace {

// Widens a facility number: all blank stays blank, else "0"s are put before it.
void widen_number(const char* from, int fromWidth, char* to, int toWidth)
{
    if (is_blank_field(from, fromWidth)) {
        std::memset(to, ' ', toWidth);
        return;
    }
    // Needs toWidth to be at least fromWidth; widening 6 to 15 puts nine zeros in front.
    std::memset(to, '0', toWidth - fromWidth);
    std::memcpy(to + toWidth - fromWidth, from, fromWidth);
}

// ICD-O-3 codes from the ICD-O-2 codes of a version 9 record.
void derive_icdo3_in_place(char* flags)
{
    // Takes the flags when the caller wants none, so the conversion has somewhere to write.
    char scratch[4];
    char* target = flags ? flags : scratch;
    convert_icdo2_to_icdo3(col(work_record, 227), col(work_record, 232), col(work_record, 236),
                           col(work_record, 253), col(work_record, 257), target);
}

} // namespace

// The rank is also the index of the step that leaves that version; -1 marks an unknown one.
int version_rank(char version)
{
    switch (version) {
    case '6': return 0;
    case '7': return 1;
    case '8': return 2;
    case '9': return 3;
    case 'A': return 4;
    default: return -1;
    }
}

void convert_6_to_7()
{
    // Reads must come from this copy, since targets overlap sources: column 1813 is both read and,
    // for another number, written.
    std::memcpy(saved_record, work_record, kRecordLengthOld);
    const char* in = saved_record;
    char* out = work_record;

    out[11 - 1] = settings.finCodeSystem;
    std::memset(col(out, 12), ' ', 7);
    if (is_blank_field(col(in, 11), 8)) {
        std::memset(col(out, 189), ' ', 15);
    } else {
        std::memset(col(out, 189), '0', 7);
        std::memcpy(col(out, 196), col(in, 11), 8);
    }
    static const int widened[5][2] = {{283, 271}, {1813, 1697}, {1819, 1712}, {1825, 1813}, {1831, 1828}};
    for (const auto& w : widened)
        widen_number(col(in, w[0]), 6, col(out, w[1]), 15);

    // A two-digit year becomes a four-digit one: 00 to 43 fall in 2000-2043,
    // 44 to 99 in 1944-1999.
    const char* number = col(in, 289);
    char* wide = col(out, 286);
    if (is_blank_field(number, 6)) {
        std::memset(wide, ' ', 9);
    } else {
        // "431234" becomes "204301234", and "441234" becomes "194401234".
        const bool twentyFirst = number[0] < '4' || (number[0] == '4' && number[1] < '4');
        std::memcpy(wide, twentyFirst ? "20" : "19", 2);
        std::memcpy(wide + 2, number, 2);
        wide[4] = '0';
        std::memcpy(wide + 5, number + 2, 4);
    }
    out[19 - 1] = '7';
}

void convert_7_to_8()
{
    char* r = work_record;
    // Must precede the fill below, which overwrites columns 204 to 211.
    std::memmove(col(r, 212), col(r, 204), 5);
    std::memset(col(r, 261), ' ', 10);
    if (r[223 - 1] == '2' && all_digits(col(r, 224), 3)) {
        std::memset(col(r, 204), text_equals(col(r, 71), "99", 2) ? '9' : '8', 8);
        r[73 - 1] = '6';
    } else {
        std::memset(col(r, 204), ' ', 8);
    }
    r[19 - 1] = '8';
}

void convert_8_to_9()
{
    derive_icdo3_in_place(icd_flag_destination());
    work_record[1020 - 1] = '1';
    work_record[238 - 1] = '5';
    work_record[240 - 1] = '7';
    work_record[19 - 1] = '9';
}

void fixup_version_9()
{
    // Codes already present are kept; derivation happens only when the field is blank.
    if (!is_blank_field(col(work_record, 253), 5))
        return;
    derive_icdo3_in_place(icd_flag_destination());
    work_record[1020 - 1] = '1';
}

void convert_9_to_10()
{
    convert_record_9_to_10(settings.alternativeRules10);
    write_line_end(work_record, settings.activeOutputLength, settings.lineEndKind);
}

void fixup_version_10()
{
    char* r = work_record;
    fix_county_code(col(r, 72), col(r, 83), col(r, 83));
    rule_539(year_of_date(col(r, 283)), col(r, 539), col(r, 541), col(r, 539));
    fix_county_code(col(r, 1327), col(r, 1338), col(r, 1338));
    if (is_blank_field(col(r, 301), 5)) {
        // Receives flags that this fix-up does not keep.
        char dropped[4];
        convert_icdo2_to_icdo3(col(r, 291), col(r, 296), col(r, 300), col(r, 301), col(r, 305), dropped);
        r[1243 - 1] = '1';
    }
}

// Returns 1 after converting, 0 for equal versions, and a negative value with the record
// untouched: -4 or -3 for the source, -1 for an older target, -2 for an unknown one.
int convert_record_to(char source, char target)
{
    if (source >= '0' && source <= '5')
        return -4;
    const int from = version_rank(source);
    if (from < 0)
        return -3;
    const int to = version_rank(target);
    if (to < 0)
        return target >= '0' && target <= '5' ? -1 : -2;
    if (to < from)
        return -1;
    if (to == from) {
        if (source == '9')
            fixup_version_9();
        else if (source == 'A')
            fixup_version_10();
        return 0;
    }
    using Step = void (*)();
    static const Step steps[4] = {convert_6_to_7, convert_7_to_8, convert_8_to_9, convert_9_to_10};
    // From '7' to '9' the ranks are 1 and 3, so steps 1 and 2 run.
    for (int step = from; step < to; ++step)
        steps[step]();
    return 1;
}

} // namespace morvet
