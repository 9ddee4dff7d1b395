// Shutting the system down and starting other programs.
#pragma once

#include <string_view>

namespace platform {

class SystemControl {
public:
    virtual ~SystemControl() = default;

    // True when this process holds the right to shut the system down.
    virtual bool HasShutdownPrivilege() = 0;
    // Asks the system to power off at once, without asking anybody; true when
    // the request was accepted.
    virtual bool PowerOff() = 0;
    // Starts a program the way the shell's "open" verb does, without waiting:
    // `file` is a path as the portable code writes it (it may be quoted and use
    // "\"), `parameters` its command line. False when it could not be started.
    virtual bool ShellOpen(std::string_view file, std::string_view parameters) = 0;
};

}  // namespace platform
