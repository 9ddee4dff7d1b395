// Time as the programs see it. Every wait goes through here, so tests can run
// in virtual time and assert each wait.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
    int year = 0;
    int month = 0;      // 1..12
    int day = 0;        // 1..31
    int dayOfWeek = 0;  // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

class Clock {
public:
    virtual ~Clock() = default;

    // Blocks the calling thread for the given time.
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // A monotonic counter and its ticks per second.
    virtual std::int64_t PerformanceCounter() = 0;
    virtual std::int64_t PerformanceFrequency() = 0;
    // Whole seconds since 1970 (the C library's time()), -1 when unavailable.
    virtual std::int64_t WallSeconds() = 0;
    virtual LocalTime LocalNow() = 0;
};

}  // namespace platform
