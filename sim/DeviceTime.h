// The emulated touchpad's sense of time, on the same clock as the code that
// talks to it. With a virtual clock, device time passes by advancing the clock;
// with a real one, by waiting until an absolute deadline (sleeping, then
// spinning the last stretch) so the emulator adds no drift of its own.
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

    std::int64_t NowNs() const;
    // Lets `ns` of device time pass.
    void Elapse(std::int64_t ns);
    // Lets time pass until NowNs() reaches `deadlineNs`.
    void ElapseUntil(std::int64_t deadlineNs);

    platform::Clock& Clock() const { return m_clock; }

private:
    platform::Clock& m_clock;
    platform::VirtualClock* m_virtual;
};

}  // namespace sim
