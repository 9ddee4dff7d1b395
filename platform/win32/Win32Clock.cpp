/*
 * Answers the Clock calls from Win32 and the C runtime, keeping no state of its own; waits go
 * through StopSignal so that a stop can cut them short.
 */
#include "platform/win32/Win32Clock.h"

#include <windows.h>

#include <chrono>
#include <ctime>

#include "platform/StopSignal.h"

namespace platform {

void Win32Clock::Sleep(std::uint32_t milliseconds) {
    // A stopped reflash must not sit out the protocol's long waits.
    StopSignal::SleepFor(std::chrono::milliseconds(milliseconds));
}

std::int64_t Win32Clock::PerformanceCounter() {
    LARGE_INTEGER counter{};
    ::QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

// Ticks per second, fixed while the system runs: at 10,000,000, a counter difference of 25,000 is
// 2.5 ms.
std::int64_t Win32Clock::PerformanceFrequency() {
    LARGE_INTEGER frequency{};
    ::QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

std::int64_t Win32Clock::WallSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

LocalTime Win32Clock::LocalNow() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    LocalTime t;
    t.year = now.wYear;
    t.month = now.wMonth;
    t.day = now.wDay;
    // Sunday is 0, as SYSTEMTIME counts.
    t.dayOfWeek = now.wDayOfWeek;
    t.hour = now.wHour;
    t.minute = now.wMinute;
    t.second = now.wSecond;
    t.milliseconds = now.wMilliseconds;
    return t;
}

}  // namespace platform
