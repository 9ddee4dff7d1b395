// What the programs need of their own process and its neighbours.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Held for as long as the object lives.
class NamedMutex {
public:
    virtual ~NamedMutex() = default;
};

class Process {
public:
    virtual ~Process() = default;

    // Creates the process-wide mutex of that name (for example "Global\{...}").
    // `alreadyExists` is set when another process holds it. Null on failure.
    virtual std::unique_ptr<NamedMutex> CreateNamedMutex(std::string_view name,
                                                         bool& alreadyExists) = 0;
    virtual std::uint32_t ParentProcessId() = 0;
    // The root of shared application data, where the log folder is made.
    virtual std::string CommonAppDataFolder() = 0;
    // The folder of the running program.
    virtual std::string ProgramFolder() = 0;
    // True when the process can write to its parent's console (a terminal).
    virtual bool AttachParentConsole() = 0;
};

}  // namespace platform
