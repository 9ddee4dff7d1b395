// A registry held in memory: the test double, and the store behind the
// registry-file backend.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/Registry.h"

namespace platform {

class MemoryRegistry : public Registry {
public:
    bool KeyExists(RegistryRoot root, std::u16string_view path) override;
    std::optional<RegistryValue> QueryValue(RegistryRoot root, std::u16string_view keyPath,
                                            std::u16string_view valueName) override;

    // Creates the key and every key above it.
    void AddKey(RegistryRoot root, std::u16string_view path);
    // Creates the key if needed and sets the value.
    void SetValue(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName,
                  RegistryValue value);
    void DeleteValue(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName);
    void Clear();

private:
    struct Key {
        std::map<std::u16string, RegistryValue> values;  // by lower-case name
    };
    static std::u16string Normalize(RegistryRoot root, std::u16string_view path);

    std::mutex m_mutex;
    std::map<std::u16string, Key> m_keys;  // by normalized full path
};

}  // namespace platform
