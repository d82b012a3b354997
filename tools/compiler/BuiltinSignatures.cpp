/*
 * Holds the fixed table of the engine's built-in functions and answers look-ups in it by name or
 * by index. The compiler asks by name while parsing: a hit gives the index byte to emit, the
 * argument kinds to check and, for console functions, the reason to refuse the call, while a miss
 * means the name may belong to the edit itself. The table is constant and shared, so the pointers
 * handed out stay valid for the whole run and need no release.
 */
#include "BuiltinSignatures.h"

namespace quarnel::editc {
namespace {

// Completes a sentence that begins with the function's name, as in "print is a console function
// with no use in an edit". A null refusal in the table means the call may be compiled.
constexpr const char* kConsole = "is a console function with no use in an edit";

// In index order; the indexes are fixed by the logic already stored in
// metafiles (0..66 in ASCII order of the names, 67..69 added later).
constexpr BuiltinSignature kBuiltins[kBuiltinCount] = {
    {"at", 0, "TT", "N", false, nullptr},
    {"binlookup", 1, "TN", "N", false, nullptr},
    {"check_flag", 2, "N", "", true, nullptr},
    {"clear_flags", 3, "", "", false, nullptr},
    {"date_day", 4, "D", "", false, nullptr},
    {"date_month", 5, "D", "", false, nullptr},
    {"date_year", 6, "D", "", false, nullptr},
    {"datecmp", 7, "DD", "", false, nullptr},
    {"daydiff", 8, "DDD", "", false, nullptr},
    {"dayinterval", 9, "DDDDD", "", false, nullptr},
    {"empty", 10, "T", "", false, nullptr},
    {"error_msg", 11, "N", "", false, nullptr},
    {"error_text", 12, "T", "", false, nullptr},
    {"fmtstr", 13, "WTN", "", false, nullptr},
    {"getche", 14, "", "", false, kConsole},
    {"getfield", 15, "F", "N", false, nullptr},
    {"getnum", 16, "", "", false, kConsole},
    {"getvar", 17, "T", "N", false, nullptr},
    {"ilookup", 18, "TS", "", false, nullptr},
    {"incr_flag", 19, "N", "", true, nullptr},
    {"inlist", 20, "TT", "TNN", false, nullptr},
    {"justified", 21, "TN", "", false, nullptr},
    {"left", 22, "TN", "", false, nullptr},
    {"lookup", 23, "TS", "NN", false, nullptr},
    {"lower", 24, "T", "", false, nullptr},
    {"match", 25, "TT", "", false, nullptr},
    {"monthdiff", 26, "DDD", "", false, nullptr},
    {"monthinterval", 27, "DDDDD", "", false, nullptr},
    {"nameexpr", 28, "T", "", false, nullptr},
    {"print", 29, "T", "", false, kConsole},
    {"putch", 30, "N", "", false, nullptr},
    {"putfield", 31, "FT", "T", false, nullptr},
    {"puts", 32, "T", "", false, kConsole},
    {"quit", 33, "", "", false, kConsole},
    {"read", 34, "", "N", false, nullptr},
    {"recordempty", 35, "N", "", false, nullptr},
    {"right", 36, "TN", "", false, nullptr},
    {"rlookup", 37, "TS", "NN", false, nullptr},
    {"save_error_text", 38, "N", "", true, nullptr},
    {"save_text", 39, "T", "", false, nullptr},
    {"set_error", 40, "N", "", true, nullptr},
    {"set_flag", 41, "DD", "", false, nullptr},
    {"setvar", 42, "TT", "N", false, nullptr},
    {"showvars", 43, "", "N", false, nullptr},
    {"strcat", 44, "WT", "N", false, nullptr},
    {"strcmp", 45, "TT", "N", false, nullptr},
    {"strcpy", 46, "WT", "N", false, nullptr},
    {"strlen", 47, "T", "", false, nullptr},
    {"substr", 48, "TN", "N", false, nullptr},
    {"trace", 49, "N", "", false, nullptr},
    {"trim", 50, "TN", "", false, nullptr},
    {"upper", 51, "T", "", false, nullptr},
    {"use", 52, "T", "", false, nullptr},
    {"usr1", 53, "", "TTTTT", false, nullptr},
    {"usr10", 54, "", "TTTTT", false, nullptr},
    {"usr2", 55, "", "TTTTT", false, nullptr},
    {"usr3", 56, "", "TTTTT", false, nullptr},
    {"usr4", 57, "", "TTTTT", false, nullptr},
    {"usr5", 58, "", "TTTTT", false, nullptr},
    {"usr6", 59, "", "TTTTT", false, nullptr},
    {"usr7", 60, "", "TTTTT", false, nullptr},
    {"usr8", 61, "", "TTTTT", false, nullptr},
    {"usr9", 62, "", "TTTTT", false, nullptr},
    {"val", 63, "T", "", false, nullptr},
    {"valid_date", 64, "D", "", false, nullptr},
    {"yeardiff", 65, "DDD", "", false, nullptr},
    {"yearinterval", 66, "DDDDD", "", false, nullptr},
    {"set_warning", 67, "N", "", true, nullptr},
    {"save_warning_text", 68, "N", "", true, nullptr},
    {"copyrecord", 69, "TT", "", false, nullptr},
};

} // namespace

// Compares the names exactly, so a name that differs only in case gives null. The compiler relies
// on null to tell a name of the edit's own from a built-in.
const BuiltinSignature* findBuiltin(std::string_view name)
{
    // A plain scan, because the table is ordered by index and not in one sorted run of names: the
    // last three entries follow yearinterval out of order.
    for (const BuiltinSignature& b : kBuiltins)
        if (name == b.name)
            return &b;
    return nullptr;
}

// Uses the index as the position in the table, which holds only while each entry stands at the
// place its own index field gives. A new entry therefore goes at the end.
const BuiltinSignature* builtinAt(int index)
{
    // Both bounds are checked before the access: 69 gives copyrecord, while 70 and -1 give null.
    return index >= 0 && index < kBuiltinCount ? &kBuiltins[index] : nullptr;
}

} // namespace quarnel::editc
