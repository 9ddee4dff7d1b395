/*
 * Lets device time pass, by advancing a virtual clock at once or by sleeping and then spinning on
 * a real one. A real wait that ends late leaves its overshoot in m_debtNs, which NowNs subtracts,
 * so the next Elapse waits that much less.
 */
#include "sim/DeviceTime.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/Clock.h"
#include "platform/fake/VirtualClock.h"

namespace sim {

namespace {
// Below this the last stretch of a real-time wait is spun, not slept.
constexpr std::int64_t kSpinNs = 200'000;
}  // namespace

DeviceTime::DeviceTime(platform::Clock& clock)
    : m_clock(clock), m_virtual(dynamic_cast<platform::VirtualClock*>(&clock)) {}

std::int64_t DeviceTime::NowNs() const {
    return ClockNs() - m_debtNs;
}

std::int64_t DeviceTime::ClockNs() const {
    const std::int64_t counter = m_clock.PerformanceCounter();
    const std::int64_t frequency = m_clock.PerformanceFrequency();
    if (frequency == 1'000'000'000)
        return counter;
    // Seconds and remainder are scaled apart so the product stays within 64 bits: 25,000,000 ticks
    // at 10 MHz give 2 s plus 500,000,000 ns.
    return (counter / frequency) * 1'000'000'000 +
           (counter % frequency) * 1'000'000'000 / frequency;
}

void DeviceTime::Elapse(std::int64_t ns) {
    if (ns <= 0)
        return;
    if (m_virtual) {
        m_virtual->AdvanceNanoseconds(ns);
        return;
    }
    ElapseUntil(NowNs() + ns);
}

void DeviceTime::ElapseUntil(std::int64_t deadlineNs) {
    if (m_virtual) {
        const std::int64_t now = NowNs();
        if (deadlineNs > now)
            m_virtual->AdvanceNanoseconds(deadlineNs - now);
        return;
    }
    for (;;) {
        const std::int64_t left = deadlineNs - ClockNs();
        if (left <= 0)
            break;
        if (left > kSpinNs)
            std::this_thread::sleep_for(std::chrono::nanoseconds(left - kSpinNs));
    }
    // A wait until 1,000 that ends at 1,300 leaves 300.
    m_debtNs = std::max<std::int64_t>(0, ClockNs() - deadlineNs);
}

}  // namespace sim
