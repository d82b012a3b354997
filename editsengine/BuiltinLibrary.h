#pragma once

// The edit language's 70 built-in functions.
//
// Compiled logic calls built-in i with the bytes 'M', 'A' + i. The indexes are
// fixed by the logic stored in metafiles: 0..66 are the names in ASCII order
// (so usr10 sorts before usr2), 67..69 were added later. Every handler reads
// its own argument list from the byte code through the interpreter and
// yields one 32-bit value; malformed arguments are syntax errors, which end
// the running export with 801.
//
// The handlers live in files by group: BuiltinsText, BuiltinsMatch,
// BuiltinsFields, BuiltinsTables, BuiltinsDates, BuiltinsMessages,
// BuiltinsEngine (variables, debugging, console) and BuiltinsUser (the
// usr1..usr10 slots). Each is written once as a body over its argument
// reader (BuiltinArgs.h) and made twice: KZi_Lib_<name>, which reads its
// list through the token reader, for the interpreter and the table below;
// KZi_CompiledLib_<name>, which takes its arguments as its compiled call
// worked them out, for compiled logic (KZi_CompiledLibTable).

#include "Interpreter.h"

#include <cstdint>
#include <string_view>

namespace ketrel {

class KZi_CompiledArgs;
struct KZi_TableMemo;

// The table the interpreter calls through (installed when the library loads).
extern const KZi_LibFnc KZi_LibFncTable[KZi_LibFunctionCount];

// The handlers of compiled calls, by the same indexes. A compiled call uses
// entry i while the installed table's entry i is KZi_LibFncTable's (another
// table's handlers read their lists through the token reader).
using KZi_CompiledLibFnc = int32_t (*)(KZi_CompiledArgs&);
extern const KZi_CompiledLibFnc KZi_CompiledLibTable[KZi_LibFunctionCount];

// Makes a built-in's two handlers from its body `Name##Body` (a template
// over the argument reader, in an unnamed namespace of the group's file).
#define KZI_BUILTIN(Name)                                                                                    \
    int32_t KZi_Lib_##Name()                                                                                 \
    {                                                                                                        \
        KZi_TokenArgs args;                                                                                  \
        return Name##Body(args);                                                                             \
    }                                                                                                        \
    int32_t KZi_CompiledLib_##Name(KZi_CompiledArgs& args) { return Name##Body(args); }

// ---- the slots behind usr1..usr10 --------------------------------------
using KZi_UsrFunction = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t);
inline constexpr int32_t KZi_UsrSlots = 10;
// Slot k (1..10) serves usrk. KZ_Init fills the empty slots of usr2 and usr4
// with the engine's flag routines; the others stay empty until a host sets them.
void KZi_SetUsrFunction(int32_t k, KZi_UsrFunction function);

// ---- what some built-ins do once their arguments are read ---------------
// empty: the text (a field's value cut to 80), and the marks the field left.
int32_t KZi_EmptyOf(std::string_view text);
// valid_date: the date read, and the marks its field left.
int32_t KZi_ValidDateOf(int32_t date);
// lookup and rlookup: the key (cut to 99), the upper-cased table name, the
// column start and length given (1 and 0 when none), the mode of the search;
// `memo` (may be null) keeps where the call found its table.
int32_t KZi_LookupOf(std::string_view key, std::string_view target, int32_t start, int32_t length, int32_t mode,
                     KZi_TableMemo* memo = nullptr);

// ---- handlers, by group ------------------------------------------------
// texts
int32_t KZi_Lib_strlen();
int32_t KZi_Lib_val();
int32_t KZi_Lib_strcmp();
int32_t KZi_Lib_at();
int32_t KZi_Lib_left();
int32_t KZi_Lib_right();
int32_t KZi_Lib_substr();
int32_t KZi_Lib_trim();
int32_t KZi_Lib_upper();
int32_t KZi_Lib_lower();
int32_t KZi_Lib_fmtstr();
int32_t KZi_Lib_strcpy();
int32_t KZi_Lib_strcat();
// matching
int32_t KZi_Lib_match();
int32_t KZi_Lib_inlist();
int32_t KZi_Lib_justified();
int32_t KZi_Lib_empty();
// fields and records
int32_t KZi_Lib_getfield();
int32_t KZi_Lib_putfield();
int32_t KZi_Lib_copyrecord();
int32_t KZi_Lib_recordempty();
// tables
int32_t KZi_Lib_lookup();
int32_t KZi_Lib_rlookup();
int32_t KZi_Lib_ilookup();
int32_t KZi_Lib_binlookup();
int32_t KZi_Lib_use();
int32_t KZi_Lib_read();
// dates
int32_t KZi_Lib_datecmp();
int32_t KZi_Lib_daydiff();
int32_t KZi_Lib_monthdiff();
int32_t KZi_Lib_yeardiff();
int32_t KZi_Lib_dayinterval();
int32_t KZi_Lib_monthinterval();
int32_t KZi_Lib_yearinterval();
int32_t KZi_Lib_valid_date();
int32_t KZi_Lib_date_day();
int32_t KZi_Lib_date_month();
int32_t KZi_Lib_date_year();
// flags and messages
int32_t KZi_Lib_set_flag();
int32_t KZi_Lib_clear_flags();
int32_t KZi_Lib_check_flag();
int32_t KZi_Lib_incr_flag();
int32_t KZi_Lib_set_error();
int32_t KZi_Lib_save_error_text();
int32_t KZi_Lib_set_warning();
int32_t KZi_Lib_save_warning_text();
int32_t KZi_Lib_save_text();
int32_t KZi_Lib_error_text();
int32_t KZi_Lib_error_msg();
// engine variables, debugging, console
int32_t KZi_Lib_getvar();
int32_t KZi_Lib_setvar();
int32_t KZi_Lib_nameexpr();
int32_t KZi_Lib_trace();
int32_t KZi_Lib_showvars();
int32_t KZi_Lib_putch();
int32_t KZi_Lib_puts();
int32_t KZi_Lib_print();
int32_t KZi_Lib_getche();
int32_t KZi_Lib_getnum();
int32_t KZi_Lib_quit();
// user slots
int32_t KZi_Lib_usr1();
int32_t KZi_Lib_usr2();
int32_t KZi_Lib_usr3();
int32_t KZi_Lib_usr4();
int32_t KZi_Lib_usr5();
int32_t KZi_Lib_usr6();
int32_t KZi_Lib_usr7();
int32_t KZi_Lib_usr8();
int32_t KZi_Lib_usr9();
int32_t KZi_Lib_usr10();

// ---- the same, for compiled calls ----------------------------------------
int32_t KZi_CompiledLib_strlen(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_val(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_strcmp(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_at(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_left(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_right(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_substr(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_trim(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_upper(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_lower(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_fmtstr(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_strcpy(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_strcat(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_match(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_inlist(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_justified(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_empty(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_getfield(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_putfield(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_copyrecord(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_recordempty(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_lookup(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_rlookup(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_ilookup(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_binlookup(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_use(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_read(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_datecmp(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_daydiff(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_monthdiff(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_yeardiff(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_dayinterval(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_monthinterval(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_yearinterval(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_valid_date(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_date_day(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_date_month(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_date_year(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_set_flag(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_clear_flags(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_check_flag(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_incr_flag(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_set_error(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_save_error_text(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_set_warning(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_save_warning_text(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_save_text(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_error_text(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_error_msg(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_getvar(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_setvar(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_nameexpr(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_trace(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_showvars(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_putch(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_puts(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_print(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_getche(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_getnum(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_quit(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_usr1(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_usr2(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_usr3(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_usr4(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_usr5(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_usr6(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_usr7(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_usr8(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_usr9(KZi_CompiledArgs&);
int32_t KZi_CompiledLib_usr10(KZi_CompiledArgs&);

} // namespace ketrel
