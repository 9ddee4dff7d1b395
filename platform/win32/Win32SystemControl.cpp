#include "platform/win32/Win32SystemControl.h"

#include <windows.h>
// windows.h first: the shell's header builds on it.
#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/Environment.h"
#include "platform/win32/WideText.h"

namespace platform {

namespace {

class ProcessToken {
public:
    ProcessToken() {
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY,
                                &m_handle))
            m_handle = nullptr;
    }
    ~ProcessToken() {
        if (m_handle)
            ::CloseHandle(m_handle);
    }
    ProcessToken(const ProcessToken&) = delete;
    ProcessToken& operator=(const ProcessToken&) = delete;

    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle = nullptr;
};

// Forced shutdown, planned, for a hardware change.
constexpr UINT kShutdownFlags = EWX_SHUTDOWN | EWX_FORCE;
constexpr DWORD kShutdownReason = SHTDN_REASON_FLAG_PLANNED | SHTDN_REASON_MAJOR_HARDWARE;

// The shell takes the file unquoted; the portable code may quote it.
std::string Unquoted(std::string_view file) {
    if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
        file = file.substr(1, file.size() - 2);
    return std::string(file);
}

}  // namespace

Win32SystemControl::Win32SystemControl(std::string powerOffRecord)
    : m_powerOffRecord(std::move(powerOffRecord)) {}

bool Win32SystemControl::HasShutdownPrivilege() {
    ProcessToken token;
    if (!token.Get())
        return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!::LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid))
        return false;
    ::SetLastError(ERROR_SUCCESS);
    ::AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
    // Success with ERROR_NOT_ALL_ASSIGNED means the privilege is not held.
    return ::GetLastError() == ERROR_SUCCESS;
}

bool Win32SystemControl::PowerOff() {
    if (!m_powerOffRecord.empty()) {
        // Binary: the record reads the same as on Linux.
        std::ofstream out(std::filesystem::path(Wide(m_powerOffRecord)),
                          std::ios::app | std::ios::binary);
        out << "PowerOff\n";
        return static_cast<bool>(out.flush());
    }
    return ::ExitWindowsEx(kShutdownFlags, kShutdownReason) != FALSE;
}

bool Win32SystemControl::ShellOpen(std::string_view file, std::string_view parameters) {
    const std::wstring target = Wide(Unquoted(file));
    const std::wstring arguments = Wide(parameters);
    const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
        nullptr, L"open", target.c_str(), arguments.c_str(), nullptr, SW_SHOWNORMAL));
    // The shell reports success as a value above 32.
    return result > 32;
}

std::unique_ptr<SystemControl> CreateWin32SystemControl() {
    return std::make_unique<Win32SystemControl>(
        LookupEnvironment("KORVANTEL_POWEROFF_RECORD").value_or(""));
}

}  // namespace platform
