#pragma once

// Random and damaged byte code (ByteCode.h) for the runs that feed the
// interpreter what no compiler would write: the robustness driver and the
// comparison of the decoded form with reading from the bytes.

#include <cstddef>
#include <random>
#include <span>
#include <string>

namespace ketrel::test {

struct RandomByteCode {
    std::span<const char* const> vocabulary;  // whole tokens and fragments
    int maxTokens = 60;                       // tokens of the main code, below this
    unsigned maxSkip = 60;                    // skip distances of block keywords, below this
    unsigned userFunctions = 4;               // m calls name functions A.. up to this many
    // Whether a random M call may name built-in `index` (0..79).
    bool (*callable)(int index) = nullptr;
};

// A header of 0 to 2 user functions at random offsets, then random tokens.
std::string randomLogic(std::mt19937& rng, const RandomByteCode& kind);

// The logic with one to three small changes: a byte replaced by any byte or
// a digit, bytes cut out, a token of the vocabulary put in, the rest cut off.
std::string damagedLogic(std::string logic, std::mt19937& rng, std::span<const char* const> vocabulary);

} // namespace ketrel::test
