/*
 * Keeps the engine's counters in one static array that starts at zero, with a range test before
 * every access to a single flag.
 */
#include "ErrorFlags.h"

namespace ketrel {

namespace {
int32_t g_flags[KZi_FlagSlots];

bool writable(int32_t n) { return n >= 1 && n <= KZi_HighestWritableFlag; }
bool readable(int32_t n) { return n >= 1 && n <= KZi_HighestReadableFlag; }
} // namespace

bool KZi_SetFlagValue(int32_t n, int32_t value)
{
    if (!writable(n))
        return false;
    g_flags[n] = value;
    return true;
}

void KZi_IncrementFlag(int32_t n)
{
    // The sum is taken unsigned, where overflow is defined: 2147483647 becomes -2147483648.
    if (writable(n))
        g_flags[n] = static_cast<int32_t>(static_cast<uint32_t>(g_flags[n]) + 1u);
}

int32_t KZi_ReadFlag(int32_t n)
{
    return readable(n) ? g_flags[n] : KZi_FlagOutOfRange;
}

void KZi_ClearFlags()
{
    for (auto& f : g_flags)
        f = 0;
}

int32_t KZi_CountSetFlags()
{
    int32_t count = 0;
    // Stops at 1000, so a value stored in flag 1001 is not counted.
    for (int32_t n = 1; n <= KZi_HighestReadableFlag; ++n)
        count += g_flags[n] != 0;
    return count;
}

int32_t KZi_SumOfFlags()
{
    uint32_t sum = 0;
    for (int32_t n = 1; n <= KZi_HighestReadableFlag; ++n)
        sum += static_cast<uint32_t>(g_flags[n]);
    return static_cast<int32_t>(sum);
}

} // namespace ketrel
