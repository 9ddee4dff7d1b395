// The registry kept in registry-editor files: HKLM from KORVANTEL_HKLM (else
// /etc/korvantel/registry.reg), HKCU from KORVANTEL_HKCU (else
// $XDG_CONFIG_HOME/korvantel/registry.reg). Read once; nothing is written.
#pragma once

#include <string>
#include <vector>

#include "platform/fake/MemoryRegistry.h"

namespace platform {

class FileRegistry : public Registry {
public:
    FileRegistry(const std::string& machineFile, const std::string& userFile);
    // The files the environment names, else the standard places.
    static std::string DefaultMachineFile();
    static std::string DefaultUserFile();

    bool KeyExists(RegistryRoot root, std::u16string_view path) override;
    std::optional<RegistryValue> QueryValue(RegistryRoot root, std::u16string_view keyPath,
                                            std::u16string_view valueName) override;
    // Each file that could not be read and each refused line, in reading order.
    std::vector<RegistryProblem> Problems() const override;

private:
    MemoryRegistry m_store;
    std::vector<RegistryProblem> m_problems;
};

}  // namespace platform
