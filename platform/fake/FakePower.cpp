/*
 * Answers status queries from preset fields and logs execution-state requests in order, under a
 * mutex.
 */
#include "platform/fake/FakePower.h"

namespace platform {

bool FakePower::GetSystemPowerStatus(SystemPowerStatus& out) {
    if (queryFails)
        return false;
    out = status;
    return true;
}

std::uint32_t FakePower::SetThreadExecutionState(std::uint32_t flags) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_states.push_back(flags);
    // The answer is the flags of the request before, ES_CONTINUOUS for the first.
    const std::uint32_t previous = m_current;
    m_current = flags;
    return previous;
}

std::vector<std::uint32_t> FakePower::ExecutionStates() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_states;
}

}  // namespace platform
