/*
 * Derives counter, wall time and local time from one atomic nanosecond count, so they move
 * together. The mutex guards just the list of sleeps.
 */
#include "platform/fake/VirtualClock.h"

namespace platform {

VirtualClock::VirtualClock(std::int64_t startWallSeconds) : m_startWallSeconds(startWallSeconds) {}

void VirtualClock::Sleep(std::uint32_t milliseconds) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sleeps.push_back(milliseconds);
    }
    // Called after the lock is released; m_now is atomic and needs none.
    AdvanceMilliseconds(milliseconds);
}

std::int64_t VirtualClock::PerformanceCounter() {
    return m_now.load();
}

std::int64_t VirtualClock::WallSeconds() {
    if (m_wallFails)
        return -1;
    // Whole seconds only: 2.5 s after a start of 1,700,000,000 gives 1,700,000,002.
    return m_startWallSeconds + m_now.load() / kFrequency;
}

LocalTime VirtualClock::LocalNow() {
    // A fixed, readable date so logs written in virtual time are deterministic.
    const std::int64_t ms = NowMilliseconds();
    LocalTime t;
    t.year = 2013;
    t.month = 8;
    t.day = 13;
    t.dayOfWeek = 2;
    // Hours wrap at 24 while the date stays: 90,061,001 ms reads 01:01:01.001 on the same day. The
    // starting wall time plays no part here.
    t.hour = static_cast<int>((ms / 3'600'000) % 24);
    t.minute = static_cast<int>((ms / 60'000) % 60);
    t.second = static_cast<int>((ms / 1000) % 60);
    t.milliseconds = static_cast<int>(ms % 1000);
    return t;
}

void VirtualClock::AdvanceNanoseconds(std::int64_t ns) {
    m_now.fetch_add(ns);
}

std::vector<std::uint32_t> VirtualClock::Sleeps() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sleeps;
}

void VirtualClock::ClearSleeps() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sleeps.clear();
}

}  // namespace platform
