// System control on Linux: the shutdown privilege of the process, logind's
// power-off, and programs started without a shell.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/SystemControl.h"
#include "platform/posix/system/LogindBus.h"

namespace platform {

class LinuxSystemControl : public SystemControl {
public:
    // `powerOffRecord` non-empty: a power-off request is appended to that file
    // instead of reaching logind (tests and emulation runs).
    LinuxSystemControl(std::shared_ptr<LogindBus> bus, std::function<bool()> privilegeTest,
                       std::string powerOffRecord = "");

    bool HasShutdownPrivilege() override;
    bool PowerOff() override;
    bool ShellOpen(std::string_view file, std::string_view parameters) override;

private:
    std::shared_ptr<LogindBus> m_bus;
    std::function<bool()> m_privilegeTest;
    std::string m_powerOffRecord;
};

}  // namespace platform
