// quarnel-editc-robustness [ROUNDS [SEED]]: compiles damaged copies of edit
// sources that use every construct, and random runs of the language's
// tokens. Reports how many compiled and how many were refused with a
// CompileError; anything else (another exception, a byte code that breaks
// its own rules) makes the exit status 1.

#include "EditCompiler.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Each entry must stay longer than 45 characters. A round makes at most four damages and one erase
// takes at most 15 characters, so the source is never empty when its size is used as a divisor
// below.
const char* const kSources[] = {
    "int x, a[3];\nchar s[5], *p;\nif (x == 1) x = 2; else { x = 3; }\nwhile (x < 9)\n{ x = x + 1; }\n"
    "for (x = 0; x < 3; x = x + 1) a[x] = x mod 2;\ndo x = x - 1; while (x > 0);\n"
    "strcpy(s, #12);\nif (match(#12, \"dd[d]\") && !empty(#-3) || 0) return fail;\nreturn f(x, 'c');\n"
    "function f(int v, char c) { if (v > c) return pass; return dt_unknown / 2; }",
    "return lookup(#12, \"T.DBF.CODE\", 1, 2) + inlist(\"5\", \"1-9\", \"d\", 1, 1) + daydiff(\"12/31/2001\", #3, dt_max);",
    "funcdecl_A( int n ) { if ( n <= 1 ) return 1 ; return n * funccall_A( n - 1 ) ; }",
    "return funccall_A( 5 ) ; \nfuncdecl_A( int n ) { if ( n <= 1 ) return 1 ; return n * funccall_A( n - 1 ) ; } \n",
};

// Among the ordinary tokens are pieces that cannot stand alone: a lone double quote, a bare #, an
// unclosed comment start, and a number too large for 32 bits.
const char* const kTokens[] = {
    "if", "else", "while", "for", "do", "return", "char", "int", "function", "mod", "pass", "fail", "dt_today",
    "x", "y", "f", "funccall_A", "funcdecl_A", "strlen", "match", "lookup", "set_error", "(", ")", "[", "]",
    "{", "}", ",", ";", "=", "==", "!=", "<", ">", "<=", ">=", "&&", "||", "+", "-", "*", "/", "%", "!",
    "1", "2147483647", "99999999999", "'a'", "'\\n'", "\"text\"", "\"", "#12", "#S\"X\"", "#", "\n", "/*", "*/",
};

} // namespace

int main(int argc, char** argv)
{
    const long rounds = argc > 1 ? std::atol(argv[1]) : 100000;
    // With no seed argument the default is fixed, so the same build repeats the same rounds and a
    // reported source can be reproduced.
    const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20261214;
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    quarnel::editc::FieldDictionary dictionary;
    // X is the one name this lookup resolves, to 12; every other name gets no value.
    dictionary.localOf = [](std::string_view name) -> std::optional<long> {
        if (name == "X")
            return 12;
        return std::nullopt;
    };

    // Unsound byte code is counted in both compiled and broken, so the three counts can add up to
    // more than the rounds.
    long compiled = 0, refused = 0, broken = 0;
    for (long round = 0; round < rounds; ++round) {
        std::string source;
        if (round % 2 == 0) {
            source = kSources[random() % std::size(kSources)];
            // One to four damages are applied in turn, each to the result of the one before.
            for (int damage = 1 + static_cast<int>(random() % 4); damage > 0; --damage) {
                // The position may equal the size: an insert there appends, and an erase there
                // removes nothing.
                const std::size_t at = random() % (source.size() + 1);
                switch (random() % 4) {
                case 0: source.erase(at, random() % 16); break;
                case 1: source.insert(at, source.substr(random() % source.size(), random() % 24)); break;
                case 2: source.insert(at, kTokens[random() % std::size(kTokens)]); break;
                // Any byte value can go in here, including zero and values outside ASCII.
                default: source.insert(at, 1, static_cast<char>(random() % 256)); break;
                }
            }
        } else {
            for (int n = 1 + static_cast<int>(random() % 60); n > 0; --n)
                source += std::string(kTokens[random() % std::size(kTokens)]) + " ";
        }
        try {
            const auto result = quarnel::editc::compileEditLogic(source, dictionary);
            ++compiled;
            // What comes out keeps the rules the engine relies on.
            const auto& code = result.byteCode;
            // The first byte must lie from '@' up to '@' plus kMaxUserFunctions, and no zero byte
            // may occur anywhere.
            const bool sound = !code.empty() && code[0] >= '@' && code[0] <= '@' + quarnel::editc::kMaxUserFunctions
                               && code.find('\0') == std::string::npos;
            if (!sound) {
                ++broken;
                std::fprintf(stderr, "unsound byte code from:\n%s\n", source.c_str());
            }
        } catch (const quarnel::editc::CompileError&) {
            // The first matching handler wins, so this one has to stand before the general one for
            // a refusal not to be counted as broken.
            ++refused;
        } catch (const std::exception& e) {
            ++broken;
            std::fprintf(stderr, "%s from:\n%s\n", e.what(), source.c_str());
        }
    }
    std::printf("%ld rounds: %ld compiled, %ld refused, %ld broken\n", rounds, compiled, refused, broken);
    return broken == 0 ? 0 : 1;
}
