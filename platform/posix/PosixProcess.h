// The process on Linux. A named mutex is a lock (flock) on a file named after
// it: "Global\..." names in the machine's lock folder /run/lock/korvantel,
// which every account shares, other names in the session's own runtime folder.
#pragma once

#include "platform/Process.h"

namespace platform {

class PosixProcess : public Process {
public:
    // `lockFolder` empty: /run/lock/korvantel, the same for every account and
    // environment, never another (in emulation, KORVANTEL_LOCK_DIR when set).
    // `sessionFolder` empty: $XDG_RUNTIME_DIR, else /run/user/<uid>, else a
    // private folder of this user's in the temporary folder; only a folder
    // that no other account can reach will do.
    explicit PosixProcess(std::string lockFolder = "", std::string sessionFolder = "");

    // Null when the lock cannot be used: a link, a directory or another
    // special file at its path, a file this account cannot open, or a folder
    // where another account could swap the file. Never "free" then.
    std::unique_ptr<NamedMutex> CreateNamedMutex(std::string_view name,
                                                 bool& alreadyExists) override;
    std::uint32_t ParentProcessId() override;
    std::string CommonAppDataFolder() override;
    std::string ProgramFolder() override;
    bool AttachParentConsole() override;

    // The lock file that stands for a mutex name ("Global\{...}" and other
    // characters unfit for a file name become "_").
    std::string LockFilePath(std::string_view name) const;

    // The folder of this user's session locks: private to the account.
    std::string SessionFolder() const;

private:
    std::string m_lockFolder;
    std::string m_sessionFolder;
};

}  // namespace platform
