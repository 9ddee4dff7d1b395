// The process on Windows: kernel mutexes, the toolhelp snapshot for the parent,
// the parent's console and the shell's common application data folder.
#pragma once

#include "platform/Process.h"

namespace platform {

class Win32Process : public Process {
public:
    std::unique_ptr<NamedMutex> CreateNamedMutex(std::string_view name,
                                                 bool& alreadyExists) override;
    std::uint32_t ParentProcessId() override;
    // KORVANTEL_COMMON_APPDATA (a Windows path) overrides the system's folder.
    std::string CommonAppDataFolder() override;
    std::string ProgramFolder() override;
    bool AttachParentConsole() override;
};

}  // namespace platform
