#pragma once

// Splits edit-language source into tokens, each with the line and column it
// starts at. The language is the one KZ_GetEditLogic renders, so rendered
// text lexes too: `mod` for the remainder, fields as #S"name", user
// functions as funccall_A / funcdecl_A.

#include "CompileError.h"

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::editc {

enum class TokenKind {
    End,
    Identifier,  // names, keywords and constants alike; the parser tells them apart
    Number,      // decimal digits
    String,      // text: the characters between the quotes, escapes resolved
    Character,   // text: the one character
    Field,       // text: an S name (#S"name") or a signed local number (#390, #-12)
    Symbol,      // operators and punctuation: ( ) [ ] { } , ; + - * / % ! = == != < > <= >= && ||
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    bool fieldByName = false;  // a Field written #S"name" rather than by number
    int line = 1;
    int column = 1;

    bool is(TokenKind k, std::string_view t) const { return kind == k && text == t; }
    bool isSymbol(std::string_view t) const { return is(TokenKind::Symbol, t); }
    bool isWord(std::string_view t) const { return is(TokenKind::Identifier, t); }
};

// The tokens of `source`, ending with one End token. Comments (// to the end
// of the line, /* ... */) and blanks separate tokens and are dropped.
// Throws CompileError for a character that starts no token, an unterminated
// string or comment, or a bad escape.
std::vector<Token> tokenize(std::string_view source);

} // namespace quarnel::editc
