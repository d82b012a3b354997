// quarnel-metafile-robustness [ROUNDS [SEED]]: damages a description that uses
// every section in random ways and reads and builds each copy. Reports how
// many were written, refused with a MetafileError, or failed otherwise; any
// other failure makes the exit status 1.

#include "Bytes.h"
#include "DescriptionReader.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// Raw string literal: quotes and backslashes below reach the reader as they stand. The text must
// not contain a closing parenthesis followed by a quote, which would end it.
const char* const seed = R"([metafile]
version = 2.00
title = "Robustness"
block-size = 16
leaf-keys = 2
interior-keys = 2

[item]
local = 390
item = 390
s-name = DateOfDx
length = 8
type = D1

[item]
local = 400
s-name = Site
lookup = SITES.DBF.CODE

[layout]
id = 3
name = NAACCR 10
field = 390 D1 5 8
field = 400 C 13 4 X

[edit]
name = Dx date
message = 101
fields = 390, 400
logic = 40 44 51 3B
description <<END
Line one
END

[edit-set]
name = Demo
edit = Dx date

[message]
number = 101
text = "%F1 | %V1 "

[table]
name = SITES.DBF
column = CODE C 4
column = NOTE M 10
row = C50 | "a | b"
row = C18 | memo
row = C34 |
tag = CODE CODE upper
leaf-keys = 1

[table]
name = WORDS.ASC
line = one

[table]
name = RAW.BIN
record-length = 2
record = 0102
)";

} // namespace

int main(int argc, char** argv)
{
    const long rounds = argc > 1 ? std::atol(argv[1]) : 20000;
    // mt19937 gives the same sequence for the same seed, so one build run with the same SEED
    // repeats its damage. A reported round is reached again by running at least that many rounds
    // plus one, since earlier rounds use up numbers too.
    std::mt19937 random(argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1u);
    const std::string base = seed;
    // Mostly characters the description's own syntax uses, so that an insertion is likely to break
    // a heading, a quoted text or a list.
    const std::string alphabet = "=|<\"\\[]#-0123456789 \nxX";
    long written = 0, refused = 0, other = 0;
    for (long round = 0; round < rounds; ++round) {
        std::string text = base;
        // One to four changes a round. An erase can leave the text empty, and the check then ends
        // the loop before the modulo by its size would divide by zero.
        for (unsigned k = 1 + random() % 4; k > 0 && !text.empty(); --k) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
            case 0: text[at] = static_cast<char>(random() % 256); break;
            case 1: text.erase(at, random() % 20); break;
            case 2: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
            // Copies up to 39 characters from a random place to another, which can double a key or
            // heading. substr makes a separate string first.
            default: text.insert(at, text.substr(random() % text.size(), random() % 40)); break;
            }
        }
        try {
            quarnel::metafile::MetafileBuilder builder;
            quarnel::metafile::readDescription(text, "damaged", "/nonexistent", builder);
            builder.build();
            // Reached only when both reading and building returned, so damage that leaves a valid
            // description counts here.
            ++written;
        } catch (const quarnel::metafile::MetafileError&) {
            ++refused;
        } catch (const std::exception& e) {
            ++other;
            std::fprintf(stderr, "round %ld: %s\n", round, e.what());
        }
    }
    std::printf("%ld written, %ld refused, %ld other failures\n", written, refused, other);
    return other == 0 ? 0 : 1;
}
