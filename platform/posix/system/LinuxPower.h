// Power on Linux: the status from sysfs; keeping the system awake is a logind
// block on sleep and idle, and one on shutdown and the lid switch, held while
// any thread asks for it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Power.h"
#include "platform/posix/system/LogindBus.h"
#include "platform/posix/system/SysfsPowerSupply.h"

namespace platform {

class LinuxPower : public Power {
public:
    LinuxPower(std::string sysfsRoot, std::shared_ptr<LogindBus> bus);

    bool GetSystemPowerStatus(SystemPowerStatus& status) override;
    // ES_CONTINUOUS with any requirement takes the inhibitor; ES_CONTINUOUS
    // alone drops this thread's requirements, and the inhibitor goes with the
    // last thread's. Returns this thread's previous state, 0 when the
    // inhibitor cannot be taken (no logind, as in a container).
    std::uint32_t SetThreadExecutionState(std::uint32_t flags) override;

private:
    SysfsPowerSupply m_supply;
    std::shared_ptr<LogindBus> m_bus;
    std::mutex m_mutex;
    std::map<std::thread::id, std::uint32_t> m_states;  // threads with requirements
    UniqueFd m_inhibitor;                               // sleep and idle
    UniqueFd m_powerInhibitor;                          // shutdown and the lid switch
};

}  // namespace platform
