/*
 * Supplies an interruptible sleep, a monotonic nanosecond counter for measuring intervals, and
 * wall time as epoch seconds or local calendar fields.
 */
#include "platform/posix/SystemClock.h"

#include "platform/StopSignal.h"

#include <chrono>
#include <ctime>

namespace platform {

void SystemClock::Sleep(std::uint32_t milliseconds) {
    // A stopped reflash must not sit out the protocol's long waits.
    StopSignal::SleepFor(std::chrono::milliseconds(milliseconds));
}

std::int64_t SystemClock::PerformanceCounter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t SystemClock::WallSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

LocalTime SystemClock::LocalNow() {
    // One reading feeds both the calendar fields and the milliseconds; two readings could fall on
    // either side of a second.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    LocalTime t;
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.dayOfWeek = tm.tm_wday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    // The remainder drops the whole seconds: 5,123 ms leaves 123.
    t.milliseconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    return t;
}

}  // namespace platform
