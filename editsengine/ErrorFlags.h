#pragma once

// Error flags: 1002 engine-wide counters numbered 0 to 1001. Edit logic and
// the message list raise them; callers read them through KZ_CheckFlag and
// friends. Flags 1..1001 can be written, 1..1000 read, counted and summed;
// clearing covers 0..1001. Runs never clear them: they accumulate until a
// caller or edit logic does.

#include <cstdint>

namespace ketrel {

inline constexpr int32_t KZi_FlagSlots = 1002;
inline constexpr int32_t KZi_HighestWritableFlag = 1001;
inline constexpr int32_t KZi_HighestReadableFlag = 1000;
// What reading a flag outside 1..1000 yields (and why such a flag counts as set).
inline constexpr int32_t KZi_FlagOutOfRange = INT32_MIN;

// Sets flag n to the value; numbers outside 1..1001 are ignored. True when set.
bool KZi_SetFlagValue(int32_t n, int32_t value);
// Adds 1 to flag n (wrapping); numbers outside 1..1001 are ignored.
void KZi_IncrementFlag(int32_t n);
// Flag n for 1..1000; any other number yields KZi_FlagOutOfRange.
int32_t KZi_ReadFlag(int32_t n);
// Every flag 0..1001 becomes 0.
void KZi_ClearFlags();
// How many of flags 1..1000 are non-zero, and their sum (32-bit, wrapping).
int32_t KZi_CountSetFlags();
int32_t KZi_SumOfFlags();

} // namespace ketrel
