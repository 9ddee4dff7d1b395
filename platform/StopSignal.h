// Ends a running reflash at once (the system suspends or the session ends):
// once raised, every later register transfer and protocol wait fails at once,
// so the reflash thread unwinds within one transfer and nobody waits for it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class StopSignal {
public:
    static void Raise();
    static void Clear();
    static bool Raised() { return s_raised.load(std::memory_order_acquire); }
    // Sleeps for `duration` or until the signal is raised; false when raised.
    static bool SleepFor(std::chrono::milliseconds duration);

private:
    static std::atomic<bool> s_raised;
    static std::mutex s_mutex;
    static std::condition_variable s_wake;
};

}  // namespace platform
