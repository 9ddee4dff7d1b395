// A register file and nothing else: enough to show what a transport moves.
#pragma once

#include <array>
#include <cstring>

#include "sim/RegisterDevice.h"

namespace smbtest {

// The address space is one flat array with no page register: a 16-bit address already names any of
// the 0x10000 bytes.
class MemoryRegisterDevice : public sim::RegisterDevice {
public:
    bool ReadRegisters(std::uint16_t address, std::uint8_t* data, std::size_t length) override {
        // The sum is formed in std::size_t and so does not wrap at 16 bits: two bytes at 0xFFFF
        // give 0x10001 and are refused, with nothing copied.
        if (failing || address + length > registers.size())
            return false;
        std::memcpy(data, &registers[address], length);
        return true;
    }
    bool WriteRegisters(std::uint16_t address, const std::uint8_t* data,
                        std::size_t length) override {
        if (failing || address + length > registers.size())
            return false;
        std::memcpy(&registers[address], data, length);
        return true;
    }
    std::uint8_t CurrentPage() const override { return 0; }
    bool WaitForAttention(std::uint32_t) override { return false; }
    bool AttentionPending() const override { return false; }
    std::size_t SubDeviceCount() const override { return 1; }

    std::array<std::uint8_t, 0x10000> registers{};
    // A test sets this to make reads and writes fail without touching the array.
    bool failing = false;
};

}  // namespace smbtest
