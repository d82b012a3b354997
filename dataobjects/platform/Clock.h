#pragma once

#include "PlatformApi.h"

#include <chrono>
#include <cstdint>

// Seams for time, waiting and random numbers, so that tests can replace them.
namespace quarnel {

class QUARNEL_PLATFORM_API Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() = 0;
    virtual void sleep(std::chrono::milliseconds ms) = 0;
    // A number in [0, 1), as Rnd gives.
    virtual double random() = 0;
};

// The clock in use: the system's unless a test installed another.
QUARNEL_PLATFORM_API Clock& clock();   // call it qualified: ::clock of <ctime> shares the name
// Installs a clock (nullptr restores the system's); returns the previous one.
QUARNEL_PLATFORM_API Clock* setClock(Clock* c);

// A short pause between retries of a shared-table update: count / 100
// milliseconds (at least one), through the clock in use; a negative count
// returns at once.
QUARNEL_PLATFORM_API void Delay(int16_t count);

// For tests: time stands still until set or advanced; sleep advances it and
// counts the sleeps; random returns a fixed value.
class QUARNEL_PLATFORM_API FakeClock : public Clock {
public:
    FakeClock();
    ~FakeClock() override;   // restores the clock it replaced
    std::chrono::system_clock::time_point now() override { return now_; }
    void sleep(std::chrono::milliseconds ms) override;
    double random() override { return random_; }

    void set(std::chrono::system_clock::time_point t) { now_ = t; }
    void setRandom(double r) { random_ = r; }
    int32_t sleeps() const { return sleeps_; }
    std::chrono::milliseconds slept() const { return slept_; }

private:
    std::chrono::system_clock::time_point now_;
    double random_ = 0.5;
    int32_t sleeps_ = 0;
    std::chrono::milliseconds slept_{0};
    Clock* previous_;
};

} // namespace quarnel
