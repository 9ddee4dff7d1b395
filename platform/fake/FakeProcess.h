// A process double: named mutexes live in this object, folders are given.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/Process.h"

namespace platform {

// Answers process queries from public fields that the caller sets beforehand. Mutex names are
// really tracked, so a second creation under one name reports that it already exists while the
// first handle lives.
class FakeProcess : public Process {
public:
    std::unique_ptr<NamedMutex> CreateNamedMutex(std::string_view name,
                                                 bool& alreadyExists) override;
    std::uint32_t ParentProcessId() override { return parentProcessId; }
    std::string CommonAppDataFolder() override { return commonAppData; }
    std::string ProgramFolder() override { return programFolder; }
    bool AttachParentConsole() override { return hasConsole; }

    bool MutexHeld(const std::string& name) const;

    std::uint32_t parentProcessId = 1;
    std::string commonAppData;
    std::string programFolder;
    bool hasConsole = false;

private:
    class Mutex;
    mutable std::mutex m_mutex;
    // Maps each name to its number of live handles. Shared ownership lets a handle outlive this
    // object.
    std::shared_ptr<std::map<std::string, int>> m_held =
        std::make_shared<std::map<std::string, int>>();
};

}  // namespace platform
