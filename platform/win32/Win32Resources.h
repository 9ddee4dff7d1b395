// Resources from a module's own resource section (string tables, raw data), and
// the user's interface language from the system.
#pragma once

#include <memory>
#include <vector>

#include "platform/Resources.h"

namespace platform {

class Win32Resources : public Resources {
public:
    // `module` null: the running program. `userLanguages` empty: the system's
    // user interface language.
    explicit Win32Resources(void* module = nullptr, std::vector<std::uint16_t> userLanguages = {});

    std::optional<ResourceKey> Find(std::uint16_t type, std::uint16_t id,
                                    std::uint16_t language) override;
    std::optional<ResourceKey> FindForUser(std::uint16_t type, std::uint16_t id) override;
    std::optional<std::span<const std::uint8_t>> Load(const ResourceKey& key) override;

private:
    bool Has(std::uint16_t type, std::uint16_t id, std::uint16_t language) const;

    void* m_module;
    std::vector<std::uint16_t> m_userLanguages;
};

// A backend on the running program that lives for the rest of the process,
// ready for Platform::resources.
Resources* MakeWin32Resources();

}  // namespace platform
