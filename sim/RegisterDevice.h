// What the transport faces of the emulator need of the emulated touchpad: its
// registers, its attention signal and its reset. The touchpad model implements
// this; each face (register-level, HID, SMB, driver component) speaks its
// transport's language on top of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

class RegisterDevice {
public:
    virtual ~RegisterDevice() = default;

    // Addresses are 16 bits: the register page in the high byte, the register
    // in the low byte. A write of one byte to register 0xFF of any page selects
    // the page (see CurrentPage) as on the real device. False when the access
    // fails (an injected fault, or the device is not answering).
    virtual bool ReadRegisters(std::uint16_t address, std::uint8_t* data, std::size_t length) = 0;
    virtual bool WriteRegisters(std::uint16_t address, const std::uint8_t* data,
                                std::size_t length) = 0;

    // The page last written to the page select register.
    virtual std::uint8_t CurrentPage() const = 0;

    // True when the device has raised its attention signal since the last call;
    // taking it clears it. Waits up to `timeoutMs` (in the model's time) for it.
    virtual bool WaitForAttention(std::uint32_t timeoutMs) = 0;
    virtual bool AttentionPending() const = 0;

    // Which device behind the bus select register answers (0 when there is one).
    virtual std::size_t SubDeviceCount() const = 0;
};

}  // namespace sim
