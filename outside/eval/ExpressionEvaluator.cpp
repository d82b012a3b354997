/*
 * Evaluates a script-style expression in a single pass: a recursive-descent parser computes each
 * value as it reads the tokens, with no tree in between. The lexer holds one token of lookahead,
 * and the grammar levels call each other downwards from comparison to primary, which goes back up
 * to comparison for parentheses and call arguments. Bare names resolve against the functions the
 * host added and then against a static table of built-ins. Because values are computed while
 * parsing, a function early in the text has already run when a syntax error further on is found.
 */
#include "ExpressionEvaluator.h"

#include "ComError.h"
#include "VbHelpers.h"

#include <cctype>
#include <cmath>

namespace quarnel::outside {

namespace {

constexpr const char* kSource = "Expression";

[[noreturn]] void fail(int32_t number, const std::string& what) { throw ComError(number, kSource, what); }
[[noreturn]] void syntax(const std::string& what) { fail(1002, "Syntax error: " + what); }

enum class Tok { End, Number, Text, Name, Op, LParen, RParen, Comma, Dot };

struct Token {
    Tok kind = Tok::End;
    std::string text;
    double number = 0;
};

// Keeps one token of lookahead. The constructor already reads the first token, so an error there
// is thrown while the Parser is being built, which eval does inside its try block.
class Lexer {
public:
    explicit Lexer(const std::string& s) : s_(s) { advance(); }
    const Token& peek() const { return tok_; }
    Token take()
    {
        // Copied because advance() overwrites tok_; the caller still needs the old text after the
        // lexer has moved on.
        Token t = tok_;
        advance();
        return t;
    }

private:
    void advance()
    {
        // Blanks and tabs separate tokens. A line break is not skipped and ends in the
        // unexpected-character error below.
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t'))
            ++i_;
        // The default kind is End, so once the text is used up every further take() gives End
        // again.
        tok_ = Token{};
        if (i_ >= s_.size())
            return;
        const char c = s_[i_];
        // A point starts a number when a digit follows: .5 is one token, while the point in
        // Functions.Soundex becomes a Dot. A sign is not part of the number; unary() applies it.
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
            size_t j = i_;
            // Digits and points are collected greedily, so 1.2.3 reaches parseNumber as one piece.
            // There is no exponent form: 1e5 splits into the number 1 and the name e5.
            while (j < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[j])) || s_[j] == '.'))
                ++j;
            const auto d = vb::parseNumber(s_.substr(i_, j - i_));
            if (!d)
                syntax("'" + s_.substr(i_, j - i_) + "' is not a number");
            tok_ = {Tok::Number, s_.substr(i_, j - i_), *d};
            i_ = j;
            return;
        }
        if (c == '"') {
            std::string text;
            size_t j = i_ + 1;
            for (;; ++j) {
                if (j >= s_.size())
                    syntax("unterminated string literal");
                if (s_[j] == '"') {
                    // A doubled quote is one quote inside the text. For """" the quote at 1 is
                    // followed by another, so one quote is added and j skips to 3, where the
                    // closing quote ends the loop: the text is a single quote.
                    if (j + 1 < s_.size() && s_[j + 1] == '"') {
                        text += '"';
                        ++j;
                        continue;
                    }
                    break;
                }
                text += s_[j];
            }
            tok_ = {Tok::Text, text, 0};
            i_ = j + 1;
            return;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i_;
            while (j < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[j])) || s_[j] == '_'))
                ++j;
            tok_ = {Tok::Name, s_.substr(i_, j - i_), 0};
            i_ = j;
            return;
        }
        // Tried before the single characters, or <= would come out as < followed by =. At the last
        // character compare() sees a shorter piece, which matches none of them.
        static const char* const twoChar[] = {"<>", "<=", ">="};
        for (const char* op : twoChar)
            if (s_.compare(i_, 2, op) == 0) {
                tok_ = {Tok::Op, op, 0};
                i_ += 2;
                return;
            }
        switch (c) {
        case '(': tok_ = {Tok::LParen, "(", 0}; break;
        case ')': tok_ = {Tok::RParen, ")", 0}; break;
        case ',': tok_ = {Tok::Comma, ",", 0}; break;
        case '.': tok_ = {Tok::Dot, ".", 0}; break;
        case '&': case '+': case '-': case '*': case '/': case '\\': case '=': case '<': case '>':
            tok_ = {Tok::Op, std::string(1, c), 0};
            break;
        default: syntax(std::string("unexpected character '") + c + "'");
        }
        // Reached by the single-character tokens alone; the longer ones have set i_ and returned.
        ++i_;
    }

    // Held by reference, so the text must outlive the lexer. It does in eval, where the parser is
    // a local and the text is the call's own parameter.
    const std::string& s_;
    size_t i_ = 0;
    Token tok_;
};

bool isText(const Variant& v) { return v.type() == VarType::Text; }
bool isNullish(const Variant& v) { return v.isNull(); }

// Callers deal with Null before they come here; Empty counts as 0.
double number(const Variant& v)
{
    if (v.isEmpty())
        return 0;
    return vb::CDbl(v);   // a text that is no number fails with 13
}

Variant numberResult(double d)
{
    // Whole results in the 32-bit range become integers, others stay doubles: 6 / 2 gives the
    // integer 3, 7 / 2 gives 3.5. The range test must come before the cast, which is undefined for
    // a value that does not fit.
    if (d == std::floor(d) && d >= -2147483648.0 && d <= 2147483647.0)
        return Variant(static_cast<int32_t>(d));
    return Variant(d);
}

std::string textOf(const Variant& v) { return v.concatText(); }

// A Null here raises 94 with the function's name, unlike a Null first argument of Left, Right or
// Mid, which gives a Null result.
int32_t wholeArg(const Variant& v, const char* function)
{
    if (v.isNull())
        fail(94, std::string("Invalid use of Null in ") + function);
    return vb::CLng(v);
}

void arity(const std::vector<Variant>& a, size_t low, size_t high, const char* function)
{
    // Both bounds are inclusive. Each built-in checks this before it reads a[0], because the
    // parser passes on however many arguments were written, even none.
    if (a.size() < low || a.size() > high)
        fail(450, std::string("Wrong number of arguments for ") + function);
}

// The built-in functions, by upper-case name.
const std::map<std::string, ExpressionEvaluator::Function>& builtins()
{
    using A = std::vector<Variant>;
    // Turns a one-text vb:: function into a built-in that passes Null through. The inner lambda
    // captures by value because it lives on in the static table after this call returns.
    auto textFunction = [](const char* name, std::string (*f)(std::string_view)) {
        return [name, f](const A& a) -> Variant {
            arity(a, 1, 1, name);
            return a[0].isNull() ? Variant::null() : Variant(f(textOf(a[0])));
        };
    };
    // Built once, on the first call. Keys must be upper case, since nameExpression looks up the
    // upper-case form of the name.
    static const std::map<std::string, ExpressionEvaluator::Function> table = {
        {"UCASE", textFunction("UCase", &vb::UCase)},
        {"LCASE", textFunction("LCase", &vb::LCase)},
        {"TRIM", textFunction("Trim", &vb::Trim)},
        {"LTRIM", textFunction("LTrim", &vb::LTrim)},
        {"RTRIM", textFunction("RTrim", &vb::RTrim)},
        {"LEN", [](const A& a) -> Variant {
             arity(a, 1, 1, "Len");
             return a[0].isNull() ? Variant::null() : Variant(static_cast<int32_t>(textOf(a[0]).size()));
         }},
        {"LEFT", [](const A& a) -> Variant {
             arity(a, 2, 2, "Left");
             // The Null test comes first, so Left(Null, Null) gives Null and does not reach the
             // error 94 in wholeArg.
             return a[0].isNull() ? Variant::null() : Variant(vb::Left(textOf(a[0]), wholeArg(a[1], "Left")));
         }},
        {"RIGHT", [](const A& a) -> Variant {
             arity(a, 2, 2, "Right");
             return a[0].isNull() ? Variant::null() : Variant(vb::Right(textOf(a[0]), wholeArg(a[1], "Right")));
         }},
        {"MID", [](const A& a) -> Variant {
             arity(a, 2, 3, "Mid");
             if (a[0].isNull())
                 return Variant::null();
             // An omitted length is passed on as -1.
             return Variant(vb::Mid(textOf(a[0]), wholeArg(a[1], "Mid"), a.size() == 3 ? wholeArg(a[2], "Mid") : -1));
         }},
        {"INSTR", [](const A& a) -> Variant {
             arity(a, 2, 3, "InStr");
             // The optional start comes first, not last, and shifts the two texts by one:
             // InStr("abc", "b") searches a[0] from 1, InStr(2, "abc", "b") searches a[1] from 2.
             const bool withStart = a.size() == 3;
             const Variant& s = a[withStart ? 1 : 0];
             const Variant& f = a[withStart ? 2 : 1];
             if (s.isNull() || f.isNull())
                 return Variant::null();
             return Variant(vb::InStr(withStart ? wholeArg(a[0], "InStr") : 1, textOf(s), textOf(f)));
         }},
        {"REPLACE", [](const A& a) -> Variant {
             arity(a, 3, 3, "Replace");
             if (a[0].isNull())
                 fail(94, "Invalid use of Null in Replace");
             const std::string find = textOf(a[1]), with = textOf(a[2]);
             std::string s = textOf(a[0]);
             // An empty search text is found at every position without moving i forward, so the
             // loop below would not end.
             if (find.empty())
                 return Variant(s);
             std::string out;
             for (size_t i = 0;;) {
                 const size_t p = s.find(find, i);
                 if (p == std::string::npos) {
                     out += s.substr(i);
                     break;
                 }
                 out += s.substr(i, p - i) + with;
                 // The search goes on in the source text behind the match, so inserted text is not
                 // searched again: Replace("aa", "a", "aa") gives "aaaa".
                 i = p + find.size();
             }
             return Variant(out);
         }},
        {"SPACE", [](const A& a) -> Variant {
             arity(a, 1, 1, "Space");
             const int32_t n = wholeArg(a[0], "Space");
             // Limits how much text a single call can produce; 0 is allowed and gives the empty
             // text.
             if (n < 0 || n > 4096)
                 fail(vb::ErrInvalidCall, "Invalid argument to Space");
             return Variant(std::string(static_cast<size_t>(n), ' '));
         }},
        {"CSTR", [](const A& a) -> Variant { arity(a, 1, 1, "CStr"); return Variant(vb::CStr(a[0])); }},
        {"CINT", [](const A& a) -> Variant { arity(a, 1, 1, "CInt"); return Variant(vb::CInt(a[0])); }},
        {"CLNG", [](const A& a) -> Variant { arity(a, 1, 1, "CLng"); return Variant(vb::CLng(a[0])); }},
        {"CDBL", [](const A& a) -> Variant { arity(a, 1, 1, "CDbl"); return Variant(vb::CDbl(a[0])); }},
        {"ISNULL", [](const A& a) -> Variant { arity(a, 1, 1, "IsNull"); return Variant(a[0].isNull()); }},
    };
    return table;
}

// One method for each precedence level. Each takes its operands from the next tighter level and
// loops over its own operators, which makes them left-associative: 10 - 4 - 3 is 3.
class Parser {
public:
    Parser(const std::string& text, const std::map<std::string, std::map<std::string, ExpressionEvaluator::Function>>& objects,
           const std::map<std::string, ExpressionEvaluator::Function>& globals)
        : lex_(text), objects_(objects), globals_(globals)
    {
    }

    Variant parseAll()
    {
        Variant v = comparison();
        // A complete expression must use up the text: in "1 2" the second number is still waiting
        // here.
        if (lex_.peek().kind != Tok::End)
            syntax("unexpected '" + lex_.peek().text + "'");
        return v;
    }

private:
    // Counts the active unary() calls. Parentheses, call arguments and repeated signs all recurse
    // through unary(), so this one guard bounds the stack use of the whole parser.
    struct Depth {
        explicit Depth(int& d) : d_(d)
        {
            // A number inside 63 pairs of parentheses reaches depth 64 and passes; one more pair
            // fails.
            if (++d_ > ExpressionEvaluator::kMaxDepth)
                syntax("the expression is nested too deeply");
        }
        ~Depth() { --d_; }
        int& d_;
    };

    bool takeOp(const char* op)
    {
        // Nothing is consumed on a mismatch, so callers can try one operator after another.
        if (lex_.peek().kind == Tok::Op && lex_.peek().text == op) {
            lex_.take();
            return true;
        }
        return false;
    }

    Variant comparison()
    {
        Variant left = concat();
        for (;;) {
            const Token& t = lex_.peek();
            if (t.kind != Tok::Op || (t.text != "=" && t.text != "<>" && t.text != "<" && t.text != ">" &&
                                      t.text != "<=" && t.text != ">="))
                return left;
            // Copied out because t refers to the lexer's current token, which changes with this
            // take().
            const std::string op = lex_.take().text;
            const Variant right = concat();
            // Null on either side makes the result Null, and it stays Null through the rest of a
            // chain.
            if (left.isNull() || right.isNull()) {
                left = Variant::null();
                continue;
            }
            int cmp;
            // Two texts compare character by character, with regard to case; any other pair
            // compares as numbers. So "10" < "9" is True, while 10 < "9" is False.
            if (isText(left) && isText(right)) {
                cmp = left.toText().compare(right.toText());
            } else {
                const double a = number(left), b = number(right);
                cmp = a < b ? -1 : a > b ? 1 : 0;
            }
            const bool r = op == "=" ? cmp == 0 : op == "<>" ? cmp != 0 : op == "<" ? cmp < 0 : op == ">" ? cmp > 0
                           : op == "<=" ? cmp <= 0 : cmp >= 0;
            // The result becomes the left operand of the next comparison: 1 < 2 < 3 compares True
            // with 3.
            left = Variant(r);
        }
    }

    Variant concat()
    {
        Variant left = sum();
        while (takeOp("&")) {
            const Variant right = sum();
            // Null results only when both sides are Null.
            left = (left.isNull() && right.isNull()) ? Variant::null() : Variant(textOf(left) + textOf(right));
        }
        return left;
    }

    Variant sum()
    {
        Variant left = product();
        for (;;) {
            bool plus;
            if (takeOp("+"))
                plus = true;
            else if (takeOp("-"))
                plus = false;
            else
                return left;
            const Variant right = product();
            // The order of these tests decides what + means: Null first, then joining when both
            // sides are text, else arithmetic. "2" + "3" is "23", "2" + 3 is 5, and "2" - "3" is
            // -1.
            if (isNullish(left) || isNullish(right))
                left = Variant::null();
            else if (plus && isText(left) && isText(right))
                left = Variant(left.toText() + right.toText());
            else
                left = numberResult(plus ? number(left) + number(right) : number(left) - number(right));
        }
    }

    Variant product()
    {
        Variant left = unary();
        for (;;) {
            std::string op;
            if (takeOp("*"))
                op = "*";
            else if (takeOp("/"))
                op = "/";
            else if (takeOp("\\"))
                op = "\\";
            else if (lex_.peek().kind == Tok::Name && vb::equalsNoCase(lex_.peek().text, "Mod")) {
                lex_.take();
                op = "Mod";
            } else {
                return left;
            }
            const Variant right = unary();
            if (isNullish(left) || isNullish(right)) {
                left = Variant::null();
                continue;
            }
            if (op == "*") {
                left = numberResult(number(left) * number(right));
                continue;
            }
            if (op == "/") {
                const double b = number(right);
                if (b == 0)
                    fail(vb::ErrDivisionByZero, "Division by zero");
                left = numberResult(number(left) / b);
                continue;
            }
            const int32_t a = vb::CLng(left), b = vb::CLng(right);
            if (b == 0)
                fail(vb::ErrDivisionByZero, "Division by zero");
            left = Variant(op == "\\" ? a / b : a % b);
        }
    }

    Variant unary()
    {
        Depth guard(depth_);
        if (takeOp("-")) {
            // Recursion lets signs repeat: --3 is 3. A sign binds tighter than the operators
            // around it, so 2 - -3 is 5.
            const Variant v = unary();
            return v.isNull() ? v : numberResult(-number(v));
        }
        // A plus returns its operand unchanged and converts nothing: +"5" is still text.
        if (takeOp("+"))
            return unary();
        return primary();
    }

    Variant primary()
    {
        const Token t = lex_.take();
        switch (t.kind) {
        // Literals follow the same rule as results, so 3.0 becomes the integer 3.
        case Tok::Number: return numberResult(t.number);
        case Tok::Text: return Variant(t.text);
        case Tok::LParen: {
            Variant v = comparison();
            if (lex_.take().kind != Tok::RParen)
                syntax("')' expected");
            return v;
        }
        case Tok::Name: return nameExpression(t.text);
        case Tok::End: syntax("the expression ends too early");
        default: syntax("unexpected '" + t.text + "'");
        }
    }

    Variant nameExpression(const std::string& name)
    {
        const std::string upper = vb::UCase(name);
        // These words are tested before any lookup, so a host function of the same name cannot be
        // reached by its bare name.
        if (upper == "NULL")
            return Variant::null();
        if (upper == "TRUE" || upper == "FALSE")
            return Variant(upper == "TRUE");
        const ExpressionEvaluator::Function* f = nullptr;
        std::string shown = name;
        if (lex_.peek().kind == Tok::Dot) {
            lex_.take();
            const Token member = lex_.take();
            if (member.kind != Tok::Name)
                syntax("a member name is expected after '" + name + ".'");
            shown = name + "." + member.text;
            // With an object name, only that object's members count; the built-ins are not
            // consulted, so Functions.Left fails unless the host added such a member.
            auto object = objects_.find(upper);
            if (object != objects_.end()) {
                auto m = object->second.find(vb::UCase(member.text));
                if (m != object->second.end())
                    f = &m->second;
            }
        } else {
            // Host functions are looked up first and therefore hide a built-in of the same name.
            auto g = globals_.find(upper);
            if (g != globals_.end()) {
                f = &g->second;
            } else {
                auto b = builtins().find(upper);
                if (b != builtins().end())
                    f = &b->second;
            }
        }
        // Checked before the arguments are read, so nothing inside the parentheses of an unknown
        // function is run.
        if (!f)
            fail(vb::ErrTypeMismatch, "Unknown name '" + shown + "': only functions can be called");
        std::vector<Variant> args;
        if (lex_.peek().kind != Tok::LParen)
            fail(vb::ErrTypeMismatch, "'" + shown + "' must be called with its arguments in parentheses");
        lex_.take();
        // An empty list is allowed, a trailing comma is not: in f(1,) the next comparison() meets
        // the closing parenthesis and fails.
        if (lex_.peek().kind != Tok::RParen) {
            for (;;) {
                args.push_back(comparison());
                if (lex_.peek().kind == Tok::Comma) {
                    lex_.take();
                    continue;
                }
                break;
            }
        }
        if (lex_.take().kind != Tok::RParen)
            syntax("')' expected after the arguments of '" + shown + "'");
        // f points into a map that does not change during the evaluation, so nested calls among
        // the arguments leave it valid.
        return (*f)(args);
    }

    Lexer lex_;
    const std::map<std::string, std::map<std::string, ExpressionEvaluator::Function>>& objects_;
    const std::map<std::string, ExpressionEvaluator::Function>& globals_;
    int depth_ = 0;
};

} // namespace

void ExpressionEvaluator::addObject(const std::string& objectName, const std::map<std::string, Function>& members)
{
    auto& object = objects_[vb::UCase(objectName)];
    for (const auto& [name, f] : members) {
        // Adding an object again merges its members into the existing one. In globals_ the object
        // added last wins when two share a member name; the qualified names stay distinct.
        object[vb::UCase(name)] = f;
        globals_[vb::UCase(name)] = f;
    }
}

Variant ExpressionEvaluator::eval(const std::string& expression) const
{
    if (expression.size() > kMaxLength)
        fail(1002, "Syntax error: the expression is longer than " + std::to_string(kMaxLength) + " characters");
    try {
        Parser p(expression, objects_, globals_);
        return p.parseAll();
    } catch (const ComError& e) {
        // Errors that already name a source pass unchanged, those of host functions included.
        // Exceptions of other types are not caught here.
        if (!e.source().empty())
            throw;
        throw ComError(e.number(), kSource, e.description());   // a conversion's own error
    }
}

} // namespace quarnel::outside
