/*
 * Periodic timers keyed by id: the window's loop sleeps for WaitMs, then RunDue fires the due ones
 * in order of id and rearms each.
 */
#include "OemModules/KorMagnifier/WindowTimers.h"

#include <algorithm>

void WindowTimers::Set(UINT id, UINT milliseconds) {
    const auto period = std::chrono::milliseconds(milliseconds);
    m_timers[id] = {period, Clock::now() + period};
}

int WindowTimers::WaitMs() const {
    if (m_timers.empty())
        return -1;
    const auto due = std::min_element(m_timers.begin(), m_timers.end(), [](auto& a, auto& b) {
                         return a.second.due < b.second.due;
                     })->second.due;
    // Rounded up: 0.4 ms left gives 1, where 0 would make the loop spin until the timer is due.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

void WindowTimers::RunDue(MagnifierWindowEvents& events) {
    const auto now = Clock::now();
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        const UINT id = it->first;
        if (it->second.due > now) {
            ++it;
            continue;
        }
        // Rearmed before the call, as the handler may erase this entry; counting from now drops
        // periods missed by a late loop.
        it->second.due = now + it->second.period;
        events.OnTimer(id);  // may kill this or other timers
        // Found afresh by id, since an erased entry leaves `it` invalid.
        it = m_timers.upper_bound(id);
    }
}
