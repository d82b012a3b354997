// Turning byte code back into readable logic: for the debugger's Logic pane
// and for KZ_GetEditLogic. Every token is followed by one blank except the
// names of built-ins and user functions, which their '(' follows directly.
// Rendering never trusts an operand: a cut-off operand renders what there is
// and a byte that is no token renders as '?', so the walk always advances.

#include "FieldTable.h"
#include "Failure.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "RecordLayouts.h"

#include <algorithm>
#include <string>

namespace ketrel {
namespace {

// Turns compiled logic into text by one left-to-right walk. KZi_RenderLogic steps over the
// function offsets at the front and then calls KZi_RenderLine once per line, each call handing
// back the position where the next one resumes. Names of built-ins and fields are looked up while
// rendering, so the text depends on the tables installed at that moment. KZ_GetEditLogic gets its
// byte code through the provider held here and answers -1 until one is set.
KZi_EditLogicProvider g_editLogicProvider = nullptr;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The operand of a U, N or string token at p: its characters and the
// position after it.
std::string_view lengthOperand(std::string_view logic, std::size_t p, std::size_t& after)
{
    std::size_t length = 0;
    std::size_t q = p + 1;
    // Stops early at a non-digit, so a short count still yields a number and the rest is taken as
    // text.
    for (int i = 0; i < KZi_LengthDigits && q < logic.size() && isDigit(logic[q]); ++i, ++q)
        length = length * 10 + static_cast<std::size_t>(logic[q] - '0');
    const std::size_t first = std::min(q, logic.size());
    // A length past the end is clipped: with 10 bytes of logic, text starting at 4 and a length of
    // 9, this becomes 10 and 6 bytes are returned.
    after = std::min(first + length, logic.size());
    return logic.substr(first, after - first);
}

std::string fieldSName(int32_t localNum)
{
    const int32_t field = KZi_FieldByLocalPreferPrimary(localNum);
    return field < 0 ? std::string() : std::string(KZi_FieldNameOf(field, 'S'));
}

} // namespace

std::size_t KZi_RenderLine(std::string_view logic, std::size_t position, std::string& out)
{
    std::size_t p = position;
    // The newline is looked for only where a token starts; one inside a string operand is copied
    // as text and does not end the line.
    while (p < logic.size() && logic[p] != KZi_Byte::Newline) {
        const char b = logic[p];
        switch (b) {
        case KZi_Byte::Character:
            out += '\'';
            if (p + 1 < logic.size())
                out += logic[p + 1];
            out += "' ";
            p = std::min(p + 2, logic.size());
            break;
        case KZi_Byte::Number:
        case KZi_Byte::Variable:
            // The same variable goes in by value and comes back by reference, so the call also
            // moves past the token.
            out += lengthOperand(logic, p, p);
            out += ' ';
            break;
        case KZi_Byte::String:
            out += '"';
            out += lengthOperand(logic, p, p);
            out += "\" ";
            break;
        case KZi_Byte::Field: {
            ++p;
            const bool negative = p < logic.size() && logic[p] == '-';
            if (negative)
                ++p;
            int64_t number = 0;
            // The digit run has no length limit, so the value saturates at INT32_MAX; that also
            // keeps the negation below within range.
            for (; p < logic.size() && isDigit(logic[p]); ++p)
                number = std::min<int64_t>(number * 10 + (logic[p] - '0'), INT32_MAX);
            out += "#S\"";
            out += fieldSName(static_cast<int32_t>(negative ? -number : number));
            out += "\" ";
            break;
        }
        case KZi_Byte::LibFunction: {
            // The cast wraps a byte just below the base to 255, which, like -1 for a missing byte,
            // finds no entry in a shorter table.
            const int32_t index = p + 1 < logic.size()
                                      ? static_cast<unsigned char>(logic[p + 1] - KZi_Byte::IndexBase)
                                      : -1;
            const KZi_LibFnc* fn = KZi_LibFunction(index);
            out += (fn != nullptr && fn->name != nullptr) ? fn->name : "libfnc";
            p = std::min(p + 2, logic.size());
            break;
        }
        case KZi_Byte::CallFunction:
        case KZi_Byte::DefineFunction:
            out += b == KZi_Byte::CallFunction ? "funccall_" : "funcdecl_";
            if (p + 1 < logic.size())
                out += logic[p + 1];
            p = std::min(p + 2, logic.size());
            break;
        default:
            if (const KZi_TokenRow* row = KZi_TokenRowOf(b)) {
                out += row->text;
                out += ' ';
                // The skip digits after a block keyword are jump data and are passed over without
                // being rendered.
                p += row->tokenClass == KZi_TokenClass::BlockKeyword ? 1 + KZi_SkipDigits : 1;
                p = std::min(p, logic.size());
            } else {
                out += "? ";
                ++p;
            }
            break;
        }
    }
    return p;
}

std::string KZi_RenderLogic(std::string_view logic, std::string_view separator)
{
    logic = logic.substr(0, logic.find('\0'));
    std::string out;
    if (logic.empty())
        return out;
    const int32_t functions = std::max(0, static_cast<unsigned char>(logic[0]) - KZi_Byte::FunctionCountBase);
    // The first byte gives the function count; with 2 functions, 1 + 2 * KZi_OffsetDigits bytes
    // are skipped.
    std::size_t p = std::min<std::size_t>(1 + static_cast<std::size_t>(functions) * KZi_OffsetDigits, logic.size());
    for (;;) {
        p = KZi_RenderLine(logic, p, out);
        // The last line gets a separator too, and logic ending in a newline yields one more, empty
        // line.
        out += separator;
        if (p >= logic.size())
            break;
        ++p;  // the newline
    }
    return out;
}

void KZi_SetEditLogicProvider(KZi_EditLogicProvider provider) { g_editLogicProvider = provider; }

} // namespace ketrel

using namespace ketrel;

KZ_API int32_t KZ_GetEditLogic(int32_t editSetHnd, int32_t editIndex, int32_t bufferLength,
                               const char* lineSeparator, int32_t* textLength, char* text)
{
    return KZi_GuardedWith(KZ_NOT_INITIALISED, KZi_OnFailure::ReturnMinusOne, [&]() -> int32_t {
        constexpr int32_t kEditSetTag = KZi_Tag::EditSet;
        if (KZi_TagOf(editSetHnd) != kEditSetTag || g_editLogicProvider == nullptr)
            return -1;
        int32_t editCount = 0;
        std::string_view logic;
        // The index is passed on before its range is checked, so a provider must cope with any
        // value.
        if (!g_editLogicProvider(editSetHnd, editIndex, editCount, logic))
            return -1;
        // An index past the last edit answers 0 and leaves both outputs untouched.
        if (editIndex >= editCount)
            return 0;
        if (editIndex < 0)
            return -1;
        const std::string rendered = KZi_RenderLogic(logic, KZi_Text(lineSeparator));
        const auto length = static_cast<int32_t>(std::min<std::size_t>(rendered.size(), INT32_MAX));
        // The strict comparison leaves room for a terminator: 10 characters need a buffer of 11.
        if (length < bufferLength && text != nullptr) {
            if (textLength != nullptr)
                *textLength = length;
            KZi_CopyOut(text, bufferLength, rendered);
            return 0;
        }
        if (textLength != nullptr)
            *textLength = 0;
        return -1;
    });
}
