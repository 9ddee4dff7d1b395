// Stand-ins for the system control operations that are still being built;
// removed once the real ones are linked in.
#include "SystemControl.h"
#include "platform/Platform.h"
#include "platform/Power.h"

PowerStatus GetPowerStatus() {
    platform::Power* power = platform::DefaultPlatform().power;
    platform::SystemPowerStatus status;
    if (!power)
        return 5;
    if (!power->GetSystemPowerStatus(status))
        return 0;
    if (status.acLineStatus == 1)
        return 5;
    if (status.batteryFlag == 1 && status.batteryLifeTime > 3600)
        return 3;
    if (status.batteryLifePercent < 50)
        return 2;
    if (status.batteryFlag == 2 || status.batteryLifeTime < 360)
        return 1;
    return 4;
}

BOOL ForceShutdown() {
    return FALSE;
}
