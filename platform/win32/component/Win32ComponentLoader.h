// Creates the driver's component objects through COM: by ProgID, with the
// activation context of the component's manifest beside the program when it
// is there (a private copy shipped with the program), else from the registry.
#pragma once

#include <string>

#include "platform/Component.h"

namespace platform {

class Win32ComponentLoader : public ComponentLoader {
public:
    // Follows the rule above for the running program.
    Win32ComponentLoader();
    // Uses exactly this manifest; empty uses the registry alone.
    explicit Win32ComponentLoader(std::string manifestPath);

    // Puts the calling thread into an apartment until it ends.
    HRESULT InitializeThread() override;
    HRESULT CreateInstance(const char* progId, const Guid& iid, void** object) override;

    const std::string& ManifestPath() const { return m_manifestPath; }

private:
    std::string m_manifestPath;
};

}  // namespace platform
