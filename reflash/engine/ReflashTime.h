// Times a reflash and its steps in whole seconds for the log, and keeps the
// system awake while it lives.
#pragma once

#include <cstdint>

#include "Lib/KorTypes.h"

class CReflashTime {
public:
    // With a label, logs it and the local date and time.
    CReflashTime(const char* label, BOOL logEnd);
    virtual ~CReflashTime();
    CReflashTime(const CReflashTime&) = delete;
    CReflashTime& operator=(const CReflashTime&) = delete;

    // Seconds since the start (fromStart) or the last lap, logged with the
    // label when one is given; -1 when the clock fails. Starts a new lap.
    LONG GetTimeSpan(BOOL fromStart, const char* label, std::int64_t* now);

    // The local date and time as 24 characters and a line break.
    static void FormatNow(char (&text)[32]);

private:
    BOOL m_bLogEnd;
    std::int64_t m_start;
    std::int64_t m_lap;
};
