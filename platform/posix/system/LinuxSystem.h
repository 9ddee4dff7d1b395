// The Linux backends of power, system control and session events, for the
// program's main to wire into its Platform. Each reaches logind on the system
// bus; where logind cannot be reached every call fails quietly.
#pragma once

#include <memory>
#include <string>

#include "platform/Power.h"
#include "platform/SessionEvents.h"
#include "platform/SystemControl.h"

namespace platform {

// The power status from `sysfsRoot`/class/power_supply.
std::unique_ptr<Power> CreateLinuxPower(std::string sysfsRoot = "/sys");
// When the environment variable KORVANTEL_POWEROFF_RECORD names a file, a
// power-off request is appended to it instead of reaching the system.
std::unique_ptr<SystemControl> CreateLinuxSystemControl();
std::unique_ptr<SessionEvents> CreateLinuxSessionEvents();

}  // namespace platform
