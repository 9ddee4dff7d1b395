// A system-control double that only records: it never shuts anything down and
// never starts a program.
#pragma once

#include <string>
#include <vector>

#include "platform/SystemControl.h"

namespace platform {

class FakeSystemControl : public SystemControl {
public:
    struct Start {
        std::string file;
        std::string parameters;
    };

    bool HasShutdownPrivilege() override { return privileged; }
    bool PowerOff() override;
    bool ShellOpen(std::string_view file, std::string_view parameters) override;

    bool privileged = true;
    bool powerOffAccepted = true;
    bool startSucceeds = true;

    int powerOffRequests = 0;
    std::vector<Start> starts;
};

}  // namespace platform
