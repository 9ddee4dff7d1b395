// The emulated driver a component library serves: the one over the state file
// the caller names now. Both the Linux library and the Windows server use it.
#pragma once

#include <memory>
#include <string>

#include "sim/api/EmulatedDriver.h"

namespace platform {
class Clock;
}

namespace sim {

// The driver over the touchpad of `statePath`, opened on the first call for
// that path and kept for later calls; a new path replaces it, an empty path or
// a file that cannot be loaded gives null. Objects made earlier keep their own
// driver (and its file) alive until they are released. Thread-safe.
std::shared_ptr<EmulatedDriver> StateFileDriver(const std::string& statePath,
                                                platform::Clock& clock);

}  // namespace sim
