// An emulated touchpad kept in a state file between processes: what
// KORVANTEL_EMULATE names. The file is text, one setting per line:
//
//   korvantel-touchpad 1          first line: the format and its version
//   block-size 16                 firmware and configuration block bytes
//   firmware-blocks 64
//   config-blocks 4
//   layout packet                 packet | properties-bit0 | plain
//   bootloader-id 06              two characters
//   board-id 4417                 the product ID is "TM" and these digits
//   build-id 1000                 build ID a new device was made with
//   sub-devices 1
//   strict-erase 0
//   transfer-us 200               device times in microseconds
//   program-us ... erase-all-us ... config-erase-us ... flash-enable-us ...
//   reset-us ... lockdown-us ...
//   device 0 unlocked 0           per sub-device: lock state,
//   device 0 firmware <hex>       the firmware area,
//   device 0 config <hex>         and the configuration area
//
// Lines starting with '#' are comments. The firmware's own build ID and check
// values sit inside its area (see FlashAreaFormat.h); a device read from a file
// starts as after power-on. Saving writes a temporary file beside the target
// and renames it over, so a reader never sees half a file and two writers
// never mix their contents (the last rename wins).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/Touchpad.h"
#include "sim/TouchpadParams.h"

namespace platform {
class Clock;
}

namespace sim {

class TouchpadState {
public:
    struct Device {
        bool unlocked = false;
        std::vector<std::uint8_t> firmware;
        std::vector<std::uint8_t> config;
    };

    TouchpadParams params;
    std::vector<Device> devices;

    // A new device: valid firmware with the parameters' build ID.
    static TouchpadState New(const TouchpadParams& params);
    // What a running touchpad holds now.
    static TouchpadState Capture(const Touchpad& touchpad);
    // A touchpad with this state, started as after power-on.
    std::unique_ptr<Touchpad> Create(platform::Clock& clock) const;
    // Puts the flash contents and lock state into a touchpad of the same shape.
    bool ApplyTo(Touchpad& touchpad) const;

    std::string ToText() const;
    // Empty on success, else what is wrong (with its line).
    static std::string FromText(const std::string& text, TouchpadState& state);

    // The largest state file read: 8 sub-devices of 1 MiB flash each, in hex.
    static constexpr std::size_t kMaxStateFileBytes = 17u * 1024 * 1024;

    // Empty on success, else the reason.
    std::string Save(const std::string& path) const;
    static std::string Load(const std::string& path, TouchpadState& state);

    // The state file named by KORVANTEL_EMULATE, empty when it is not set.
    static std::string EmulationPath();
};

}  // namespace sim
