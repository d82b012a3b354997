// Feeds random picture patterns and values to the pattern matcher. Built
// with the sanitizers, the run passes when every match answers 0 or 1
// promptly: no crash, no sanitizer report, no runaway nesting.
//
//   ketrel32_pattern_robustness [--iterations N] [--seed S]

#include "PatternMatcher.h"
#include "RobustnessOptions.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

using namespace ketrel;

namespace {

// Whole picture tokens, not random bytes, so that a pattern gets past the first character. Drawn
// in any order, brackets and carets also open without closing or close without opening.
const char* const kPieces[] = {
    "a", "b", "d", "l", "u", "x", "?", "@", "!", "!!", "A:Z", "0:!9", "[", "]", "{", "}", ",", ", ",
    "*", "+", "^", "^3^", "^W2.3^", "^R10.50^", "^M5^", "^W4, R1900.2099^", "^3-15^", "-", " ", "/", "E", "F",
};

std::string randomPattern(std::mt19937& rng)
{
    std::string p;
    const int pieces = static_cast<int>(rng() % 40);
    for (int i = 0; i < pieces; ++i)
        p += kPieces[rng() % std::size(kPieces)];
    // About one pattern in eight is cut at a random length and may end inside a piece, as "^R10."
    // does. The + 1 lets the full length be drawn and keeps the divisor above zero for an empty
    // pattern.
    if (rng() % 8 == 0)
        p.resize(rng() % (p.size() + 1));
    return p;
}

std::string randomValue(std::mt19937& rng)
{
    static const char alphabet[] = "0123456789abcXYZ !/-\t\xe9";
    std::string v;
    const int length = static_cast<int>(rng() % 110);
    // The - 1 leaves out the literal's closing NUL.
    for (int i = 0; i < length; ++i)
        v += alphabet[rng() % (sizeof alphabet - 1)];
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    // One generator feeds both strings, pattern first, so the same seed repeats the same pairs.
    const auto [iterations, seed] = ketrel::test::readRobustnessOptions(argc, argv, 200000);
    std::mt19937 rng(seed);
    long matches = 0, failures = 0;
    for (long i = 0; i < iterations; ++i) {
        const std::string pattern = randomPattern(rng);
        const std::string value = randomValue(rng);
        const auto started = std::chrono::steady_clock::now();
        const int32_t r = KZi_MatchPattern(pattern, value);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The time is read after the match returns: a slow match is counted here, an endless one
        // hangs the run.
        if ((r != 0 && r != 1) || seconds > 1.0) {
            ++failures;
            std::fprintf(stderr, "iteration %ld: result %d, %.2f s, pattern \"%s\" value \"%s\"\n", i, r, seconds,
                         pattern.c_str(), value.c_str());
        }
        matches += r;
    }
    std::printf("%ld matches: %ld matched, %ld failures\n", iterations, matches, failures);
    return failures == 0 ? 0 : 1;
}
