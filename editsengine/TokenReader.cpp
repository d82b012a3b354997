// Reading tokens from compiled logic, line numbers, syntax errors and the
// guards that keep random byte code from hanging or overflowing the stack.

#include "ByteCode.h"
#include "EditRunContext.h"
#include "Failure.h"
#include "FieldValue.h"
#include "Interpreter.h"
#include "InterpreterState.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace ketrel {

const KZi_TokenRow KZi_TokenTable[KZi_TokenRows] = {
    {"!", '!', KZi_TokenClass::Operator, '!'},
    {"\"", KZi_TokenString, KZi_TokenClass::String, '"'},
    {"#", '#', KZi_TokenClass::Field, '#'},
    {"mod", '%', KZi_TokenClass::Operator, '%'},
    {"&&", '&', KZi_TokenClass::Operator, '&'},
    {"'", '\'', KZi_TokenClass::Character, '\''},
    {"(", '(', KZi_TokenClass::Punctuation, '('},
    {")", ')', KZi_TokenClass::Punctuation, ')'},
    {"*", '*', KZi_TokenClass::Operator, '*'},
    {"+", '+', KZi_TokenClass::Operator, '+'},
    {",", ',', KZi_TokenClass::Operator, ','},
    {"-", '-', KZi_TokenClass::Operator, '-'},
    {".", '.', KZi_TokenClass::Punctuation, '.'},
    {"/", '/', KZi_TokenClass::Operator, '/'},
    {":", ':', KZi_TokenClass::Punctuation, ':'},
    {";", ';', KZi_TokenClass::Punctuation, ';'},
    {"<", '<', KZi_TokenClass::Operator, '<'},
    {"=", '=', KZi_TokenClass::Operator, '='},
    {">", '>', KZi_TokenClass::Operator, '>'},
    {"else", 'A', KZi_TokenClass::BlockKeyword, 'A'},
    {"while", 'B', KZi_TokenClass::BlockKeyword, 'B'},
    {"for", 'C', KZi_TokenClass::BlockKeyword, 'C'},
    {"return", 'D', KZi_TokenClass::Keyword, 'D'},
    {"==", 'E', KZi_TokenClass::Operator, 'E'},
    {"if", 'F', KZi_TokenClass::BlockKeyword, 'F'},
    {">=", 'G', KZi_TokenClass::Operator, 'G'},
    {"char", 'H', KZi_TokenClass::Keyword, 'H'},
    {"int", 'I', KZi_TokenClass::Keyword, 'I'},
    {"!=", 'J', KZi_TokenClass::Operator, 'J'},
    {"<=", 'K', KZi_TokenClass::Operator, 'K'},
    {"do", 'L', KZi_TokenClass::BlockKeyword, 'L'},
    {"libfnc", 'M', KZi_TokenClass::Function, 'M'},
    {"var", 'N', KZi_TokenClass::Variable, 'N'},
    {"dt_today", 'O', KZi_TokenClass::Constant, 'O'},
    {"dt_unknown", 'P', KZi_TokenClass::Constant, 'P'},
    {"fail", '0', KZi_TokenClass::Constant, 'Q'},
    {"pass", '1', KZi_TokenClass::Constant, 'R'},
    {"dt_max", '2', KZi_TokenClass::Constant, 'S'},
    {"dt_exact", '3', KZi_TokenClass::Constant, 'T'},
    {"number", 'U', KZi_TokenClass::Number, 'U'},
    {"[", '[', KZi_TokenClass::Punctuation, '['},
    {"]", ']', KZi_TokenClass::Punctuation, ']'},
    {"funccall", 'm', KZi_TokenClass::Function, 'm'},
    {"function", 'n', KZi_TokenClass::Function, 'n'},
    {"{", '{', KZi_TokenClass::Block, '{'},
    {"||", '|', KZi_TokenClass::Operator, '|'},
    {"}", '}', KZi_TokenClass::Block, '}'},
};

namespace {

// Token bytes in table order, for the byte -> row index built at compile time.
constexpr char kTokenBytes[] = "!\"#%&'()*+,-./:;<=>ABCDEFGHIJKLMNOPQRSTU[]mn{|}";
static_assert(sizeof kTokenBytes - 1 == KZi_TokenRows);

constexpr std::array<int8_t, 256> kRowIndex = [] {
    std::array<int8_t, 256> index{};
    index.fill(-1);
    for (int i = 0; i < KZi_TokenRows; ++i)
        index[static_cast<unsigned char>(kTokenBytes[i])] = static_cast<int8_t>(i);
    return index;
}();

} // namespace

const KZi_TokenRow* KZi_TokenRowOf(char byte)
{
    const int8_t i = kRowIndex[static_cast<unsigned char>(byte)];
    return i < 0 ? nullptr : &KZi_TokenTable[i];
}

namespace {

constexpr const char* kSyntaxErrorTexts[] = {
    "syntax error",
    "unbalanced parentheses",
    "no expression present",
    "equals sign expected",
    "not a variable",
    "parameter error",
    "semicolon expected",
    "unbalanced braces",
    "function undefined",
    "type specifier expected",
    "too many nested function calls",
    "return without call",
    "parentheses expected",
    "while expected",
    "closing quote expected",
    "not a string",
    "too many local variables",
    "too many global variables",
    "comma expected",
    "bracket expected",
    "out of memory",
    "appication field required",
    "table not found",
    "no user function assigned",
    "source overruns destination in strcpy",
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits at [from, from + count) of the logic; -1 when they are not
// all there or not all digits.
int32_t digitsAt(std::string_view logic, std::size_t from, int count)
{
    if (from + static_cast<std::size_t>(count) > logic.size())
        return -1;
    int32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = logic[from + static_cast<std::size_t>(i)];
        if (!isDigit(c))
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

void setEndToken(KZi_InterpreterState& s)
{
    s.token.tokenClass = KZi_TokenClass::Punctuation;
    s.token.value = KZi_TokenEnd;
    s.token.text = {};
}

void readFieldReference(KZi_InterpreterState& s, bool resolveFields)
{
    const std::string_view logic = s.logic;
    std::size_t p = s.pos + 1;
    bool negative = false;
    if (p < logic.size() && logic[p] == '-') {
        negative = true;
        ++p;
    }
    int64_t number = 0;
    while (p < logic.size() && isDigit(logic[p])) {
        if (number < INT32_MAX)
            number = number * 10 + (logic[p] - '0');
        ++p;
    }
    number = std::min<int64_t>(number, INT32_MAX);
    s.pos = p;
    s.token.tokenClass = KZi_TokenClass::Field;
    s.token.value = '#';
    s.token.localNum = static_cast<int32_t>(negative ? -number : number);
    s.token.text = {};
    if (!resolveFields)
        return;
    s.lastField = s.token.localNum;
    if (const char* value = KZi_ValueByLocal(s.token.localNum)) {
        const std::size_t length = strnlen(value, sizeof s.tokenBuffer - 1);
        std::memcpy(s.tokenBuffer, value, length);
        s.tokenBuffer[length] = '\0';
        s.token.text = std::string_view(s.tokenBuffer, length);
    }
}

} // namespace

KZi_TokenClass KZi_ReadToken(bool resolveFields)
{
    KZi_InterpreterState& s = KZi_Interp();
    // Every token read (or skipped) is work: a statement may be thousands of
    // tokens long, and a loop may skip as many on every pass.
    KZi_ChargeSteps(1);
    const std::string_view logic = s.logic;
    s.token = KZi_Token{};

    while (s.pos < logic.size() && logic[s.pos] == KZi_Byte::Newline) {
        ++s.pos;
        if (s.debug)
            KZi_LineHook(s.pos);
    }
    s.tokenStart = s.pos;
    if (s.pos >= logic.size()) {
        setEndToken(s);
        return s.token.tokenClass;
    }

    const char b = logic[s.pos];
    const KZi_TokenRow* row = KZi_TokenRowOf(b);
    switch (b) {
    case KZi_Byte::Character:
        if (s.pos + 1 >= logic.size())
            KZi_SyntaxError(0);
        s.token.tokenClass = KZi_TokenClass::Character;
        s.token.value = static_cast<signed char>(logic[s.pos + 1]);
        s.token.text = logic.substr(s.pos + 1, 1);
        s.pos += 2;
        break;
    case KZi_Byte::Number:
    case KZi_Byte::Variable:
    case KZi_Byte::String: {
        const int32_t length = digitsAt(logic, s.pos + 1, KZi_LengthDigits);
        const std::size_t first = s.pos + 1 + KZi_LengthDigits;
        if (length < 0 || first + static_cast<std::size_t>(length) > logic.size())
            KZi_SyntaxError(0);
        s.token.tokenClass = row->tokenClass;
        s.token.value = row->value;
        s.token.text = logic.substr(first, static_cast<std::size_t>(length));
        s.pos = first + static_cast<std::size_t>(length);
        break;
    }
    case KZi_Byte::Field:
        readFieldReference(s, resolveFields);
        break;
    case KZi_Byte::LibFunction:
    case KZi_Byte::CallFunction:
        if (s.pos + 1 >= logic.size())
            KZi_SyntaxError(0);
        s.token.tokenClass = KZi_TokenClass::Function;
        s.token.value = b;
        s.tokenBuffer[0] = static_cast<char>(logic[s.pos + 1] - KZi_Byte::IndexBase);
        s.token.text = std::string_view(s.tokenBuffer, 1);
        s.pos += 2;
        break;
    case KZi_Byte::DefineFunction:
        setEndToken(s);
        break;
    default:
        if (row == nullptr || b == KZi_Byte::DefineFunction)
            KZi_SyntaxError(0);
        s.token.tokenClass = row->tokenClass;
        s.token.value = row->value;
        s.token.text = logic.substr(s.pos, 1);
        if (row->tokenClass == KZi_TokenClass::BlockKeyword) {
            if (s.pos + 1 + KZi_SkipDigits > logic.size())
                KZi_SyntaxError(0);
            s.pos += 1 + KZi_SkipDigits;
        } else {
            s.pos += 1;
        }
        break;
    }
    return s.token.tokenClass;
}

KZi_TokenClass KZi_GetToken() { return KZi_ReadToken(true); }

const KZi_Token& KZi_CurrentToken() { return KZi_Interp().token; }

void KZi_PutBack()
{
    KZi_InterpreterState& s = KZi_Interp();
    s.pos = s.tokenStart;
}

void KZi_Expect(char c, int32_t errorNumber)
{
    KZi_GetToken();
    const std::string_view text = KZi_Interp().token.text;
    if (text.empty() || text[0] != c)
        KZi_SyntaxError(errorNumber);
}

int32_t KZi_LastFieldReferenced() { return KZi_Interp().lastField; }

std::string_view KZi_SyntaxErrorText(int32_t number)
{
    if (number < 0 || number >= static_cast<int32_t>(std::size(kSyntaxErrorTexts)))
        return {};
    return kSyntaxErrorTexts[number];
}

void KZi_SyntaxError(int32_t number, std::string_view detail)
{
    KZi_InterpreterState& s = KZi_Interp();
    std::string text(KZi_SyntaxErrorText(number));
    if (!detail.empty())
        text.append(": ").append(detail);
    if (s.running) {
        text.append(" in line ").append(std::to_string(KZi_LineNumber(s.pos)));
        const char* edit = KZi_Run().runningEdit.name;
        if (edit[0] != '\0')
            text.append(" of edit \"").append(edit, strnlen(edit, sizeof KZi_Run().runningEdit.name)).append("\"");
    }
    text.push_back('\n');
    KZi_SetErrorText(std::move(text));
    if (s.debug)
        KZi_LineHook(s.pos);
    s.result = KZi_RESULT_SYNTAX_ERROR;
    KZi_Fail(KZ_ERR_SYNTAX);
}

int32_t KZi_LineNumber(std::size_t position)
{
    KZi_InterpreterState& s = KZi_Interp();
    position = std::min(position, s.logic.size());
    if (position <= s.mainStart || !s.lineCacheValid || s.lineCachePos >= position) {
        s.lineCachePos = s.mainStart;
        s.lineCacheLine = 1;
        s.lineCacheValid = true;
        if (position <= s.mainStart)
            return 1;
    }
    const std::string_view span = s.logic.substr(s.lineCachePos, position - s.lineCachePos);
    s.lineCacheLine += static_cast<int32_t>(std::count(span.begin(), span.end(), KZi_Byte::Newline));
    s.lineCachePos = position;
    return s.lineCacheLine;
}

void KZi_CountStep()
{
    KZi_ChargeSteps(1);
}

KZi_WorkMeter KZi_Work;

void KZi_StartWorkMeter()
{
    const KZi_InterpreterState& s = KZi_Interp();
    const KZi_RunContext& run = KZi_Run();
    KZi_Work.used = 0;
    KZi_Work.end = run.recordRunActive ? std::min(s.stepLimit, run.recordStepLimit - run.recordSteps) : s.stepLimit;
}

void KZi_StopWorkMeter()
{
    KZi_RunContext& run = KZi_Run();
    if (run.recordRunActive)
        run.recordSteps += KZi_Work.used;
    KZi_Work = KZi_WorkMeter{};
}

void KZi_WorkBoundPassed()
{
    const KZi_InterpreterState& s = KZi_Interp();
    if (KZi_Work.used > s.stepLimit)
        KZi_SyntaxError(0, "the logic ran more than " + std::to_string(s.stepLimit) + " steps");
    KZi_SyntaxError(0, "the edits of this record ran more than " + std::to_string(KZi_Run().recordStepLimit) +
                           " steps");
}

KZi_NestingGuard::KZi_NestingGuard()
{
    if (++KZi_Interp().nesting > KZi_MaxExpressionNesting) {
        --KZi_Interp().nesting;
        KZi_SyntaxError(1);
    }
}

KZi_NestingGuard::~KZi_NestingGuard() { --KZi_Interp().nesting; }

} // namespace ketrel
