/*
 * Binds the edit language's built-in functions to their handlers through two parallel tables
 * indexed by the same number. The first pairs each name with the handler that reads its own list
 * through the token reader; the second holds the handlers that take arguments already worked out
 * by a compiled call. While the library loads, the initializer of `installed` passes the first
 * table and its size to KZi_InstallLibFunctions; the comma operator then yields true, so the bool
 * exists only to make that call run. Both tables are defined above it and are therefore
 * initialized before the call.
 */
#include "BuiltinLibrary.h"


namespace ketrel {

// Index = position in this table; never reorder it.
const KZi_LibFnc KZi_LibFncTable[KZi_LibFunctionCount] = {
    {"at", KZi_Lib_at},                          //  0
    {"binlookup", KZi_Lib_binlookup},            //  1
    {"check_flag", KZi_Lib_check_flag},          //  2
    {"clear_flags", KZi_Lib_clear_flags},        //  3
    {"date_day", KZi_Lib_date_day},              //  4
    {"date_month", KZi_Lib_date_month},          //  5
    {"date_year", KZi_Lib_date_year},            //  6
    {"datecmp", KZi_Lib_datecmp},                //  7
    {"daydiff", KZi_Lib_daydiff},                //  8
    {"dayinterval", KZi_Lib_dayinterval},        //  9
    {"empty", KZi_Lib_empty},                    // 10
    {"error_msg", KZi_Lib_error_msg},            // 11
    {"error_text", KZi_Lib_error_text},          // 12
    {"fmtstr", KZi_Lib_fmtstr},                  // 13
    {"getche", KZi_Lib_getche},                  // 14
    {"getfield", KZi_Lib_getfield},              // 15
    {"getnum", KZi_Lib_getnum},                  // 16
    {"getvar", KZi_Lib_getvar},                  // 17
    {"ilookup", KZi_Lib_ilookup},                // 18
    {"incr_flag", KZi_Lib_incr_flag},            // 19
    {"inlist", KZi_Lib_inlist},                  // 20
    {"justified", KZi_Lib_justified},            // 21
    {"left", KZi_Lib_left},                      // 22
    {"lookup", KZi_Lib_lookup},                  // 23
    {"lower", KZi_Lib_lower},                    // 24
    {"match", KZi_Lib_match},                    // 25
    {"monthdiff", KZi_Lib_monthdiff},            // 26
    {"monthinterval", KZi_Lib_monthinterval},    // 27
    {"nameexpr", KZi_Lib_nameexpr},              // 28
    {"print", KZi_Lib_print},                    // 29
    {"putch", KZi_Lib_putch},                    // 30
    {"putfield", KZi_Lib_putfield},              // 31
    {"puts", KZi_Lib_puts},                      // 32
    {"quit", KZi_Lib_quit},                      // 33
    {"read", KZi_Lib_read},                      // 34
    {"recordempty", KZi_Lib_recordempty},        // 35
    {"right", KZi_Lib_right},                    // 36
    {"rlookup", KZi_Lib_rlookup},                // 37
    {"save_error_text", KZi_Lib_save_error_text},// 38
    {"save_text", KZi_Lib_save_text},            // 39
    {"set_error", KZi_Lib_set_error},            // 40
    {"set_flag", KZi_Lib_set_flag},              // 41
    {"setvar", KZi_Lib_setvar},                  // 42
    {"showvars", KZi_Lib_showvars},              // 43
    {"strcat", KZi_Lib_strcat},                  // 44
    {"strcmp", KZi_Lib_strcmp},                  // 45
    {"strcpy", KZi_Lib_strcpy},                  // 46
    {"strlen", KZi_Lib_strlen},                  // 47
    {"substr", KZi_Lib_substr},                  // 48
    {"trace", KZi_Lib_trace},                    // 49
    {"trim", KZi_Lib_trim},                      // 50
    {"upper", KZi_Lib_upper},                    // 51
    {"use", KZi_Lib_use},                        // 52
    {"usr1", KZi_Lib_usr1},                      // 53
    {"usr10", KZi_Lib_usr10},                    // 54
    {"usr2", KZi_Lib_usr2},                      // 55
    {"usr3", KZi_Lib_usr3},                      // 56
    {"usr4", KZi_Lib_usr4},                      // 57
    {"usr5", KZi_Lib_usr5},                      // 58
    {"usr6", KZi_Lib_usr6},                      // 59
    {"usr7", KZi_Lib_usr7},                      // 60
    {"usr8", KZi_Lib_usr8},                      // 61
    {"usr9", KZi_Lib_usr9},                      // 62
    {"val", KZi_Lib_val},                        // 63
    {"valid_date", KZi_Lib_valid_date},          // 64
    {"yeardiff", KZi_Lib_yeardiff},              // 65
    {"yearinterval", KZi_Lib_yearinterval},      // 66
    {"set_warning", KZi_Lib_set_warning},        // 67
    {"save_warning_text", KZi_Lib_save_warning_text}, // 68
    {"copyrecord", KZi_Lib_copyrecord},          // 69
};

// Position is the only link to the table above, since the entries here carry no names. All the
// handlers share one signature, so the compiler accepts two swapped lines and a call would then
// run the wrong built-in. For example, index 54 is usr10 in both tables and is called with the
// second byte 'A' + 54 = 119, while usr2 follows at 55. A new built-in goes at the end of both
// tables at the same index, with KZi_LibFunctionCount raised to match: too many entries do not
// compile, but too few leave null pointers at the end.
const KZi_CompiledLibFnc KZi_CompiledLibTable[KZi_LibFunctionCount] = {
    KZi_CompiledLib_at,                    //  0
    KZi_CompiledLib_binlookup,             //  1
    KZi_CompiledLib_check_flag,            //  2
    KZi_CompiledLib_clear_flags,           //  3
    KZi_CompiledLib_date_day,              //  4
    KZi_CompiledLib_date_month,            //  5
    KZi_CompiledLib_date_year,             //  6
    KZi_CompiledLib_datecmp,               //  7
    KZi_CompiledLib_daydiff,               //  8
    KZi_CompiledLib_dayinterval,           //  9
    KZi_CompiledLib_empty,                 // 10
    KZi_CompiledLib_error_msg,             // 11
    KZi_CompiledLib_error_text,            // 12
    KZi_CompiledLib_fmtstr,                // 13
    KZi_CompiledLib_getche,                // 14
    KZi_CompiledLib_getfield,              // 15
    KZi_CompiledLib_getnum,                // 16
    KZi_CompiledLib_getvar,                // 17
    KZi_CompiledLib_ilookup,               // 18
    KZi_CompiledLib_incr_flag,             // 19
    KZi_CompiledLib_inlist,                // 20
    KZi_CompiledLib_justified,             // 21
    KZi_CompiledLib_left,                  // 22
    KZi_CompiledLib_lookup,                // 23
    KZi_CompiledLib_lower,                 // 24
    KZi_CompiledLib_match,                 // 25
    KZi_CompiledLib_monthdiff,             // 26
    KZi_CompiledLib_monthinterval,         // 27
    KZi_CompiledLib_nameexpr,              // 28
    KZi_CompiledLib_print,                 // 29
    KZi_CompiledLib_putch,                 // 30
    KZi_CompiledLib_putfield,              // 31
    KZi_CompiledLib_puts,                  // 32
    KZi_CompiledLib_quit,                  // 33
    KZi_CompiledLib_read,                  // 34
    KZi_CompiledLib_recordempty,           // 35
    KZi_CompiledLib_right,                 // 36
    KZi_CompiledLib_rlookup,               // 37
    KZi_CompiledLib_save_error_text,       // 38
    KZi_CompiledLib_save_text,             // 39
    KZi_CompiledLib_set_error,             // 40
    KZi_CompiledLib_set_flag,              // 41
    KZi_CompiledLib_setvar,                // 42
    KZi_CompiledLib_showvars,              // 43
    KZi_CompiledLib_strcat,                // 44
    KZi_CompiledLib_strcmp,                // 45
    KZi_CompiledLib_strcpy,                // 46
    KZi_CompiledLib_strlen,                // 47
    KZi_CompiledLib_substr,                // 48
    KZi_CompiledLib_trace,                 // 49
    KZi_CompiledLib_trim,                  // 50
    KZi_CompiledLib_upper,                 // 51
    KZi_CompiledLib_use,                   // 52
    KZi_CompiledLib_usr1,                  // 53
    KZi_CompiledLib_usr10,                 // 54
    KZi_CompiledLib_usr2,                  // 55
    KZi_CompiledLib_usr3,                  // 56
    KZi_CompiledLib_usr4,                  // 57
    KZi_CompiledLib_usr5,                  // 58
    KZi_CompiledLib_usr6,                  // 59
    KZi_CompiledLib_usr7,                  // 60
    KZi_CompiledLib_usr8,                  // 61
    KZi_CompiledLib_usr9,                  // 62
    KZi_CompiledLib_val,                   // 63
    KZi_CompiledLib_valid_date,            // 64
    KZi_CompiledLib_yeardiff,              // 65
    KZi_CompiledLib_yearinterval,          // 66
    KZi_CompiledLib_set_warning,           // 67
    KZi_CompiledLib_save_warning_text,     // 68
    KZi_CompiledLib_copyrecord,            // 69
};

namespace {
// Installed at load time, so that logic can call the built-ins as soon as
// the library is in memory.
[[maybe_unused]] const bool installed = (KZi_InstallLibFunctions(KZi_LibFncTable, KZi_LibFunctionCount), true);
} // namespace

} // namespace ketrel
