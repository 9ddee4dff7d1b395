// The process on Linux: named mutexes are locks on files under /run/lock.
#pragma once

#include "../Process.h"

namespace platform {

class PosixProcess : public Process {
public:
    // `lockFolder` empty: /run/lock when writable, else the temporary folder.
    explicit PosixProcess(std::string lockFolder = "");

    std::unique_ptr<NamedMutex> CreateNamedMutex(std::string_view name,
                                                 bool& alreadyExists) override;
    std::uint32_t ParentProcessId() override;
    std::string CommonAppDataFolder() override;
    std::string ProgramFolder() override;
    bool AttachParentConsole() override;

    // The lock file that stands for a mutex name ("Global\{...}" and other
    // characters unfit for a file name become "_").
    std::string LockFilePath(std::string_view name) const;

private:
    std::string m_lockFolder;
};

}  // namespace platform
