// The emulated touchpad: one or more controllers (TouchpadCore) behind the bus
// select register 0xFE, the page select register 0xFF, the attention line, the
// cost of every register transfer and the injected faults. Driven by a
// platform::Clock, so it runs in virtual time in tests and in real time in
// emulation mode and benchmarks.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/DeviceTime.h"
#include "sim/RegisterDevice.h"
#include "sim/TouchpadCore.h"
#include "sim/TouchpadParams.h"

namespace sim {

class Touchpad : public RegisterDevice {
public:
    static constexpr std::uint8_t kBusSelectRegister = 0xFE;
    static constexpr std::uint8_t kPageSelectRegister = 0xFF;

    // The parameters must be valid (ValidateParams); a new device holds a valid
    // firmware with the parameters' build ID and runs it.
    Touchpad(const TouchpadParams& params, platform::Clock& clock);

    bool ReadRegisters(std::uint16_t address, std::uint8_t* data, std::size_t length) override;
    bool WriteRegisters(std::uint16_t address, const std::uint8_t* data,
                        std::size_t length) override;
    std::uint8_t CurrentPage() const override;
    bool WaitForAttention(std::uint32_t timeoutMs) override;
    bool AttentionPending() const override;
    std::size_t SubDeviceCount() const override { return m_cores.size(); }

    const TouchpadParams& Params() const { return m_params; }
    // Sets the faults; access numbers count from here on.
    void SetFaults(const TouchpadFaults& faults);
    const TouchpadFaults& Faults() const { return m_faults; }
    // Register accesses since the faults were last set.
    std::uint64_t AccessCount() const;
    std::size_t SelectedSubDevice() const;

    TouchpadCore& Core(std::size_t index) { return *m_cores.at(index); }
    const TouchpadCore& Core(std::size_t index) const { return *m_cores.at(index); }
    DeviceTime& Time() { return m_time; }

private:
    // Counts the access, lets its transfer time pass and applies the faults;
    // false when the access fails.
    bool BeginAccess();
    void UpdateLocked();
    std::uint8_t PageOf(std::uint16_t address) const;
    std::int64_t NextCompletionLocked() const;

    TouchpadParams m_params;
    TouchpadFaults m_faults;
    DeviceTime m_time;
    std::vector<std::unique_ptr<TouchpadCore>> m_cores;
    std::size_t m_selected = 0;
    std::uint8_t m_page = 0;
    bool m_attention = false;
    std::uint64_t m_accesses = 0;
    mutable std::recursive_mutex m_mutex;
};

}  // namespace sim
