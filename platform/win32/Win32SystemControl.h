// Shutdown through the token's shutdown privilege and ExitWindowsEx; programs
// started through the shell. When `powerOffRecord` names a file, a power-off
// request is appended there instead of reaching the system (tests set it).
#pragma once

#include <memory>
#include <string>

#include "platform/SystemControl.h"

namespace platform {

class Win32SystemControl : public SystemControl {
public:
    explicit Win32SystemControl(std::string powerOffRecord);

    bool HasShutdownPrivilege() override;
    bool PowerOff() override;
    bool ShellOpen(std::string_view file, std::string_view parameters) override;

private:
    std::string m_powerOffRecord;
};

// Reads KORVANTEL_POWEROFF_RECORD.
std::unique_ptr<SystemControl> CreateWin32SystemControl();

}  // namespace platform
