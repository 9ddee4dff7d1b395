#include "platform/posix/system/LinuxPower.h"

namespace platform {

namespace {

constexpr std::uint32_t kRequirements =
    ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_AWAYMODE_REQUIRED;

InhibitRequest KeepAwakeRequest() {
    return {"sleep:idle", "KorvantelReflash", "Touchpad firmware is being written", "block"};
}

// A power-off or a closed lid would cut the write short as surely as a suspend.
// Taken on its own, so that a system that refuses it still keeps the first.
InhibitRequest KeepPoweredRequest() {
    return {"shutdown:handle-lid-switch", "KorvantelReflash", "Touchpad firmware is being written",
            "block"};
}

}  // namespace

LinuxPower::LinuxPower(std::string sysfsRoot, std::shared_ptr<LogindBus> bus)
    : m_supply(std::move(sysfsRoot)), m_bus(std::move(bus)) {}

bool LinuxPower::GetSystemPowerStatus(SystemPowerStatus& status) {
    return m_supply.Read(status);
}

std::uint32_t LinuxPower::SetThreadExecutionState(std::uint32_t flags) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto self = std::this_thread::get_id();
    const auto found = m_states.find(self);
    const std::uint32_t previous = found != m_states.end() ? found->second : ES_CONTINUOUS;
    // Without ES_CONTINUOUS the request only resets the idle timers, which the
    // inhibitor makes moot.
    if (!(flags & ES_CONTINUOUS))
        return previous;
    if (flags & kRequirements) {
        if (!m_inhibitor.Valid()) {
            m_inhibitor = m_bus ? m_bus->Inhibit(KeepAwakeRequest()) : UniqueFd();
            if (!m_inhibitor.Valid())
                return 0;
            m_powerInhibitor = m_bus->Inhibit(KeepPoweredRequest());
        }
        m_states[self] = flags;
    } else {
        m_states.erase(self);
        if (m_states.empty()) {
            m_inhibitor.Reset();
            m_powerInhibitor.Reset();
        }
    }
    return previous;
}

}  // namespace platform
