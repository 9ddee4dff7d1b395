// The system's registry, read-only.
#pragma once

#include "platform/Registry.h"

namespace platform {

class Win32Registry : public Registry {
public:
    // False also when the key exists but cannot be opened for reading.
    bool KeyExists(RegistryRoot root, std::u16string_view path) override;
    // The data comes as raw bytes, with the type beside it.
    std::optional<RegistryValue> QueryValue(RegistryRoot root, std::u16string_view keyPath,
                                            std::u16string_view valueName) override;
};

}  // namespace platform
