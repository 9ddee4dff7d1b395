// The system-facing operations wrapped around a reflash.
#pragma once

#include "Lib/KorTypes.h"

namespace platform {
struct SystemPowerStatus;
}

// 0 unknown, 1 battery low or short, 2 battery below half, 3 battery high and
// long, 4 battery otherwise sufficient, 5 mains. A reflash needs 3 or more.
using PowerStatus = LONG;

PowerStatus GetPowerStatus();
// The level of a status the system reported.
PowerStatus ClassifyPowerStatus(const platform::SystemPowerStatus& status);
// Keeps the system and the display on (on) or lets them sleep again (off), for
// the calling thread. Returns the system's answer, which no caller uses.
DWORD KeepSystemAwake(BOOL on);
// True when the system accepted the forced shutdown.
BOOL ForceShutdown();
// Asks the driver's tray application for something (2: collect its log).
void StartKorTPEnh(LONG mode);

// 1 at start; creating a HID transport device clears it.
extern LONG trayAppControl;
