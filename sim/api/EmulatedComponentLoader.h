// Creates the emulated driver's objects in the program's own process, for the
// program's emulation mode and for tests.
#pragma once

#include <memory>
#include <string>

#include "platform/Component.h"
#include "sim/api/EmulatedDriver.h"

namespace sim {

class EmulatedComponentLoader : public platform::ComponentLoader {
public:
    explicit EmulatedComponentLoader(std::shared_ptr<EmulatedDriver> driver);
    // Over the touchpad of a state file (emulation mode); null when the file
    // cannot be loaded.
    static std::unique_ptr<EmulatedComponentLoader> Open(const std::string& statePath,
                                                         platform::Clock& clock);

    HRESULT InitializeThread() override { return platform::S_OK; }
    HRESULT CreateInstance(const char* progId, const platform::Guid& iid, void** object) override;

private:
    std::shared_ptr<EmulatedDriver> m_driver;
};

}  // namespace sim
