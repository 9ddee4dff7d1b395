// The real clock.
#pragma once

#include "platform/Clock.h"

namespace platform {

// Implements Clock with a fixed frequency of 1'000'000'000 ticks per second, so one tick of the
// performance counter is one nanosecond.
class SystemClock : public Clock {
public:
    void Sleep(std::uint32_t milliseconds) override;
    std::int64_t PerformanceCounter() override;
    std::int64_t PerformanceFrequency() override { return 1'000'000'000; }
    std::int64_t WallSeconds() override;
    LocalTime LocalNow() override;
};

}  // namespace platform
