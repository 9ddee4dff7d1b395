#include "platform/Platform.h"
#include "platform/posix/ConsoleUserInterface.h"
#include "platform/posix/FileRegistry.h"
#include "platform/posix/PosixProcess.h"
#include "platform/posix/SystemClock.h"

namespace platform {

namespace {

// Backends live for the whole process; they are never destroyed, so objects
// torn down at exit may still reach them.
template <typename T, typename... Args>
T* Forever(Args&&... args) {
    return new T(std::forward<Args>(args)...);
}

Platform MakeDefault() {
    Platform p;
    p.clock = Forever<SystemClock>();
    p.registry =
        Forever<FileRegistry>(FileRegistry::DefaultMachineFile(), FileRegistry::DefaultUserFile());
    p.process = Forever<PosixProcess>();
    p.ui = Forever<ConsoleUserInterface>();
    return p;
}

}  // namespace

Platform& DefaultPlatform() {
    static Platform platform = MakeDefault();
    return platform;
}

}  // namespace platform
