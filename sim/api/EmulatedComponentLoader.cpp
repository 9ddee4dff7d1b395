/*
 * Hands out emulated component objects that share one driver, so they all act on the same touchpad
 * and backdoor state.
 */
#include "sim/api/EmulatedComponentLoader.h"

#include "sim/api/EmulatedKorObjects.h"

namespace sim {

EmulatedComponentLoader::EmulatedComponentLoader(std::shared_ptr<EmulatedDriver> driver)
    : m_driver(std::move(driver)) {}

std::unique_ptr<EmulatedComponentLoader> EmulatedComponentLoader::Open(const std::string& statePath,
                                                                       platform::Clock& clock) {
    // The driver's own error text is not requested here, so the caller learns of a failed load
    // only through the null result.
    std::shared_ptr<EmulatedDriver> driver = EmulatedDriver::OpenStateFile(statePath, clock);
    return driver ? std::make_unique<EmulatedComponentLoader>(std::move(driver)) : nullptr;
}

HRESULT EmulatedComponentLoader::CreateInstance(const char* progId, const platform::Guid& iid,
                                                void** object) {
    return CreateEmulatedKorObject(m_driver, progId, iid, object);
}

}  // namespace sim
