/*
 * Passes power queries and execution-state requests straight to the system, holding nothing
 * between calls.
 */
#include "platform/win32/Win32Power.h"

#include <windows.h>

namespace platform {

bool Win32Power::GetSystemPowerStatus(SystemPowerStatus& status) {
    SYSTEM_POWER_STATUS system{};
    // On failure `status` keeps what the caller had in it.
    if (!::GetSystemPowerStatus(&system))
        return false;
    status.acLineStatus = system.ACLineStatus;
    status.batteryFlag = system.BatteryFlag;
    status.batteryLifePercent = system.BatteryLifePercent;
    status.batteryLifeTime = system.BatteryLifeTime;
    return true;
}

std::uint32_t Win32Power::SetThreadExecutionState(std::uint32_t flags) {
    // The result is the thread's previous state, or 0 on failure.
    return ::SetThreadExecutionState(static_cast<EXECUTION_STATE>(flags));
}

}  // namespace platform
