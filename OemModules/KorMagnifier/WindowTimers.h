// The window's timers as its loop runs them: each due timer's message goes to
// the dialog, and the loop sleeps no longer than until the next one is due.
#pragma once

#include <chrono>
#include <map>

#include "OemModules/KorMagnifier/MagnifierWindow.h"

class WindowTimers {
public:
    void Set(UINT id, UINT milliseconds);
    void Kill(UINT id) { m_timers.erase(id); }
    // Milliseconds until the next timer is due, -1 with none set.
    int WaitMs() const;
    void RunDue(MagnifierWindowEvents& events);

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        std::chrono::milliseconds period;
        Clock::time_point due;
    };
    std::map<UINT, Timer> m_timers;
};
