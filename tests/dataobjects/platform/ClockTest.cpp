/*
 * Checks that Delay sleeps on whichever clock is installed, and that a FakeClock stands in only
 * for its own lifetime.
 */
#include "Clock.h"

#include <gtest/gtest.h>

using namespace quarnel;

namespace {

TEST(Clock, DelayPausesThroughTheInstalledClock)
{
    FakeClock fake;
    const auto start = quarnel::clock().now();
    Delay(-1);
    EXPECT_EQ(fake.sleeps(), 0);
    Delay(1000);
    Delay(0);
    Delay(32767);   // the largest count pauses too, without overflowing
    EXPECT_EQ(fake.sleeps(), 3);
    // Counts are hundredths of a millisecond, cut to whole ones but at least 1: 1000 gives 10, 0
    // gives 1, 32767 gives 327.
    EXPECT_EQ(fake.slept(), std::chrono::milliseconds(10 + 1 + 327));
    EXPECT_EQ(quarnel::clock().now() - start, fake.slept());
}

TEST(Clock, TheSystemClockReturnsWhenTheFakeEnds)
{
    Clock* before = &quarnel::clock();
    {
        FakeClock fake;
        fake.setRandom(0.25);
        EXPECT_EQ(quarnel::clock().random(), 0.25);
    }
    // Compares addresses, so the very same clock object must be back.
    EXPECT_EQ(&quarnel::clock(), before);
    const double r = quarnel::clock().random();
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
}

} // namespace
