// A power double: the status is given, execution-state requests are recorded.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Power.h"

namespace platform {

class FakePower : public Power {
public:
    bool GetSystemPowerStatus(SystemPowerStatus& status) override;
    std::uint32_t SetThreadExecutionState(std::uint32_t flags) override;

    std::vector<std::uint32_t> ExecutionStates() const;

    bool queryFails = false;
    SystemPowerStatus status;

private:
    mutable std::mutex m_mutex;
    std::vector<std::uint32_t> m_states;
    std::uint32_t m_current = ES_CONTINUOUS;
};

}  // namespace platform
