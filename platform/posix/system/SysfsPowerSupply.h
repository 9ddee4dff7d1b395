// The power supplies the kernel lists under <sysfs>/class/power_supply, read
// into the power status the reflash classifies.
#pragma once

#include <string>

#include "platform/Power.h"

namespace platform {

class SysfsPowerSupply {
public:
    // `sysfsRoot` is "/sys" on a real system, a fake tree in tests.
    explicit SysfsPowerSupply(std::string sysfsRoot);

    // False only when the sysfs tree itself cannot be read. A system without
    // any supply reports "no battery" with the line status unknown; whatever a
    // supply does not say (or says in a way that cannot be read) stays unknown.
    bool Read(SystemPowerStatus& status) const;

private:
    std::string m_root;
};

}  // namespace platform
