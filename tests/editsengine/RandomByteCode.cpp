/*
 * Builds random byte code for the engine's logic and damages it, drawing every choice from the
 * caller's generator. randomLogic joins random tokens into a body and puts a header with function
 * offsets in front; damagedLogic takes any such string and changes it in a few places. Neither
 * makes sure that the result is well formed.
 */
#include "RandomByteCode.h"

#include <cstdio>

namespace ketrel::test {

namespace {

std::string randomBlockKeyword(std::mt19937& rng, unsigned maxSkip)
{
    static const char keywords[] = {'A', 'B', 'C', 'F', 'L'};
    char digits[16];
    // The second remainder keeps the number to four digits; maxSkip must not be 0.
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(rng() % maxSkip % 10000));
    return std::string(1, keywords[rng() % 5]) + digits;
}

std::string randomCall(std::mt19937& rng, const RandomByteCode& kind)
{
    if (rng() % 3 == 0)
        return std::string("m") + static_cast<char>('A' + rng() % kind.userFunctions);
    int index = 0;
    // Draws again until an index is accepted, so callable must allow at least one from 0 to 79.
    do {
        index = static_cast<int>(rng() % 80);
    } while (kind.callable != nullptr && !kind.callable(index));
    return std::string("M") + static_cast<char>('A' + index);
}

} // namespace

std::string randomLogic(std::mt19937& rng, const RandomByteCode& kind)
{
    std::string body;
    const int tokens = static_cast<int>(rng() % static_cast<unsigned>(kind.maxTokens));
    for (int i = 0; i < tokens; ++i) {
        switch (rng() % 8) {
        case 0: body += randomBlockKeyword(rng, kind.maxSkip); break;
        case 1: body += randomCall(rng, kind); break;
        default: body += kind.vocabulary[rng() % kind.vocabulary.size()]; break;
        }
    }
    const unsigned functions = rng() % 3;
    // '@' announces no functions, 'A' one and 'B' two, with five digits of offset for each.
    std::string header(1, static_cast<char>('@' + functions));
    for (unsigned i = 0; i < functions; ++i) {
        char offset[16];
        // An offset may point up to 19 places past the body's end; the 20 also keeps the divisor
        // above 0 for an empty body.
        std::snprintf(offset, sizeof offset, "%05u", static_cast<unsigned>(rng() % (body.size() + 20) % 100000));
        header += offset;
    }
    return header + body;
}

std::string damagedLogic(std::string logic, std::mt19937& rng, std::span<const char* const> vocabulary)
{
    // Mostly one small change, so that many damaged copies still run far.
    const int changes = 1 + (rng() % 4 == 0 ? static_cast<int>(rng() % 3) : 0);
    for (int c = 0; c < changes && !logic.empty(); ++c) {
        const std::size_t at = rng() % logic.size();
        switch (rng() % 5) {
        case 0: logic[at] = static_cast<char>(rng() % 256); break;
        case 1: logic.erase(at, 1 + rng() % 3); break;
        case 2: logic.insert(at, vocabulary[rng() % vocabulary.size()]); break;
        case 3: logic[at] = static_cast<char>('0' + rng() % 10); break;
        case 4: logic.resize(at); break;
        }
    }
    return logic;
}

} // namespace ketrel::test
