/*
 * Routes time, waiting and random numbers through one replaceable pointer: while it is null,
 * callers get the system clock, and a fake puts itself there for its lifetime.
 */
#include "Clock.h"

#include <algorithm>
#include <random>
#include <thread>

namespace quarnel {

namespace {

class SystemClock : public Clock {
public:
    std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
    void sleep(std::chrono::milliseconds ms) override { std::this_thread::sleep_for(ms); }
    double random() override { return dist_(engine_); }

private:
    std::mt19937 engine_{std::random_device{}()};
    std::uniform_real_distribution<double> dist_{0.0, 1.0};
};

SystemClock& systemClock()
{
    static SystemClock c;
    return c;
}

Clock*& current()
{
    static Clock* c = nullptr;
    return c;
}

} // namespace

Clock& clock()
{
    Clock* c = current();
    return c ? *c : systemClock();
}

Clock* setClock(Clock* c)
{
    Clock* old = current();
    current() = c;
    return old;
}

void Delay(int16_t count)
{
    if (count < 0)
        return;
    // Integer division drops the remainder, so 250 waits 2 ms, and 0 to 199 all wait 1 ms.
    clock().sleep(std::chrono::milliseconds(std::max(1, count / 100)));
}

FakeClock::FakeClock() : now_(std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 30))
{
    previous_ = setClock(this);
}

// Nested fakes must end in reverse order of creation, or this puts back a pointer to one already
// destroyed.
FakeClock::~FakeClock() { setClock(previous_); }

void FakeClock::sleep(std::chrono::milliseconds ms)
{
    ++sleeps_;
    slept_ += ms;
    now_ += ms;
}

} // namespace quarnel
