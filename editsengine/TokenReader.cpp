// Reading tokens from compiled logic, line numbers, syntax errors and the
// guards that keep random byte code from hanging or overflowing the stack.

#include "ByteCode.h"
#include "EditRunContext.h"
#include "Failure.h"
#include "FieldValue.h"
#include "TextFunctions.h"
#include "Interpreter.h"
#include "InterpreterState.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace ketrel {

// The last column is the byte found in the logic, the second the value the token carries. They
// mostly match, but 'Q' to 'T' carry '0' to '3'. kTokenBytes repeats the last column in the same
// order, so a row added or moved here needs the same change there.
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
// Checks the number of bytes, not their order, which has to be kept by hand.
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

// The position in this list is the error number, so 0 is "syntax error" and 1 "unbalanced
// parentheses"; a text inserted in the middle would shift the numbers behind it.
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

// next stays at the given position, so taking the end token does not move on, and reading again
// finds the end again.
KZi_DecodedToken endToken(std::size_t at)
{
    KZi_DecodedToken d;
    d.tokenClass = KZi_TokenClass::Punctuation;
    d.value = KZi_TokenEnd;
    d.next = static_cast<uint32_t>(at);
    return d;
}

KZi_DecodedToken fieldReference(std::string_view logic, std::size_t at)
{
    std::size_t p = at + 1;
    bool negative = false;
    if (p < logic.size() && logic[p] == '-') {
        negative = true;
        ++p;
    }
    int64_t number = 0;
    while (p < logic.size() && isDigit(logic[p])) {
        // The number stops growing once it reaches INT32_MAX, yet the remaining digits are still
        // passed over so that the next token starts behind them. "#-12" gives operand -12.
        if (number < INT32_MAX)
            number = number * 10 + (logic[p] - '0');
        ++p;
    }
    number = std::min<int64_t>(number, INT32_MAX);
    KZi_DecodedToken d;
    d.tokenClass = KZi_TokenClass::Field;
    d.value = '#';
    d.operand = static_cast<int32_t>(negative ? -number : number);
    d.next = static_cast<uint32_t>(p);
    return d;
}

// Decodes the token whose first byte is at `at` (not a newline, not past the
// end) into `d`; false for a damaged token.
bool tryDecodeTokenAt(std::string_view logic, std::size_t at, KZi_DecodedToken& d)
{
    const char b = logic[at];
    const KZi_TokenRow* row = KZi_TokenRowOf(b);
    d = KZi_DecodedToken{};
    switch (b) {
    case KZi_Byte::Character:
        if (at + 1 >= logic.size())
            return false;
        d.tokenClass = KZi_TokenClass::Character;
        d.value = static_cast<signed char>(logic[at + 1]);
        d.textStart = static_cast<uint32_t>(at + 1);
        d.textLength = 1;
        d.next = static_cast<uint32_t>(at + 2);
        return true;
    case KZi_Byte::Number:
    case KZi_Byte::Variable:
    case KZi_Byte::String: {
        // These three share a layout: the token byte, KZi_LengthDigits decimal digits, then that
        // many characters. Only the place of the text is kept, not a copy.
        const int32_t length = digitsAt(logic, at + 1, KZi_LengthDigits);
        const std::size_t first = at + 1 + KZi_LengthDigits;
        // A length that is not all digits came back as -1; one that reaches past the logic is
        // refused too, so views made from it later stay inside.
        if (length < 0 || first + static_cast<std::size_t>(length) > logic.size())
            return false;
        d.tokenClass = row->tokenClass;
        d.value = row->value;
        d.textStart = static_cast<uint32_t>(first);
        d.textLength = static_cast<uint32_t>(length);
        d.next = static_cast<uint32_t>(first + static_cast<std::size_t>(length));
        if (b == KZi_Byte::Number)
            d.operand = KZi_DecimalValue(logic.substr(first, static_cast<std::size_t>(length)));
        return true;
    }
    case KZi_Byte::Field:
        d = fieldReference(logic, at);
        return true;
    case KZi_Byte::LibFunction:
    case KZi_Byte::CallFunction:
        if (at + 1 >= logic.size())
            return false;
        d.tokenClass = KZi_TokenClass::Function;
        d.value = b;
        d.operand = static_cast<char>(logic[at + 1] - KZi_Byte::IndexBase);
        d.next = static_cast<uint32_t>(at + 2);
        return true;
    case KZi_Byte::DefineFunction:
        // A function definition ends the logic being read, so its byte counts as the end and the
        // position stays on it.
        d = endToken(at);
        return true;
    default:
        if (row == nullptr)
            return false;
        d.tokenClass = row->tokenClass;
        d.value = row->value;
        d.textStart = static_cast<uint32_t>(at);
        d.textLength = 1;
        // Block keywords carry KZi_SkipDigits more characters, read as a number into operand. Too
        // few characters refuse the token, while characters that are not digits leave operand at
        // -1.
        if (row->tokenClass == KZi_TokenClass::BlockKeyword) {
            if (at + 1 + KZi_SkipDigits > logic.size())
                return false;
            d.operand = digitsAt(logic, at + 1, KZi_SkipDigits);
            d.next = static_cast<uint32_t>(at + 1 + KZi_SkipDigits);
        } else {
            d.next = static_cast<uint32_t>(at + 1);
        }
        return true;
    }
}

// As above; a damaged token is a syntax error, raised with the position
// still at the token's first byte.
KZi_DecodedToken decodeTokenAt(std::string_view logic, std::size_t at)
{
    KZi_DecodedToken d;
    if (!tryDecodeTokenAt(logic, at, d))
        KZi_SyntaxError(0);
    return d;
}

KZi_DecodedToken decodeToken(std::string_view logic, std::size_t at)
{
    KZi_DecodedToken d = decodeTokenAt(logic, at);
    d.start = static_cast<uint32_t>(at);
    return d;
}

// The field's value as the token's text (79 characters at most). The text
// stays in the field reader's buffer: it is valid until the next field is
// read, and every reader of a field token takes it at once.
[[gnu::noinline]] void resolveField(KZi_InterpreterState& s, const KZi_DecodedToken& d)
{
    s.token.text = KZi_FieldTokenText(d);
}

// Makes a decoded token the current one and moves past it.
[[gnu::always_inline]] inline void takeToken(KZi_InterpreterState& s, const KZi_DecodedToken& d, bool resolveFields)
{
    KZi_Token& t = s.token;
    t.tokenClass = d.tokenClass;
    t.value = d.value;
    t.localNum = 0;
    t.operand = 0;
    // Keeping the first byte's position lets KZi_PutBack return to this token.
    s.tokenStart = d.start;
    s.pos = d.next;
    switch (d.tokenClass) {
    case KZi_TokenClass::Field:
        // A field's number goes into localNum and operand stays 0. Without resolveFields the text
        // stays empty, no value is fetched and lastField keeps its old number.
        t.localNum = d.operand;
        t.text = {};
        if (resolveFields)
            resolveField(s, d);
        break;
    case KZi_TokenClass::Function:
        // The function's index becomes a text of one character held in tokenBuffer, so the next
        // function token overwrites it.
        s.tokenBuffer[0] = static_cast<char>(d.operand);
        t.text = std::string_view(s.tokenBuffer, 1);
        break;
    default:
        t.operand = d.operand;
        // The text is a view into s.logic, valid only while the logic stays in place.
        t.text = d.textLength == 0 ? std::string_view{} : std::string_view(s.logic.data() + d.textStart, d.textLength);
        break;
    }
}

} // namespace

namespace {

// The field entries KZi_FieldByLocalPrimary answered lately, by LocalNum,
// while the field look-up generation they were found in lasts.
struct KnownField {
    int32_t local = KZi_NoField;
    int32_t index = -1;
    uint64_t generation = 0;
};
// Each number has one slot, its unsigned value modulo 256: 5 and 261 share slot 5 and replace one
// another, and -1 lands in slot 255.
KnownField knownFields[256];

} // namespace

std::string_view KZi_FieldTokenText(int32_t local)
{
    KZi_InterpreterState& s = KZi_Interp();
    s.lastField = local;
    const uint64_t generation = KZi_FieldLookupGeneration();
    KnownField& k = knownFields[static_cast<uint32_t>(local) % std::size(knownFields)];
    // A slot counts only for the same number and the same generation, as an index found in an
    // older generation may no longer fit. A failed look-up is remembered too, as a negative index.
    if (k.local != local || k.generation != generation) {
        k.local = local;
        k.index = KZi_FieldByLocalPrimary(local);
        k.generation = generation;
    }
    if (k.index >= 0) [[likely]]
        return KZi_FieldTokenValue(k.index, sizeof s.tokenBuffer - 1);
    // Without an entry the value comes from KZi_ValueByLocal, whose length is asked for straight
    // after; null gives an empty text.
    const char* value = KZi_ValueByLocal(local);
    if (value == nullptr)
        return {};
    return std::string_view(value, std::min(KZi_LastValueLength(), sizeof s.tokenBuffer - 1));
}

// Answers as the overload above, but keeps the index in the decoded token itself, so a token that
// is kept finds its field again without sharing a slot with other numbers.
std::string_view KZi_FieldTokenText(const KZi_DecodedToken& d)
{
    KZi_InterpreterState& s = KZi_Interp();
    s.lastField = d.operand;
    const uint64_t generation = KZi_FieldLookupGeneration();
    if (d.fieldGeneration != generation) {
        d.fieldIndex = KZi_FieldByLocalPrimary(d.operand);
        d.fieldGeneration = generation;
    }
    if (d.fieldIndex >= 0) [[likely]]
        return KZi_FieldTokenValue(d.fieldIndex, sizeof s.tokenBuffer - 1);
    const char* value = KZi_ValueByLocal(d.operand);
    if (value == nullptr)
        return {};
    return std::string_view(value, std::min(KZi_LastValueLength(), sizeof s.tokenBuffer - 1));
}

// Reports a damaged token by false instead of raising a syntax error. start is set only on
// success.
bool KZi_TryDecodeToken(std::string_view logic, std::size_t at, KZi_DecodedToken& out)
{
    if (!tryDecodeTokenAt(logic, at, out))
        return false;
    out.start = static_cast<uint32_t>(at);
    return true;
}

namespace {

// Reads a token from its bytes: the newlines before it one by one (each one
// reaches the line hook while debugging), then the token, which the decoded
// form keeps by where the reading started and by the token's first byte.
[[gnu::noinline]] KZi_TokenClass decodeAndTake(KZi_InterpreterState& s, bool resolveFields)
{
    const std::string_view logic = s.logic;
    const std::size_t from = s.pos;
    s.token = KZi_Token{};
    while (s.pos < logic.size() && logic[s.pos] == KZi_Byte::Newline) {
        ++s.pos;
        if (s.debug)
            KZi_LineHook(s.pos);
    }
    // Set before decoding, with pos at the token's first byte, so an error raised for a damaged
    // token names its line and a put-back does not pass the newlines again.
    s.tokenStart = s.pos;
    if (s.pos >= logic.size()) {
        setEndToken(s);
        return s.token.tokenClass;
    }
    const KZi_DecodedToken d = decodeToken(logic, s.pos);
    const KZi_DecodedToken* kept = nullptr;
    if (s.decoded != nullptr) {
        // Two positions can lead to this token: its first byte, where KZi_PutBack returns, and the
        // start of the newlines before it. With newlines at 40 and 41, the token is entered under
        // 42 and under 40, so a loop coming round finds it in one step. When nothing was kept, the
        // local d is used.
        kept = s.decoded->enter(s.pos, d);
        if (from != s.pos)
            kept = s.decoded->enter(from, d);
    }
    takeToken(s, kept != nullptr ? *kept : d, resolveFields);
    return s.token.tokenClass;
}

} // namespace

KZi_TokenClass KZi_ReadToken(bool resolveFields)
{
    KZi_InterpreterState& s = KZi_Interp();
    // Every token read (or skipped) is work: a statement may be thousands of
    // tokens long, and a loop may skip as many on every pass.
    KZi_ChargeSteps(1);
    if (s.compiled != nullptr && !s.debug)
        ++s.fallbacks.tokensRead;
    // A token decoded before is taken in one step, the newlines before it
    // included, unless each newline must reach the debugger's line hook.
    if (s.decoded != nullptr && !s.debug) {
        // The entry's own start, not s.pos, becomes tokenStart, so a put-back lands behind the
        // newlines here too.
        if (const KZi_DecodedToken* d = s.decoded->at(s.pos)) {
            takeToken(s, *d, resolveFields);
            return s.token.tokenClass;
        }
    }
    return decodeAndTake(s, resolveFields);
}

KZi_TokenClass KZi_GetToken() { return KZi_ReadToken(true); }

const KZi_Token& KZi_CurrentToken() { return KZi_Interp().token; }

// Goes back one token only: tokenStart belongs to the token last read, so a second call in a row
// changes nothing. The current token itself is left as it is.
void KZi_PutBack()
{
    KZi_InterpreterState& s = KZi_Interp();
    s.pos = s.tokenStart;
}

// The test is on the first character of the next token's text, so the end of the logic, whose text
// is empty, raises the error.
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
    // Called before the failure, so the debugger's hook still gets the position where the logic
    // stopped.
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

// Sets how far this run may go: its own limit or, within a record, what the record has left if
// that is less. With a step limit of 1000, a record limit of 5000 and 4500 steps used, the run
// gets 500.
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
    // The run's steps are added to the record before the meter is cleared, as the next start
    // subtracts them from the record's limit.
    if (run.recordRunActive)
        run.recordSteps += KZi_Work.used;
    KZi_Work = KZi_WorkMeter{};
}

void KZi_WorkBoundPassed()
{
    const KZi_InterpreterState& s = KZi_Interp();
    // Tells which bound was passed: above the run's own limit it is that one, else what the record
    // had left. With 500 steps left of a record and a run limit of 1000, step 501 names the
    // record.
    if (KZi_Work.used > s.stepLimit)
        KZi_SyntaxError(0, "the logic ran more than " + std::to_string(s.stepLimit) + " steps");
    KZi_SyntaxError(0, "the edits of this record ran more than " + std::to_string(KZi_Run().recordStepLimit) +
                           " steps");
}

// Counts one level of nesting for as long as the guard lives; going beyond
// KZi_MaxExpressionNesting raises error 1, "unbalanced parentheses".
KZi_NestingGuard::KZi_NestingGuard()
{
    if (++KZi_Interp().nesting > KZi_MaxExpressionNesting) {
        // The destructor does not run for a guard whose constructor did not finish, so the level
        // is given back here.
        --KZi_Interp().nesting;
        KZi_SyntaxError(1);
    }
}

KZi_NestingGuard::~KZi_NestingGuard() { --KZi_Interp().nesting; }

} // namespace ketrel
