/*
 * Builds the Linux backends of power, system control and session events, giving each its own
 * logind connection object, so that none depends on another's lifetime.
 */
#include "platform/posix/system/LinuxSystem.h"

#include <cstdlib>

#include "platform/posix/system/LinuxPower.h"
#include "platform/posix/system/LinuxSessionEvents.h"
#include "platform/posix/system/LinuxSystemControl.h"
#include "platform/posix/system/SdBusLogind.h"
#include "platform/posix/system/ShutdownPrivilege.h"

namespace platform {

std::unique_ptr<Power> CreateLinuxPower(std::string sysfsRoot) {
    return std::make_unique<LinuxPower>(std::move(sysfsRoot), std::make_shared<SdBusLogind>());
}

std::unique_ptr<SystemControl> CreateLinuxSystemControl() {
    const char* record = std::getenv("KORVANTEL_POWEROFF_RECORD");
    // An unset variable is null, which a std::string must not be built from; the empty string
    // selects the real power-off.
    return std::make_unique<LinuxSystemControl>(std::make_shared<SdBusLogind>(),
                                                &ProcessMayShutDown, record ? record : "");
}

std::unique_ptr<SessionEvents> CreateLinuxSessionEvents() {
    return std::make_unique<LinuxSessionEvents>(std::make_shared<SdBusLogind>());
}

}  // namespace platform
