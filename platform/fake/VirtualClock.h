// A clock whose time moves only when someone sleeps or advances it: a 5 s
// wait of the protocol costs no real time and is recorded for assertions.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Clock.h"

namespace platform {

class VirtualClock : public Clock {
public:
    // Counter ticks are nanoseconds.
    static constexpr std::int64_t kFrequency = 1'000'000'000;

    explicit VirtualClock(std::int64_t startWallSeconds = 1'700'000'000);

    void Sleep(std::uint32_t milliseconds) override;
    std::int64_t PerformanceCounter() override;
    std::int64_t PerformanceFrequency() override { return kFrequency; }
    std::int64_t WallSeconds() override;
    LocalTime LocalNow() override;

    // Moves time forward without recording a sleep (a transfer's latency).
    void AdvanceNanoseconds(std::int64_t ns);
    void AdvanceMicroseconds(std::int64_t us) { AdvanceNanoseconds(us * 1000); }
    void AdvanceMilliseconds(std::int64_t ms) { AdvanceNanoseconds(ms * 1'000'000); }

    std::int64_t NowNanoseconds() const { return m_now.load(); }
    std::int64_t NowMilliseconds() const { return m_now.load() / 1'000'000; }

    // Every Sleep call in order, in milliseconds.
    std::vector<std::uint32_t> Sleeps() const;
    void ClearSleeps();
    // Makes WallSeconds report failure (-1), as a broken clock would.
    void SetWallClockFails(bool fails) { m_wallFails = fails; }

private:
    std::atomic<std::int64_t> m_now{0};
    std::int64_t m_startWallSeconds;
    std::atomic<bool> m_wallFails{false};
    mutable std::mutex m_mutex;
    std::vector<std::uint32_t> m_sleeps;
};

}  // namespace platform
