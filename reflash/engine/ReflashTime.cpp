/*
 * Takes wall-clock readings in whole seconds and logs the differences between them. The
 * constructor uses one reading for both the start and the lap and asks for the system to stay
 * awake. GetTimeSpan measures against either reading and then moves the lap on; the destructor
 * drops the awake request before it logs the total.
 */
#include "reflash/engine/ReflashTime.h"

#include <cstdio>

#include "Lib/Trace.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "reflash/app/SystemControl.h"

namespace {

platform::Clock& TimeClock() {
    return *platform::DefaultPlatform().clock;
}

}  // namespace

void CReflashTime::FormatNow(char (&text)[32]) {
    static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const platform::LocalTime t = TimeClock().LocalNow();
    // The added 7 and 12 bring a negative remainder back into the name tables: month 0 gives (-1 %
    // 12 + 12) % 12 = 11, "Dec".
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %04d\n",
                  kDays[(t.dayOfWeek % 7 + 7) % 7], kMonths[((t.month - 1) % 12 + 12) % 12],
                  t.day % 100, t.hour % 100, t.minute % 100, t.second % 100, t.year % 10000);
}

CReflashTime::CReflashTime(const char* label, BOOL logEnd) : m_bLogEnd(logEnd) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashTime::CReflashTime");
    m_start = m_lap = TimeClock().WallSeconds();
    KeepSystemAwake(TRUE);
    if (label) {
        char now[32];
        FormatNow(now);
        TRACE_LINE(TRACE_LOG, "%s%s\n", label, now);
    }
}

CReflashTime::~CReflashTime() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashTime::~CReflashTime");
    KeepSystemAwake(FALSE);
    if (m_bLogEnd && GetTimeSpan(TRUE, "The operation took: ", nullptr) != -1) {
        char now[32];
        FormatNow(now);
        TRACE_LINE(TRACE_LOG, "End time: %s", now);
    }
}

LONG CReflashTime::GetTimeSpan(BOOL fromStart, const char* label, std::int64_t* now) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CReflashTime::GetTimeSpan");
    const std::int64_t current = TimeClock().WallSeconds();
    if (now)
        *now = current;
    // A failed reading leaves m_lap alone, so the next lap still counts from the last good one;
    // now has already received the -1.
    if (current == -1)
        return -1;
    const LONG seconds = static_cast<LONG>(current - (fromStart ? m_start : m_lap));
    // 125 seconds is logged as 2 minutes 5 seconds (125 seconds).
    if (label)
        TRACE_LINE(TRACE_LOG, "%s%d minutes %d seconds (%d seconds)\n", label, seconds / 60,
                   seconds % 60, seconds);
    m_lap = current;
    return seconds;
}
