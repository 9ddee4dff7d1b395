// The power supply and the thread's execution state, from the system.
#pragma once

#include "platform/Power.h"

namespace platform {

class Win32Power : public Power {
public:
    bool GetSystemPowerStatus(SystemPowerStatus& status) override;
    std::uint32_t SetThreadExecutionState(std::uint32_t flags) override;
};

}  // namespace platform
