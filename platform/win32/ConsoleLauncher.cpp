#include "platform/win32/ConsoleLauncher.h"

#include <windows.h>
// windows.h first: the shell's header builds on it.
#include <shellapi.h>

#include <cstdio>

#include "platform/win32/ModuleFile.h"
#include "platform/win32/WideText.h"

namespace platform {

namespace {

// ERROR_ELEVATION_REQUIRED, which the compiler's headers lack.
constexpr DWORD kElevationRequired = 740;

class ProcessHandles {
public:
    ProcessHandles() = default;
    ~ProcessHandles() {
        if (info.hThread)
            ::CloseHandle(info.hThread);
        if (info.hProcess)
            ::CloseHandle(info.hProcess);
    }
    ProcessHandles(const ProcessHandles&) = delete;
    ProcessHandles& operator=(const ProcessHandles&) = delete;

    PROCESS_INFORMATION info{};
};

// Ctrl+C and Ctrl+Break reach every process on the console, the window program
// too: it holds them while the flash is written and ends on them otherwise, so
// the launcher stays to tell its status. A handler, not SetConsoleCtrlHandler
// (nullptr, TRUE): that switch would be inherited and the program would never
// see the keys. Closing the console, log-off and shut-down end the launcher as usual.
BOOL WINAPI LeaveInterruptsToTheProgram(DWORD type) {
    return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

HANDLE StandardHandle(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

std::wstring SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    return message;
}

// The program asks for administrator rights; from a console without them
// Windows will not start it with CreateProcess, only through the shell with the
// user's consent. It then cannot take this console's handles, but it still
// joins the console (its parent is this launcher), and the status still comes
// back here. The shell is loaded only for this.
bool StartElevated(const std::wstring& program, const std::wstring& arguments,
                   PROCESS_INFORMATION& started) {
    using ShellExecuteFn = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
    const HMODULE shell = ::LoadLibraryW(L"shell32.dll");
    const auto execute = shell ? reinterpret_cast<ShellExecuteFn>(reinterpret_cast<void*>(
                                     ::GetProcAddress(shell, "ShellExecuteExW")))
                               : nullptr;
    if (!execute)
        return false;
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof(request);
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NO_CONSOLE | SEE_MASK_FLAG_NO_UI;
    request.lpVerb = L"runas";
    request.lpFile = program.c_str();
    request.lpParameters = arguments.c_str();
    request.nShow = SW_SHOWNORMAL;
    if (!execute(&request) || !request.hProcess)
        return false;
    started.hProcess = request.hProcess;
    return true;
}

}  // namespace

bool JoinLauncherConsole() {
    const std::wstring name = Wide(kConsoleLauncherVariable);
    if (::GetEnvironmentVariableW(name.c_str(), nullptr, 0) == 0)
        return false;
    ::SetEnvironmentVariableW(name.c_str(), nullptr);
    return ::AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
}

std::wstring ArgumentsAfterProgramName(std::wstring_view commandLine) {
    std::size_t at = 0;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        // A quoted name ends at the next quote; it holds no escapes.
        at = commandLine.find(L'"', 1);
        at = at == std::wstring_view::npos ? commandLine.size() : at + 1;
    }
    while (at < commandLine.size() && commandLine[at] != L' ' && commandLine[at] != L'\t')
        ++at;
    while (at < commandLine.size() && (commandLine[at] == L' ' || commandLine[at] == L'\t'))
        ++at;
    return std::wstring(commandLine.substr(at));
}

std::wstring WindowProgramBeside(std::wstring_view launcherPath) {
    const std::size_t slash = launcherPath.find_last_of(L"\\/");
    const std::size_t dot = launcherPath.find_last_of(L'.');
    const bool hasExtension =
        dot != std::wstring_view::npos && (slash == std::wstring_view::npos || dot > slash);
    return std::wstring(launcherPath.substr(0, hasExtension ? dot : launcherPath.size())) + L".exe";
}

int RunWindowProgram(int cannotStartStatus) {
    const std::wstring program = WindowProgramBeside(ModuleFileName(nullptr));
    const std::wstring arguments = ArgumentsAfterProgramName(::GetCommandLineW());
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    ::SetConsoleCtrlHandler(LeaveInterruptsToTheProgram, TRUE);
    ::SetEnvironmentVariableW(Wide(kConsoleLauncherVariable).c_str(), L"1");

    // The program writes where the launcher would: the console, or the files
    // and pipes a script redirected the launcher's output to.
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = StandardHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = StandardHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = StandardHandle(STD_ERROR_HANDLE);
    ProcessHandles child;
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          nullptr, &startup, &child.info) &&
        !(::GetLastError() == kElevationRequired &&
          StartElevated(program, arguments, child.info))) {
        const DWORD error = ::GetLastError();
        std::fprintf(stderr, "%s: cannot start %s: %s\n", Narrow(ModuleFileName(nullptr)).c_str(),
                     Narrow(program).c_str(), Narrow(SystemMessage(error)).c_str());
        return cannotStartStatus;
    }
    DWORD status = static_cast<DWORD>(cannotStartStatus);
    if (::WaitForSingleObject(child.info.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(child.info.hProcess, &status))
        return cannotStartStatus;
    return static_cast<int>(status);
}

}  // namespace platform
