// One pass over the tokens, emitting byte code as it parses: statements and
// expressions come out in source order, so the parser only has to check the
// grammar, place newline bytes and fill in the skip distances of block
// keywords once their blocks are written. User functions are found by a
// scan beforehand, so that the main code can call functions defined after it.

#include "EditCompiler.h"

#include "AsciiCase.h"
#include "BuiltinSignatures.h"
#include "EditLexer.h"

#include <algorithm>
#include <cstdio>

namespace quarnel::editc {
namespace {

// Compared with a token's text exactly as spelt. None of these may name a variable or a function;
// mod is here because it is an operator, which multiplicative() writes as '%'.
constexpr const char* kKeywords[] = {"if", "else", "while", "for", "do", "return", "char", "int", "function", "mod"};

// A named constant that compiles to a single byte with no operand. Like the keywords, these names
// are refused for variables and functions.
struct Constant {
    const char* name;
    char byte;
};
constexpr Constant kConstants[] = {{"dt_today", 'O'}, {"dt_unknown", 'P'}, {"fail", 'Q'},
                                   {"pass", 'R'},     {"dt_max", 'S'},     {"dt_exact", 'T'}};

// Byte 0 is '@' plus the number of functions; then each function's offset.
constexpr std::size_t kOffsetDigits = 5;
// The largest number kOffsetDigits can hold. A sixth digit would not fit the slot in the offset
// table, so functionDefinition() refuses a larger offset.
constexpr std::size_t kMaxOffset = 99999;

// With one letter after it, calls a function by index instead of by name: funccall_B calls the
// second function defined.
constexpr std::string_view kCallPrefix = "funccall_";
// With one letter after it, defines the function at that index, so funcdecl_A can only be the
// first definition.
constexpr std::string_view kDeclPrefix = "funcdecl_";

// Deeper nesting than this would exhaust the engine's block levels or its
// expression depth at run time; it is refused here instead.
constexpr int kMaxStatementNesting = 80;
// Counts calls of expression(), so a parenthesis, an index, an argument or the right side of an
// assignment each adds a level, while operators in a row such as a + b + c add none.
constexpr int kMaxExpressionNesting = 60;

bool isKeyword(std::string_view w)
{
    return std::any_of(std::begin(kKeywords), std::end(kKeywords), [&](const char* k) { return w == k; });
}

const Constant* findConstant(std::string_view w)
{
    for (const Constant& c : kConstants)
        if (w == c.name)
            return &c;
    return nullptr;
}

bool isComparison(const Token& t)
{
    return t.kind == TokenKind::Symbol
           && (t.text == "<" || t.text == ">" || t.text == "<=" || t.text == ">=" || t.text == "==" || t.text == "!=");
}

// Gives every comparison one byte. The two-character operators get letters, which also keeps '=='
// apart from the '=' of an assignment; '<' and '>' stand for themselves. Call it only with an
// operator isComparison() accepts.
char comparisonByte(const std::string& op)
{
    if (op == "==") return 'E';
    if (op == ">=") return 'G';
    if (op == "!=") return 'J';
    if (op == "<=") return 'K';
    return op[0];
}

// Writes the byte, the operand's length in two digits, then the operand: 'N' with total gives
// N05total. The operand must be at most 99 bytes long, because the buffer holds two digits and the
// terminating NUL; callers check their limits first.
std::string lengthPrefixed(char byte, std::string_view operand)
{
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02zu", operand.size());
    return std::string(1, byte) + digits + std::string(operand);
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// What a call needs to know of a function before its body has been compiled. The position in
// functions_ is the function's index, in the offset table as well as in the call bytes.
struct UserFunction {
    std::string name;  // as defined; compared without regard to case
    int parameters = 0;
};

// Recursive-descent parser and code writer in one. An object compiles one source once: run() adds
// to the output, the function list and the variable lists and never clears them. The dictionary is
// held by reference and must outlive the object.
class Compiler {
public:
    Compiler(std::string_view source, const FieldDictionary& dictionary)
        : tokens_(tokenize(source)), dictionary_(dictionary)
    {
    }

    // The order matters: the functions must be known before the first byte is written, since their
    // number fixes the size of the header, and variables can be checked only when all code has
    // been parsed.
    CompiledEdit run()
    {
        findFunctions();
        // Three functions give 'C', as '@' is 64 and 'C' is 67.
        out_ += static_cast<char>('@' + functions_.size());
        // Reserves the offset slots as zeros, to be overwritten in place later. With three
        // functions they take bytes 1 to 15 and the main code starts at byte 16; inserting them
        // afterwards would shift every offset already recorded.
        out_.append(functions_.size() * kOffsetDigits, '0');

        while (!atEnd() && !atFunctionDefinition())
            statement();
        std::size_t index = 0;
        // Takes the definitions in the order findFunctions() listed them, so the running index
        // here is the same one that calls use.
        while (atFunctionDefinition())
            functionDefinition(index++);
        if (!atEnd())
            fail(peek(), "statements must come before the first function definition");
        checkEveryVariableDeclared();
        return {out_, fields_};
    }

private:
    // Filled by the constructor and not changed after it. References from peek() and take(), and
    // the pointers in used_, rely on the elements staying where they are.
    std::vector<Token> tokens_;
    const FieldDictionary& dictionary_;
    std::size_t next_ = 0;
    std::string out_;
    int line_ = 1;  // the source line the byte code has reached
    // The local numbers of the fields the logic refers to, each once, in order of first use; run()
    // returns them beside the byte code.
    std::vector<long> fields_;
    std::vector<UserFunction> functions_;
    std::vector<std::string> declared_;    // variables and parameters
    // Kept as tokens rather than names, so that an undeclared variable can be reported at the
    // place it is used.
    std::vector<const Token*> used_;       // variables read or assigned
    // Once set it stays set, and checkEveryVariableDeclared() then skips the whole edit.
    bool opensTables_ = false;             // columns of opened tables become variables
    int statementNesting_ = 0;
    int expressionNesting_ = 0;

    // ---- tokens ---------------------------------------------------------

    const Token& peek(std::size_t ahead = 0) const
    {
        // A look-ahead past the end sees the last token again, so callers may look any distance
        // ahead. The list must not be empty, or size() - 1 would wrap around.
        return tokens_[std::min(next_ + ahead, tokens_.size() - 1)];
    }
    const Token& take()
    {
        // Stays on the last token instead of stepping beyond it. Loops that take tokens must
        // therefore test for the end themselves.
        const Token& t = tokens_[next_];
        if (next_ + 1 < tokens_.size())
            ++next_;
        return t;
    }
    bool atEnd() const { return peek().kind == TokenKind::End; }

    [[noreturn]] static void fail(const Token& at, const std::string& message)
    {
        throw CompileError(at.line, at.column, message);
    }

    static std::string describe(const Token& t)
    {
        switch (t.kind) {
        case TokenKind::End: return "the end of the logic";
        case TokenKind::String: return "a string constant";
        case TokenKind::Character: return "a character constant";
        case TokenKind::Field: return "a field reference";
        default: return "'" + t.text + "'";
        }
    }

    // Takes the symbol and hands back its token, so that the caller can pass it straight to emit()
    // and the byte lands on the right line. `what` completes the message, as in "'(' expected
    // after 'for'".
    const Token& expectSymbol(std::string_view symbol, const char* what)
    {
        if (!peek().isSymbol(symbol))
            fail(peek(), std::string("'") + std::string(symbol) + "' expected " + what + ", found " + describe(peek()));
        return take();
    }

    // ---- output ---------------------------------------------------------

    // Newline bytes up to the token's line, so that byte-code lines are
    // source lines.
    void moveTo(const Token& t)
    {
        while (line_ < t.line) {
            out_ += '\n';
            ++line_;
        }
    }
    void emit(const Token& t, std::string_view bytes)
    {
        moveTo(t);
        out_ += bytes;
    }
    // A block keyword with its four digits still to fill in; answers where
    // the digits are.
    std::size_t emitBlockKeyword(const Token& t, char byte)
    {
        // The newline bytes go out before the keyword, so the four digits always follow it
        // directly and begin four bytes from the end.
        emit(t, std::string(1, byte) + "0000");
        return out_.size() - 4;
    }
    // Overwrites the four placeholder digits with the distance, padded with zeros: 57 becomes
    // 0057. The length of the output does not change, so positions that enclosing statements have
    // noted stay right. The keyword is passed so that an error points at the statement that is too
    // long.
    void patchDistance(std::size_t digits, std::size_t distance, const Token& keyword)
    {
        if (distance > kMaxSkipDistance)
            fail(keyword, "the code this '" + keyword.text + "' skips is " + std::to_string(distance)
                              + " bytes long, more than a skip distance can hold (" + std::to_string(kMaxSkipDistance)
                              + ")");
        char text[5];
        std::snprintf(text, sizeof text, "%04zu", distance);
        out_.replace(digits, 4, text);
    }

    // ---- user functions ---------------------------------------------------

    bool atFunctionDefinition() const
    {
        const Token& t = peek();
        return t.isWord("function") || (t.kind == TokenKind::Identifier && startsWith(t.text, kDeclPrefix));
    }

    // Every definition at the outermost level, in order: its name and the
    // number of its parameters. funcdecl_X names must sit at their own index.
    void findFunctions()
    {
        // Brace depth tells outermost definitions from the rest. One inside a block is skipped
        // here and refused later by statement().
        int depth = 0;
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            const Token& t = tokens_[i];
            if (t.isSymbol("{"))
                ++depth;
            else if (t.isSymbol("}"))
                --depth;
            if (depth != 0)
                continue;
            // After the word function the name is the next token; a bare funcdecl_ word is itself
            // the name.
            std::size_t nameAt = i;
            if (t.isWord("function"))
                nameAt = i + 1;
            else if (!(t.kind == TokenKind::Identifier && startsWith(t.text, kDeclPrefix)))
                continue;
            if (nameAt >= tokens_.size() || tokens_[nameAt].kind != TokenKind::Identifier)
                fail(t, "a function name must follow 'function'");
            const Token& name = tokens_[nameAt];
            if (nameAt + 1 >= tokens_.size() || !tokens_[nameAt + 1].isSymbol("("))
                fail(name, "'(' expected after the name of function " + name.text);
            UserFunction f;
            f.name = name.text;
            // Counts the commas at the outer parenthesis level and adds one if there was any other
            // token: (char a, int b) has one comma and so two parameters, while () has none.
            int parens = 0;
            bool any = false;
            for (std::size_t j = nameAt + 1; j < tokens_.size(); ++j) {
                const Token& p = tokens_[j];
                if (p.isSymbol("("))
                    ++parens;
                else if (p.isSymbol(")") && --parens == 0)
                    break;
                else if (parens == 1 && p.isSymbol(","))
                    ++f.parameters;
                else if (p.kind == TokenKind::End)
                    break;
                else
                    any = true;
            }
            if (any)
                ++f.parameters;
            // The letter has to agree with the position in the source, because calls by funccall_
            // use the letter as an index. A first definition named funcdecl_B is refused: 'B' -
            // 'A' is 1, but no function has been listed before it.
            if (startsWith(f.name, kDeclPrefix) && f.name.size() != kDeclPrefix.size() + 1)
                fail(name, "funcdecl_ is followed by one letter, the function's index");
            if (startsWith(f.name, kDeclPrefix) && f.name.back() - 'A' != static_cast<int>(functions_.size()))
                fail(name, f.name + " must be the function defined at that index (definition "
                               + std::to_string(functions_.size() + 1) + " is funcdecl_"
                               + static_cast<char>('A' + functions_.size()) + ")");
            if (findBuiltin(f.name) != nullptr || isKeyword(f.name) || findConstant(f.name) != nullptr
                || startsWith(f.name, kCallPrefix))
                fail(name, "'" + f.name + "' is a name of the language and cannot name a function");
            // findFunction() ignores case, so Total and total count as the same function.
            if (findFunction(f.name) >= 0)
                fail(name, "function " + f.name + " is defined twice");
            if (functions_.size() == kMaxUserFunctions)
                fail(name, "more than " + std::to_string(kMaxUserFunctions) + " functions in one edit");
            functions_.push_back(std::move(f));
            // Continues after the name. Otherwise "function funcdecl_A" would be met a second time
            // at its name and reported as defined twice.
            i = nameAt;
        }
    }

    // Answers the index of a function, or -1. A funccall_ name with one letter is resolved by that
    // letter and fails when no function has the index; other names are compared without regard to
    // case.
    int findFunction(std::string_view name) const
    {
        if (startsWith(name, kCallPrefix) && name.size() == kCallPrefix.size() + 1) {
            const int index = name.back() - 'A';
            return index >= 0 && index < static_cast<int>(functions_.size()) ? index : -1;
        }
        for (std::size_t i = 0; i < functions_.size(); ++i)
            if (quarnel::ascii::equalsNoCase(functions_[i].name, name))
                return static_cast<int>(i);
        return -1;
    }

    // Writes one definition and fills in its slot in the header. The index must be the one
    // findFunctions() gave the same definition, as the calls already written use it.
    void functionDefinition(std::size_t index)
    {
        const Token& first = take();
        const Token& name = first.isWord("function") ? take() : first;
        emit(first, std::string(1, 'n') + static_cast<char>('A' + index));
        // Points just behind the two marker bytes. With two functions the header takes 11 bytes;
        // if the main code takes 40 more, newline bytes included, the first marker stands at 51
        // and 52 and the slot gets 00053.
        const std::size_t offset = out_.size();
        if (offset > kMaxOffset)
            fail(name, "the logic is too long for the offset of function " + name.text);
        char digits[6];
        std::snprintf(digits, sizeof digits, "%05zu", offset);
        // The slot of function 2 begins at byte 1 + 2 * 5 = 11. Five digits replace five zeros, so
        // nothing moves.
        out_.replace(1 + index * kOffsetDigits, kOffsetDigits, digits);

        emit(expectSymbol("(", "after the function name"), "(");
        if (!peek().isSymbol(")")) {
            for (;;) {
                const Token& type = take();
                if (!type.isWord("char") && !type.isWord("int"))
                    fail(type, "parameter type 'char' or 'int' expected, found " + describe(type));
                // A parameter is written like a declaration, char a becoming HN01a, and is
                // recorded as declared, so the body may use it.
                emit(type, type.text == "char" ? "H" : "I");
                emitVariableName(take(), true);
                if (!peek().isSymbol(","))
                    break;
                emit(take(), ",");
            }
        }
        emit(expectSymbol(")", "after the parameters"), ")");
        if (!peek().isSymbol("{"))
            fail(peek(), "the body of function " + name.text + " must be a block in braces");
        statement();
    }

    // ---- statements -------------------------------------------------------

    struct Nesting {
        // Holds one nesting level for as long as it is in scope, so that every way out of the
        // function gives the level back. If the limit is passed, the constructor throws and the
        // destructor does not run; the count is then one too high, which does not matter because
        // the error ends the compilation.
        int& depth;
        Nesting(int& d, int limit, const Token& at, const char* what) : depth(d)
        {
            if (++depth > limit)
                fail(at, std::string(what) + " nested too deeply");
        }
        ~Nesting() { --depth; }
    };

    // Chooses the kind of statement by its first token and compiles it whole, its closing
    // semicolon or brace included. Keywords are tested before plain names, so the expression
    // branch sees only names that may be variables or calls. `t` stays valid after take(), as it
    // refers into tokens_.
    void statement()
    {
        const Token& t = peek();
        Nesting nesting(statementNesting_, kMaxStatementNesting, t, "statements");
        if (t.isSymbol(";")) {
            emit(take(), ";");
        } else if (t.isSymbol("{")) {
            emit(take(), "{");
            while (!peek().isSymbol("}")) {
                // peek() repeats the last token for ever, so without this test an unclosed block
                // would not end here. The error names the opening brace, not the end of the
                // source.
                if (atEnd())
                    fail(t, "this '{' is never closed");
                if (atFunctionDefinition())
                    fail(peek(), "a function cannot be defined inside a block");
                statement();
            }
            emit(take(), "}");
        } else if (t.isWord("if")) {
            ifStatement();
        } else if (t.isWord("while")) {
            whileStatement();
        } else if (t.isWord("do")) {
            doStatement();
        } else if (t.isWord("for")) {
            forStatement();
        } else if (t.isWord("return")) {
            emit(take(), "D");
            // The value is optional: a bare return becomes "D;".
            if (!peek().isSymbol(";"))
                expression();
            emit(expectSymbol(";", "after the returned value"), ";");
        } else if (t.isWord("char") || t.isWord("int")) {
            declaration();
        } else if (t.isWord("else")) {
            fail(t, "'else' without an 'if'");
        } else if (t.isSymbol("}")) {
            fail(t, "'}' without its '{'");
        } else if (t.kind == TokenKind::Identifier && !isKeyword(t.text) && findConstant(t.text) == nullptr) {
            expression();
            emit(expectSymbol(";", "after the statement"), ";");
        } else {
            fail(t, "a statement cannot start with " + describe(t)
                        + " (it starts with a variable, a call, a declaration or a keyword)");
        }
    }

    // The body of if, else and the loops. A while or do loop standing alone
    // there is put in braces: the engine leaves such a loop after its first
    // pass and meets it again as a statement of the enclosing block, which
    // would cut an inner loop short.
    void body()
    {
        const Token& t = peek();
        if (!t.isWord("while") && !t.isWord("do")) {
            statement();
            return;
        }
        // Passing the token writes its newline bytes before the brace, so the loop keeps its
        // source line. Both braces fall between the positions the callers measure and are thus
        // counted in their skip distances.
        emit(t, "{");
        statement();
        out_ += '}';
    }

    // Compiles a condition in its parentheses for if, while and do. A missing condition is refused
    // here with the keyword's name, before expression() could only report a missing value.
    void condition(const char* keyword)
    {
        emit(expectSymbol("(", (std::string("after '") + keyword + "'").c_str()), "(");
        if (peek().isSymbol(")"))
            fail(peek(), std::string("the condition of '") + keyword + "' is empty");
        expression();
        emit(expectSymbol(")", "after the condition"), ")");
    }

    // F dddd ( condition ) statement [A dddd statement]: the if's distance
    // runs from after ')' over its statement, the else's from after its
    // digits over the else part.
    void ifStatement()
    {
        // On one line, "if (x) y = 1;" becomes F0010(N01x)N01y=U011; where the ten bytes after ')'
        // are N01y, =, U011 and the semicolon.
        const Token& keyword = take();
        const std::size_t ifDigits = emitBlockKeyword(keyword, 'F');
        condition("if");
        // Newline bytes between ')' and the statement come after this point and are counted,
        // unlike in whileStatement().
        const std::size_t thenStart = out_.size();
        body();
        patchDistance(ifDigits, out_.size() - thenStart, keyword);
        // An else goes to the nearest if, because the innermost call of ifStatement() sees it
        // first. The if's distance is already filled in, so it covers neither the else nor the
        // newline bytes before it.
        if (peek().isWord("else")) {
            const Token& elseKeyword = take();
            const std::size_t elseDigits = emitBlockKeyword(elseKeyword, 'A');
            const std::size_t elseStart = out_.size();
            body();
            patchDistance(elseDigits, out_.size() - elseStart, elseKeyword);
        }
    }

    // B dddd ( condition ) statement: the distance runs from the first token
    // of the statement, after the newline bytes that precede it.
    void whileStatement()
    {
        const Token& keyword = take();
        const std::size_t digits = emitBlockKeyword(keyword, 'B');
        condition("while");
        std::size_t bodyStart = out_.size();
        body();
        // Steps over the newline bytes that put the body on its line. If "x = 0;" stands on the
        // line below the condition, eleven bytes follow ')' but the distance is 0010.
        while (bodyStart < out_.size() && out_[bodyStart] == '\n')
            ++bodyStart;
        patchDistance(digits, out_.size() - bodyStart, keyword);
    }

    // L dddd statement B dddd ( condition ): neither distance is read.
    void doStatement()
    {
        // The positions of the digits are dropped on purpose; both groups stay 0000.
        emitBlockKeyword(take(), 'L');
        body();
        if (!peek().isWord("while"))
            fail(peek(), "'while' expected after the body of 'do', found " + describe(peek()));
        emitBlockKeyword(take(), 'B');
        condition("while");
        // The semicolon belongs to the loop. Left in place, it would count as a statement of its
        // own and part an else from the if whose body is this loop.
        if (peek().isSymbol(";"))
            emit(take(), ";");
    }

    // C dddd ( init ; condition ; step ) statement: the distance runs from
    // after ')' over the statement.
    void forStatement()
    {
        // The first and last parts may be empty and then leave just their separators in the byte
        // code. The distance covers the body alone, so it is measured from after the closing
        // parenthesis.
        const Token& keyword = take();
        const std::size_t digits = emitBlockKeyword(keyword, 'C');
        emit(expectSymbol("(", "after 'for'"), "(");
        if (!peek().isSymbol(";"))
            expression();
        emit(expectSymbol(";", "after the first part of 'for'"), ";");
        if (peek().isSymbol(";"))
            fail(peek(), "a for loop needs a condition: an empty one counts as false here and the loop would never run");
        expression();
        emit(expectSymbol(";", "after the condition of 'for'"), ";");
        if (!peek().isSymbol(")"))
            expression();
        emit(expectSymbol(")", "after the last part of 'for'"), ")");
        const std::size_t bodyStart = out_.size();
        body();
        patchDistance(digits, out_.size() - bodyStart, keyword);
    }

    // Compiles one type followed by one or more names, each with an optional '*' before it and an
    // optional array size behind it: "char s[20], n;" becomes HN01s[U0220],N01n;
    void declaration()
    {
        const Token& type = take();
        emit(type, type.text == "char" ? "H" : "I");
        for (;;) {
            if (peek().isSymbol("*"))
                emit(take(), "*");
            emitVariableName(take(), true);
            if (peek().isSymbol("["))
                bracketed("an array needs its size", "after the size of the array");
            if (peek().isSymbol("="))
                fail(peek(), "a declaration takes no initial value: assign it in a statement of its own");
            if (!peek().isSymbol(","))
                break;
            emit(take(), ",");
        }
        emit(expectSymbol(";", "after the declaration"), ";");
    }

    // ---- expressions ------------------------------------------------------

    void expression()
    {
        // Every nested value passes through here, which makes this the one place where expression
        // depth needs counting.
        Nesting nesting(expressionNesting_, kMaxExpressionNesting, peek(), "expressions");
        assignment();
    }

    // The next token is a variable (a name that is no word of the language
    // and not called).
    bool atVariable() const
    {
        // A built-in's name without parentheses also passes this test; it is refused afterwards,
        // by primary() or by emitVariableName().
        const Token& t = peek();
        return t.kind == TokenKind::Identifier && !isKeyword(t.text) && findConstant(t.text) == nullptr
               && !peek(1).isSymbol("(");
    }

    // variable [ '[' index ']' ] '=' assignment, or a logical expression.
    void assignment()
    {
        // Looks ahead for '=' before anything is emitted, since bytes already written are not
        // taken back. For a[i+1] = 3 the bracket is token 1 and its partner token 5, so `after`
        // ends at 6, where the '=' stands.
        if (atVariable()) {
            std::size_t after = 1;
            if (peek(1).isSymbol("[")) {
                int depth = 0;
                for (;; ++after) {
                    const Token& t = peek(after);
                    // An unclosed bracket ends the search without a message; the normal parse that
                    // follows reports it at its place.
                    if (t.kind == TokenKind::End)
                        break;
                    if (t.isSymbol("["))
                        ++depth;
                    else if (t.isSymbol("]") && --depth == 0) {
                        ++after;
                        break;
                    }
                }
            }
            if (peek(after).isSymbol("=")) {
                variable();
                emit(take(), "=");
                if (peek().isSymbol(";") || peek().isSymbol(")") || atEnd())
                    fail(peek(), "a value must follow '='");
                expression();  // counted, so that a = b = c = ... cannot run too deep
                return;
            }
        }
        logical();
    }

    // && and || at one level, left to right; the engine gives them equal
    // binding, so mixing them without parentheses is refused.
    void logical()
    {
        // `joiner` remembers the first operator of this level. "a && b || c" is refused, while "(a
        // && b) || c" passes, because the parenthesis is compiled by its own expression() call
        // with its own joiner.
        comparison();
        std::string joiner;
        while (peek().isSymbol("&&") || peek().isSymbol("||")) {
            const Token& op = take();
            if (!joiner.empty() && joiner != op.text)
                fail(op, "&& and || bind equally in edit logic: put parentheses around the part meant to go first");
            joiner = op.text;
            emit(op, op.text == "&&" ? "&" : "|");
            comparison();
        }
    }

    // Allows one comparison at a level. The operator is written between its operands, as in the
    // source, so a < b becomes N01a<N01b.
    void comparison()
    {
        additive();
        if (!isComparison(peek()))
            return;
        const Token& op = take();
        emit(op, std::string(1, comparisonByte(op.text)));
        additive();
        if (isComparison(peek()))
            fail(peek(), "comparisons cannot be chained: join them with && (or put parentheses around one)");
    }

    // The loop reads operators of equal rank one after another and leaves them in source order. No
    // parentheses are added, so the grouping of the source must be kept as written.
    void additive()
    {
        multiplicative();
        while (peek().isSymbol("+") || peek().isSymbol("-")) {
            const Token& op = take();
            emit(op, op.text);
            multiplicative();
        }
    }

    void multiplicative()
    {
        unary();
        while (peek().isSymbol("*") || peek().isSymbol("/") || peek().isSymbol("%") || peek().isWord("mod")) {
            const Token& op = take();
            // The symbol '%' and the word mod give the same byte.
            emit(op, op.text == "*" || op.text == "/" ? op.text : std::string("%"));
            unary();
        }
    }

    static bool isUnary(const Token& t) { return t.isSymbol("-") || t.isSymbol("+") || t.isSymbol("!"); }

    // Takes at most one sign or '!' before an operand. "- -x" is refused, but "-(-x)" passes,
    // since the inner sign is read by a new expression().
    void unary()
    {
        if (isUnary(peek())) {
            const Token& op = take();
            emit(op, op.text);
            if (isUnary(peek()))
                fail(peek(), "two unary operators in a row: put the second one and its operand in parentheses");
        }
        primary();
    }

    // Compiles a single operand. Whole text and field arguments are taken by builtinArgument()
    // before they get here, so one that arrives stands in the middle of an expression and is an
    // error. The cases that only call fail() need no return, because fail() always throws.
    void primary()
    {
        const Token& t = peek();
        switch (t.kind) {
        case TokenKind::Symbol:
            if (t.isSymbol("(")) {
                emit(take(), "(");
                expression();
                emit(expectSymbol(")", "to close the parenthesis"), ")");
                return;
            }
            fail(t, "a value is expected before " + describe(t));
        case TokenKind::Number:
            number(take());
            return;
        case TokenKind::Character:
            character(take());
            return;
        case TokenKind::String:
        case TokenKind::Field:
            fail(t, describe(t) + " can only be a whole argument of a built-in function");
        case TokenKind::End:
            fail(t, "a value is expected at the end of the logic");
        case TokenKind::Identifier:
            break;
        }
        if (const Constant* c = findConstant(t.text)) {
            emit(take(), std::string(1, c->byte));
            return;
        }
        if (isKeyword(t.text))
            fail(t, "'" + t.text + "' cannot stand in an expression");
        // Tested before the built-in names, so that a built-in followed by '(' is compiled as a
        // call and only a bare one is refused.
        if (peek(1).isSymbol("(")) {
            call();
            return;
        }
        if (findBuiltin(t.text) != nullptr)
            fail(t, "the built-in function " + t.text + " is called with an argument list");
        variable();
    }

    void number(const Token& t)
    {
        // Leading zeros are dropped so that the length test is meaningful: 007 becomes U017 and
        // 000 becomes U010.
        std::size_t first = t.text.find_first_not_of('0');
        const std::string digits = first == std::string::npos ? "0" : t.text.substr(first);
        // Two strings of ten digits compare in the same order as their numbers, so 2147483648 is
        // refused without any conversion that could overflow. A minus sign is a separate operator,
        // so the limit is the same for negative numbers.
        if (digits.size() > 10 || (digits.size() == 10 && digits > "2147483647"))
            fail(t, "the number " + t.text + " does not fit 32 bits (at most 2147483647)");
        emit(t, lengthPrefixed('U', digits));
    }

    // A character constant is the byte after a quote. A newline or NUL byte
    // there would end a line or the logic, so those two go as numbers.
    void character(const Token& t)
    {
        // The letter a becomes two bytes, a quote and a. A line feed becomes U0210 and a NUL
        // becomes U010, so neither byte appears in the output.
        const char c = t.text[0];
        if (c == '\n' || c == '\0')
            emit(t, lengthPrefixed('U', std::to_string(static_cast<int>(c))));
        else
            emit(t, std::string("'") + c);
    }

    void variable()
    {
        emitVariableName(take(), false);
        if (peek().isSymbol("["))
            bracketed("an index is expected", "after the index");
    }

    // [ expression ]: an array's size or an element's index.
    void bracketed(const char* whenEmpty, const char* closing)
    {
        emit(take(), "[");
        if (peek().isSymbol("]"))
            fail(peek(), whenEmpty);
        expression();
        emit(expectSymbol("]", closing), "]");
    }

    // Every variable name passes through here, whether declared, read or assigned. Names of
    // functions are compared without regard to case, those of keywords, constants and built-ins
    // exactly. The token must come from tokens_, because its address may be kept in used_.
    void emitVariableName(const Token& t, bool declaring)
    {
        if (t.kind != TokenKind::Identifier)
            fail(t, "a variable name is expected, found " + describe(t));
        if (isKeyword(t.text) || findConstant(t.text) != nullptr)
            fail(t, "'" + t.text + "' is a word of the language, not a variable");
        if (findBuiltin(t.text) != nullptr)
            fail(t, "'" + t.text + "' is a built-in function, not a variable");
        if (findFunction(t.text) >= 0 || startsWith(t.text, kCallPrefix) || startsWith(t.text, kDeclPrefix))
            fail(t, "'" + t.text + "' names a function, not a variable");
        if (t.text.size() > kMaxNameLength)
            fail(t, "the variable name " + t.text + " is longer than " + std::to_string(kMaxNameLength)
                        + " characters");
        emit(t, lengthPrefixed('N', t.text));
        if (declaring)
            declared_.push_back(t.text);
        else
            used_.push_back(&t);
    }

    // A variable the edit never declares is an error the engine would meet
    // only when the statement runs; here it is found at once. Variables are
    // visible to all code that runs after their declaration, so a
    // declaration anywhere in the edit counts. An edit that opens a table
    // may use its columns as variables, which no declaration names.
    void checkEveryVariableDeclared() const
    {
        if (opensTables_)
            return;
        // The uses are stored in source order, so the first undeclared one in the source is
        // reported.
        for (const Token* use : used_) {
            const bool found = std::any_of(declared_.begin(), declared_.end(),
                                           [&](const std::string& d) { return quarnel::ascii::equalsNoCase(d, use->text); });
            if (!found)
                fail(*use, "the variable " + use->text + " is never declared");
        }
    }

    // Built-ins are looked up first; findFunctions() lets no user function take one of their
    // names. The marker is 'M' for a built-in and 'm' for a user function, so a call of the second
    // function starts with mB.
    void call()
    {
        const Token& name = take();
        if (const BuiltinSignature* b = findBuiltin(name.text)) {
            builtinCall(name, *b);
            return;
        }
        const int index = findFunction(name.text);
        if (index < 0)
            fail(name, "no function named " + name.text);
        emit(name, std::string(1, 'm') + static_cast<char>('A' + index));
        emit(take(), "(");
        int count = 0;
        if (!peek().isSymbol(")")) {
            for (;;) {
                if (count == kMaxArguments)
                    fail(peek(), "a call passes at most " + std::to_string(kMaxArguments) + " arguments");
                // Caught before expression() so that the message can say what to pass instead.
                if (peek().kind == TokenKind::String || peek().kind == TokenKind::Field)
                    fail(peek(), describe(peek()) + " cannot be passed to a user function; pass a char array");
                expression();
                ++count;
                if (!peek().isSymbol(","))
                    break;
                emit(take(), ",");
            }
        }
        emit(expectSymbol(")", "after the arguments"), ")");
        const UserFunction& f = functions_[static_cast<std::size_t>(index)];
        // The number of parameters comes from findFunctions(), so the check also works for a
        // function whose definition is further down.
        if (count != f.parameters)
            fail(name, "function " + f.name + " takes " + std::to_string(f.parameters) + " argument"
                           + (f.parameters == 1 ? "" : "s") + ", not " + std::to_string(count));
    }

    // Words the allowed number for messages: lookup, with two required and two optional kinds,
    // gives "2 to 4", upper gives "1" and set_error gives "at least 1".
    static std::string argumentCountText(const BuiltinSignature& b)
    {
        const std::size_t least = std::char_traits<char>::length(b.required);
        const std::size_t most = least + std::char_traits<char>::length(b.optional);
        if (b.repeatsLast)
            return "at least " + std::to_string(least);
        if (least == most)
            return std::to_string(least);
        return std::to_string(least) + " to " + std::to_string(most);
    }

    void builtinCall(const Token& name, const BuiltinSignature& b)
    {
        if (b.refusal != nullptr)
            fail(name, name.text + " " + b.refusal);
        // Index 0 gives 'A'. The highest indexes leave the ASCII range: 67 gives byte 132, so code
        // that reads it back must treat it as unsigned.
        emit(name, std::string(1, 'M') + static_cast<char>('A' + b.index));
        const std::string_view called = b.name;
        // These calls make table columns usable as variables, so the check for undeclared
        // variables has to be given up for this edit.
        if (called == "use" || called == "lookup" || called == "rlookup" || called == "ilookup")
            opensTables_ = true;
        emit(take(), "(");
        const std::string_view required = b.required;
        // Required and optional kinds form one list, indexed by the argument's position. For
        // inlist it is TTTNN: the third argument is a text, the fourth and fifth are numbers, and
        // a sixth is refused. With repeatsLast, further arguments take the last required kind.
        const std::string kinds = std::string(b.required) + b.optional;
        std::size_t count = 0;
        if (!peek().isSymbol(")")) {
            for (;;) {
                char kind = 0;
                if (count < kinds.size())
                    kind = kinds[count];
                else if (b.repeatsLast)
                    kind = required.back();
                else
                    fail(peek(), name.text + " takes " + argumentCountText(b) + " arguments");
                builtinArgument(name, static_cast<int>(count) + 1, kind);
                ++count;
                if (!peek().isSymbol(","))
                    break;
                emit(take(), ",");
            }
        }
        if (count < required.size())
            fail(peek(), name.text + " takes " + argumentCountText(b) + " argument"
                             + (required.size() == 1 && !b.repeatsLast ? "" : "s") + ", not " + std::to_string(count));
        emit(expectSymbol(")", ("after the arguments of " + name.text).c_str()), ")");
    }

    // Checks one argument against its kind letter and compiles it either as a text operand or as
    // an expression. The kinds T and D compile alike; the difference lies in how the value is read
    // at run time.
    void builtinArgument(const Token& function, int position, char kind)
    {
        const Token& t = peek();
        const bool text = t.kind == TokenKind::String || t.kind == TokenKind::Field;
        const std::string where = "argument " + std::to_string(position) + " of " + function.text;
        // Only a comma or ')' may follow a text or field, so "ab" + 1 is refused here instead of
        // leaving an unexpected '+' behind the operand.
        if (text && !peek(1).isSymbol(",") && !peek(1).isSymbol(")"))
            fail(peek(1), describe(t) + " must be a whole argument (" + where + ")");
        switch (kind) {
        case 'T':
        case 'D':
            if (text)
                textOperand(take());
            else
                expression();
            return;
        case 'N':
            if (text)
                fail(t, where + " is a number; " + describe(t) + " cannot stand there");
            expression();
            return;
        case 'F':
            if (t.kind != TokenKind::Field)
                fail(t, where + " must be a field reference, such as #S\"name\"");
            textOperand(take());
            return;
        case 'S':
            if (t.kind != TokenKind::String)
                fail(t, where + " must be a string constant naming the table");
            if (t.text.size() > kMaxLookupTableName)
                fail(t, "the table name of " + function.text + " has at most "
                            + std::to_string(kMaxLookupTableName) + " characters");
            textOperand(take());
            return;
        case 'W':
            // Must come before the test of `text`, which is true for string constants as well and
            // would accept one as a destination.
            if (t.kind == TokenKind::String)
                fail(t, where + " is the destination; a string constant cannot be written to");
            if (text)
                textOperand(take());
            else
                expression();
            return;
        default:
            fail(t, "unknown argument kind");
        }
    }

    void textOperand(const Token& t)
    {
        if (t.kind == TokenKind::Field) {
            field(t);
            return;
        }
        if (t.text.size() > static_cast<std::size_t>(kMaxOperandLength))
            fail(t, "a string constant holds at most " + std::to_string(kMaxOperandLength) + " characters");
        // Unlike a character constant, a string has no number form to fall back on, so these two
        // bytes are refused outright.
        if (t.text.find('\0') != std::string::npos || t.text.find('\n') != std::string::npos)
            fail(t, "a string constant cannot hold a NUL or a line feed");
        // The string ab becomes "02ab, with one quote in front; the length marks the end, so no
        // closing quote is written.
        emit(t, lengthPrefixed('"', t.text));
    }

    // Fields reach the byte code by local number only; a name is looked up in the dictionary and
    // then dropped. Both dictionary functions may be unset: without localOf a name is refused,
    // without knowsLocal a number is accepted unchecked.
    void field(const Token& t)
    {
        long local = 0;
        if (t.fieldByName) {
            if (!dictionary_.localOf)
                fail(t, "fields can be named only with a data dictionary; write #local-number instead");
            const std::optional<long> found = dictionary_.localOf(t.text);
            if (!found)
                fail(t, "the data dictionary has no field named \"" + t.text + "\"");
            local = *found;
        } else {
            const std::string digits = t.text[0] == '-' ? t.text.substr(1) : t.text;
            // The sign is not counted. Nine digits fit a long even where it has 32 bits, so stol
            // cannot overflow.
            if (digits.size() > 9)
                fail(t, "the local number " + t.text + " is too large");
            local = std::stol(t.text);
            if (dictionary_.knowsLocal && !dictionary_.knowsLocal(local))
                fail(t, "the data dictionary has no field with local number " + t.text);
        }
        emit(t, "#" + std::to_string(local));
        // A field used several times is listed once, at its first use.
        if (std::find(fields_.begin(), fields_.end(), local) == fields_.end())
            fields_.push_back(local);
    }
};

} // namespace

// Makes a new Compiler for each call, so nothing carries over from one edit to the next. The first
// error in the source ends the work with a CompileError, and no partial byte code is returned.
CompiledEdit compileEditLogic(std::string_view source, const FieldDictionary& dictionary)
{
    return Compiler(source, dictionary).run();
}

} // namespace quarnel::editc
