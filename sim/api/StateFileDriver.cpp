/*
 * Keeps one driver for the whole process, guarded by a mutex, and swaps it when the path changes.
 */
#include "sim/api/StateFileDriver.h"

#include <mutex>

namespace sim {

std::shared_ptr<EmulatedDriver> StateFileDriver(const std::string& statePath,
                                                platform::Clock& clock) {
    static std::mutex mutex;
    static std::string openPath;
    static std::shared_ptr<EmulatedDriver> driver;
    std::lock_guard<std::mutex> lock(mutex);
    // A failed open leaves the driver null under the same path, so the next call tries again.
    if (statePath != openPath || (!driver && !statePath.empty())) {
        driver.reset();
        if (!statePath.empty())
            driver = EmulatedDriver::OpenStateFile(statePath, clock);
        openPath = statePath;
    }
    return driver;
}

}  // namespace sim
