#include "SystemControl.h"

#include "platform/Platform.h"
#include "platform/Power.h"

LONG trayAppControl = 1;

DWORD KeepSystemAwake(BOOL on) {
    platform::Power* power = platform::DefaultPlatform().power;
    if (!power)
        return 0;
    const std::uint32_t flags =
        on ? (platform::ES_CONTINUOUS | platform::ES_SYSTEM_REQUIRED |
              platform::ES_DISPLAY_REQUIRED | platform::ES_AWAYMODE_REQUIRED)
           : platform::ES_CONTINUOUS;
    return power->SetThreadExecutionState(flags);
}
