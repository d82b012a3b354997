#pragma once

// Variables of running edit logic, and how a 32-bit value refers to a text.
//
// The variable stack holds one record per declared variable, function
// argument and table column; names are looked up from the top down without
// regard to case, so the most recent declaration wins. It is one engine
// object (class 1) that grows by 20 records and lives until KZ_Exit; each
// run starts it empty.
//
// Text values. Every expression yields one int32_t; a value that refers to a
// text is KZi_TextValueBase plus the memory handle of the block holding the
// characters (a char array, a temporary text of a built-in, a table column),
// or one of the few fixed values of the engine's work texts. Resolving checks
// that the handle names a block of a text kind and bounds every access by
// the block's size, so a stale or forged value reads as an empty text and can
// never reach another object's memory.
//
// Ownership: array storage belongs to the run (class 2, tag 45) and is
// released when the run ends; temporary texts belong to the block level that
// made them; table-column storage belongs to its table. The stack owns none
// of them: a record's value only names its storage.

#include "EditRunContext.h"
#include "MemoryTable.h"
#include "VariableName.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ketrel {

struct KZi_Variable {
    char name[20];  // at most 19 characters, NUL-terminated
    int32_t size;   // declared number of elements of an array
    int32_t type;
    int32_t value;  // the value, or for an array the text value of its storage
};

namespace KZi_VarType {
constexpr int32_t Unnamed = 0;  // a function argument before its parameter names it
constexpr int32_t Char = 1;
constexpr int32_t Int = 2;
constexpr int32_t Parameter = 7;
constexpr int32_t Array = 0x40;
constexpr int32_t Pointer = 0x80;
constexpr int32_t CharArray = Char | Array;
constexpr int32_t CharPointer = Char | Pointer;
} // namespace KZi_VarType

inline constexpr std::size_t KZi_VariableNameLength = 19;

// Allocation tags of the interpreter's objects.
namespace KZi_InterpTag {
constexpr int32_t VariableStack = 44;
constexpr int32_t ArrayStorage = 45;
constexpr int32_t TemporaryText = 51;
} // namespace KZi_InterpTag

// --- the variable stack -------------------------------------------------

// What the look-ups inlined below read of the stack (Variables.cpp keeps it
// current): its records, how many are in use, and for each name's number
// its topmost record (-1: none).
struct KZi_VariableStackState {
    KZi_Variable* records = nullptr;
    int32_t count = 0;
    const int32_t* topmost = nullptr;
};
extern KZi_VariableStackState KZi_Stack;

// Empties the stack (its memory is kept).
void KZi_ClearVariables();
inline int32_t KZi_VariableCount() { return KZi_Stack.count; }
// Record i from the bottom (0); null outside the stack.
inline KZi_Variable* KZi_VariableAt(int32_t index)
{
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(KZi_Stack.count) ? &KZi_Stack.records[index]
                                                                                  : nullptr;
}
// Cuts the stack back to `count` records.
void KZi_TruncateVariables(int32_t count);

// The most recent variable of that name, or null. With mustExist a missing
// one is syntax error 4. The search is charged as a walk down the stack to
// the record found (or to its bottom), four records a step, however it is
// answered: the stack keeps, for every name it holds, its topmost record.
KZi_Variable* KZi_FindVariable(std::string_view name, bool mustExist);

KZi_Variable* KZi_FindVariable(const KZi_VariableName& name, bool mustExist);

[[noreturn]] void KZi_NoSuchVariable();
// The index of the most recent variable of that name (-1: none), charged as
// KZi_FindVariable; with mustExist a missing one is syntax error 4.
inline int32_t KZi_FindVariableIndex(const KZi_VariableName& name, bool mustExist)
{
    const int32_t i = KZi_Stack.topmost[name.id()];
    // The walk down to it (or the whole stack), four records a step.
    const int32_t walked = KZi_Stack.count - (i >= 0 ? i : 0);
    if (walked >= 4)
        KZi_ChargeSteps(walked / 4);
    if (i < 0 && mustExist)
        KZi_NoSuchVariable();
    return i;
}

// Pushes a new record (syntax error 16 when the stack cannot grow).
KZi_Variable* KZi_PushVariable(std::string_view name, int32_t type, int32_t size, int32_t value);
KZi_Variable* KZi_PushVariable(const class KZi_VariableName& name, int32_t type, int32_t size, int32_t value);

// Pushes a user function's arguments, the last one first, each without a
// name (as KZi_PushVariable with an empty name and type Unnamed would).
void KZi_PushArguments(const int32_t* arguments, int32_t count);

// Declares a variable as a declaration does: a variable of that name
// anywhere on the stack is overwritten in place (its old array storage
// released), else a new record is pushed. For table columns too.
KZi_Variable* KZi_DeclareVariable(std::string_view name, int32_t type, int32_t size, int32_t value);
KZi_Variable* KZi_DeclareVariable(const KZi_VariableName& name, int32_t type, int32_t size, int32_t value);

// Gives record `index` (a function's argument) the name of its parameter.
void KZi_NameVariable(int32_t index, std::string_view name, int32_t type);
void KZi_NameVariable(int32_t index, const KZi_VariableName& name, int32_t type);

// Element size of a variable type (by its low four bits: 0, 1, 2, 4, 4).
int32_t KZi_ElementSize(int32_t type);

// New zero-filled storage for an array of `elements` elements of `type`
// (class 2, tag 45); answers its text value. Syntax error 20 when refused.
int32_t KZi_NewArrayStorage(int32_t type, int32_t elements);

// --- texts --------------------------------------------------------------

inline constexpr int32_t KZi_TextValueBase = 0x40000000;

// The engine's fixed work texts (79 characters and a terminator each).
enum class KZi_WorkText : int32_t {
    GetVarPlain = 1,    // getvar without index
    GetVarElement = 2,  // getvar with index
    FieldValue = 3,     // strcpy and friends into a field reference
};
inline constexpr std::size_t KZi_WorkTextSize = 80;

char* KZi_WorkTextBuffer(KZi_WorkText which);
int32_t KZi_WorkTextValue(KZi_WorkText which);

// The text value of a memory block (its handle).
inline int32_t KZi_TextValueOfBlock(int32_t memoryHandle) { return KZi_TextValueBase + memoryHandle; }

// The characters a value refers to: address and the number of bytes that
// may be touched there. False (and nothing) for a value that refers to no text.
// In line: every text argument and array element read resolves its value.
struct KZi_TextRef {
    char* data = nullptr;
    int32_t capacity = 0;
};
extern char KZi_WorkTexts[3][KZi_WorkTextSize];
inline bool KZi_ResolveText(int32_t value, KZi_TextRef& out)
{
    out = {};
    if (value <= KZi_TextValueBase) {
        const int64_t work = int64_t{KZi_TextValueBase} - value;
        if (work < 1 || work > 3)
            return false;
        out.data = KZi_WorkTexts[work - 1];
        out.capacity = static_cast<int32_t>(KZi_WorkTextSize);
        return true;
    }
    const KZi_Block b = KZi_BlockOf(value - KZi_TextValueBase);
    const bool textKind = b.tag == KZi_InterpTag::ArrayStorage || b.tag == KZi_InterpTag::TemporaryText
                          || b.tag == KZi_Tag::TableColumnValue;
    if (!textKind || b.address == nullptr)
        return false;
    out.data = static_cast<char*>(b.address);
    out.capacity = static_cast<int32_t>(std::min<int64_t>(b.size, INT32_MAX));
    return true;
}

// The text a value refers to, up to its terminator (or its block's end);
// empty for a value that refers to no text.
std::string_view KZi_TextOf(int32_t value);

// A new temporary text holding `text` under the current block level; it is
// released when that block or statement ends. Syntax error 20 when refused.
int32_t KZi_NewTemporaryText(std::string_view text);

// Releases the array storage a value refers to (no-op for any other value).
void KZi_ReleaseArrayStorage(int32_t value);

} // namespace ketrel
