// Time from the system: the performance counter, Sleep and the local time.
#pragma once

#include "platform/Clock.h"

namespace platform {

class Win32Clock : public Clock {
public:
    void Sleep(std::uint32_t milliseconds) override;
    std::int64_t PerformanceCounter() override;
    std::int64_t PerformanceFrequency() override;
    std::int64_t WallSeconds() override;
    LocalTime LocalNow() override;
};

}  // namespace platform
