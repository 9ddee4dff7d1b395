// The power supply and the system's sleep, as the reflash sees them.
#pragma once

#include <cstdint>

namespace platform {

// Values as the system reports them; 255 (or all ones for times) means unknown.
struct SystemPowerStatus {
    std::uint8_t acLineStatus = 255;        // 0 offline, 1 online
    std::uint8_t batteryFlag = 255;         // 1 high, 2 low, 4 critical, 8 charging, 128 no battery
    std::uint8_t batteryLifePercent = 255;  // 0..100
    std::uint32_t batteryLifeTime = 0xFFFFFFFF;  // seconds left
};

// Execution-state flags of the calling thread.
enum : std::uint32_t {
    ES_SYSTEM_REQUIRED = 0x00000001,
    ES_DISPLAY_REQUIRED = 0x00000002,
    ES_AWAYMODE_REQUIRED = 0x00000040,
    ES_CONTINUOUS = 0x80000000,
};

class Power {
public:
    virtual ~Power() = default;

    // False when the system cannot say.
    virtual bool GetSystemPowerStatus(SystemPowerStatus& status) = 0;
    // Sets the calling thread's requirements; returns the previous state, 0 on failure.
    virtual std::uint32_t SetThreadExecutionState(std::uint32_t flags) = 0;
};

}  // namespace platform
