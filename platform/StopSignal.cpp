/*
 * Keeps one process-wide flag: raising it wakes the threads in SleepFor, and Clear only rearms it.
 */
#include "platform/StopSignal.h"

namespace platform {

std::atomic<bool> StopSignal::s_raised{false};
std::mutex StopSignal::s_mutex;
std::condition_variable StopSignal::s_wake;

void StopSignal::Raise() {
    {
        // Without the lock, a raise could fall between a sleeper's check and its wait, and the
        // wake-up would be lost.
        std::lock_guard<std::mutex> lock(s_mutex);
        s_raised.store(true, std::memory_order_release);
    }
    s_wake.notify_all();
}

void StopSignal::Clear() {
    s_raised.store(false, std::memory_order_release);
}

bool StopSignal::SleepFor(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(s_mutex);
    return !s_wake.wait_for(lock, duration, [] { return Raised(); });
}

}  // namespace platform
