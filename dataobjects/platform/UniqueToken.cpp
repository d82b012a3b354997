/*
 * Seeds a 64-bit generator from the system's random device and prints two of its numbers,
 * zero-padded, as 32 hexadecimal digits.
 */
#include "UniqueToken.h"

#include <cstdint>
#include <cstdio>
#include <random>

namespace quarnel {

std::string uniqueToken()
{
    std::random_device device;
    std::mt19937_64 rng((static_cast<uint64_t>(device()) << 32) ^ device());
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                  static_cast<unsigned long long>(rng()));
    return text;
}

} // namespace quarnel
