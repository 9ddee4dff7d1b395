// The emulated touchpad's sense of time, on the same clock as the code that
// talks to it. With a virtual clock, device time passes by advancing the clock.
// With a real one it passes by waiting until a deadline (sleeping, then spinning
// the last stretch); a wait that overshoots its deadline leaves a debt that the
// next waits pay back, so the emulator's own lateness never adds up and a
// reflash takes the device's times plus the host's work, no more.
#pragma once

#include <cstdint>

namespace platform {
class Clock;
class VirtualClock;
}  // namespace platform

namespace sim {

class DeviceTime {
public:
    explicit DeviceTime(platform::Clock& clock);

    // Device time: the clock less the overshoot not yet paid back.
    std::int64_t NowNs() const;
    // Lets `ns` of device time pass.
    void Elapse(std::int64_t ns);
    // Lets time pass until NowNs() reaches `deadlineNs`.
    void ElapseUntil(std::int64_t deadlineNs);

    platform::Clock& Clock() const { return m_clock; }

private:
    platform::Clock& m_clock;
    std::int64_t ClockNs() const;

    platform::VirtualClock* m_virtual;
    std::int64_t m_debtNs = 0;
};

}  // namespace sim
