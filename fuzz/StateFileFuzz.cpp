// The emulator's state file reader; a state it accepts must make a touchpad
// that boots, and write back the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/fake/VirtualClock.h"
#include "sim/TouchpadState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sim::TouchpadState state;
    if (!sim::TouchpadState::FromText(text, state).empty())
        return 0;
    platform::VirtualClock clock;
    if (!state.Create(clock))
        std::abort();  // accepted but unusable
    sim::TouchpadState again;
    if (!sim::TouchpadState::FromText(state.ToText(), again).empty() ||
        again.ToText() != state.ToText())
        std::abort();  // what it writes, it must read back unchanged
    return 0;
}
