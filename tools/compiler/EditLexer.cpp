/*
 * Turns edit-language source into a flat list of tokens in one forward pass. tokenize builds a
 * Lexer over the caller's view, and run alternates between skipping blanks and comments and
 * reading one token, whose reader is chosen by its first character. The readers share the cursor
 * pos_, while line_ and lineStart_ give the position stamped on a token before it is read, so an
 * error points at where the token begins. A failure leaves through fail as a CompileError, and no
 * partial list is returned.
 */
#include "EditLexer.h"

#include <cstring>

namespace quarnel::editc {
namespace {

// Plain ASCII ranges keep the result independent of the locale, and a byte above 127 is neither a
// digit nor a letter, whatever the sign of char.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

class Lexer {
public:
    explicit Lexer(std::string_view source) : src_(source) {}

    std::vector<Token> run()
    {
        std::vector<Token> tokens;
        for (;;) {
            skipBlanksAndComments();
            Token t;
            t.line = line_;
            t.column = column();
            // The token still has its default kind End here, so pushing it as it is closes the
            // list. Empty source yields just this one.
            if (pos_ >= src_.size()) {
                tokens.push_back(t);
                return tokens;
            }
            const char c = src_[pos_];
            if (isLetter(c)) {
                t.kind = TokenKind::Identifier;
                while (pos_ < src_.size() && (isLetter(src_[pos_]) || isDigit(src_[pos_])))
                    t.text += src_[pos_++];
            } else if (isDigit(c)) {
                t.kind = TokenKind::Number;
                while (pos_ < src_.size() && isDigit(src_[pos_]))
                    t.text += src_[pos_++];
                // Without this check 12ab would come out as the number 12 followed by the name ab.
                if (pos_ < src_.size() && isLetter(src_[pos_]))
                    fail(t, "a number runs into a name");
            } else if (c == '"') {
                t.kind = TokenKind::String;
                t.text = quoted(t, '"');
            } else if (c == '\'') {
                t.kind = TokenKind::Character;
                t.text = character(t);
            } else if (c == '#') {
                field(t);
            } else {
                symbol(t);
            }
            tokens.push_back(std::move(t));
        }
    }

private:
    std::string_view src_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::size_t lineStart_ = 0;

    // Counts bytes from 1, a tab as one: with lineStart_ 10 and pos_ 14 the column is 5.
    int column() const { return static_cast<int>(pos_ - lineStart_) + 1; }

    [[noreturn]] void fail(const Token& at, const std::string& message) const
    {
        throw CompileError(at.line, at.column, message);
    }

    // Call this only once pos_ has moved past the line feed, because the new line is taken to
    // start at pos_.
    void newline()
    {
        ++line_;
        lineStart_ = pos_;
    }

    void skipBlanksAndComments()
    {
        while (pos_ < src_.size()) {
            const char c = src_[pos_];
            if (c == '\n') {
                ++pos_;
                newline();
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (src_.substr(pos_, 2) == "//") {
                // Stops on the line feed without taking it, so that the branch above counts the
                // line.
                while (pos_ < src_.size() && src_[pos_] != '\n')
                    ++pos_;
            } else if (src_.substr(pos_, 2) == "/*") {
                Token start;
                start.line = line_;
                start.column = column();
                pos_ += 2;
                for (;;) {
                    if (pos_ >= src_.size())
                        fail(start, "comment not closed");
                    if (src_.substr(pos_, 2) == "*/") {
                        pos_ += 2;
                        break;
                    }
                    if (src_[pos_++] == '\n')
                        newline();
                }
            } else {
                return;
            }
        }
    }

    // The text between the quote at pos_ and its partner. Escapes: \" \' \\ \t \n \0.
    std::string quoted(const Token& t, char quote)
    {
        std::string text;
        ++pos_;
        for (;;) {
            // Tested before every read, so a line feed cannot become part of the text. One right
            // after a backslash is refused too, as an unknown escape.
            if (pos_ >= src_.size() || src_[pos_] == '\n')
                fail(t, quote == '"' ? "string not closed on its line" : "character constant not closed");
            const char c = src_[pos_++];
            if (c == quote)
                return text;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (pos_ >= src_.size())
                fail(t, "escape at the end of the source");
            const char e = src_[pos_++];
            switch (e) {
            case '"': case '\'': case '\\': text += e; break;
            case 't': text += '\t'; break;
            case 'n': text += '\n'; break;
            case '0': text += '\0'; break;
            default: fail(t, std::string("unknown escape \\") + e);
            }
        }
    }

    // 'c' or an escape ('\n', '\''); also as rendered, where a quote reads
    // ''' and a backslash '\' .
    std::string character(const Token& t)
    {
        // Reads k characters past the opening quote and gives '\0' beyond the end, so the tests
        // below need no bounds checks of their own.
        auto at = [&](std::size_t k) { return pos_ + k < src_.size() ? src_[pos_ + k] : '\0'; };
        std::string text;
        // Offset of the closing quote from the opening one: 2 for a single character, 3 for an
        // escape. In 'ab' offset 2 holds b, and the constant is refused.
        std::size_t close = 2;
        // The fourth character decides: '\'' is an escaped quote, while '\' followed by anything
        // else is a lone backslash. This test has to come before the general escape branch.
        if (at(1) == '\\' && at(2) == '\'' && at(3) != '\'') {
            text = "\\";
        } else if (at(1) == '\\') {
            switch (at(2)) {
            case '\'': case '"': case '\\': text = std::string(1, at(2)); break;
            case 't': text = "\t"; break;
            case 'n': text = "\n"; break;
            case '0': text = std::string(1, '\0'); break;
            default: fail(t, std::string("unknown escape \\") + at(2));
            }
            close = 3;
        } else if (pos_ + 1 >= src_.size() || at(1) == '\n') {
            fail(t, "character constant not closed");
        } else {
            text = std::string(1, at(1));
        }
        if (at(close) != '\'')
            fail(t, "a character constant holds exactly one character");
        pos_ += close + 1;
        return text;
    }

    // #S"name" or #[-]digits
    void field(Token& t)
    {
        t.kind = TokenKind::Field;
        ++pos_;
        if (src_.substr(pos_, 2) == "S\"") {
            // Steps over the S only, since quoted expects pos_ on the opening quote.
            ++pos_;
            t.text = quoted(t, '"');
            t.fieldByName = true;
            return;
        }
        if (pos_ < src_.size() && src_[pos_] == '-')
            t.text += src_[pos_++];
        while (pos_ < src_.size() && isDigit(src_[pos_]))
            t.text += src_[pos_++];
        if (t.text.empty() || t.text == "-")
            fail(t, "a field is written #S\"name\" or #local-number");
    }

    void symbol(Token& t)
    {
        t.kind = TokenKind::Symbol;
        static const char* const twoCharacter[] = {"==", "!=", "<=", ">=", "&&", "||"};
        // Pairs are tried first, or <= would split into < and =. A single & or | starts no token.
        for (const char* s : twoCharacter)
            if (src_.substr(pos_, 2) == s) {
                t.text = s;
                pos_ += 2;
                return;
            }
        const char c = src_[pos_];
        // strchr also finds the terminator of its own list, so a null character in the source has
        // to be ruled out separately.
        if (std::strchr("()[]{},;+-*/%!=<>", c) == nullptr || c == '\0')
            fail(t, std::string("unexpected character '") + c + "'");
        t.text = std::string(1, c);
        ++pos_;
    }
};

} // namespace

std::vector<Token> tokenize(std::string_view source)
{
    return Lexer(source).run();
}

} // namespace quarnel::editc
