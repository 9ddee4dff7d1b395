/*
 * Starts a child process with its output going to files in a temporary folder, waits for it, and
 * hands back its exit status and what it wrote. Run prepares the handles, command line and
 * environment block, passes them to StartProcess, and reads the files only after a normal end.
 * When the start or the wait fails, the outcome's error text carries a message instead.
 */
#include "tests/win/ProgramRun.h"

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/OwnedHandle.h"
#include "platform/win32/WideText.h"
#include "tests/support/TempDir.h"
#include "tests/win/ProcessStart.h"

#include <windows.h>

namespace wintest {

namespace {

using platform::Narrow;
using platform::Wide;
using Handle = platform::OwnedHandle;

HANDLE InheritableFile(const std::wstring& path, DWORD access, DWORD disposition) {
    // TRUE makes the handle inheritable; without it the child could not use the file as a standard
    // stream.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The caller's environment with the changes, as the zero-separated block
// CreateProcessW takes.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& change) {
    std::map<std::wstring, std::wstring> variables;
    wchar_t* current = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = current; entry && *entry; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        // Searching from 1 splits such an entry into the name "=C:" and the value "C:\...", so it
        // survives the rebuild.
        const auto equals = text.find(L'=', 1);  // "=C:=C:\..." entries start with '='
        if (equals != std::wstring::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    ::FreeEnvironmentStringsW(current);
    for (const auto& [name, value] : change) {
        // Names compare without regard to case.
        for (auto it = variables.begin(); it != variables.end();) {
            // Dropping every spelling first keeps a change to "PATH" from leaving the caller's
            // "Path" beside it.
            it = _wcsicmp(it->first.c_str(), Wide(name).c_str()) == 0 ? variables.erase(it)
                                                                      : std::next(it);
        }
        if (!value.empty())
            variables[Wide(name)] = Wide(value);
    }
    std::wstring block;
    for (const auto& [name, value] : variables)
        block += name + L"=" + value + L'\0';
    // Ends the block after the last entry's own zero: A=1 and B=2 give "A=1\0B=2\0\0".
    block += L'\0';
    return block;
}

// Under Wine the files a program wrote stay busy for a moment after its end,
// and a folder removed at once would be left behind.
void RemoveWhenFree(const std::string& folder) {
    // Tries for about two seconds, 40 times 50 ms, then gives up silently; the error_code
    // overloads report a busy file without throwing.
    for (int attempt = 0; attempt < 40; ++attempt) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (!std::filesystem::exists(folder, error))
            return;
        ::Sleep(50);
    }
}

}  // namespace

Outcome Run(const ProgramRun& run) {
    Outcome outcome;
    testsupport::TempDir capture;
    const std::wstring outPath = Wide(capture.File("out"));
    const std::wstring errPath = Wide(capture.File("err"));
    {
        // The block ends these handles' scope before the files are read and their folder is
        // removed.
        Handle in(InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING));
        Handle out(InheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS));
        Handle err(InheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS));
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.Get();
        startup.hStdOutput = out.Get();
        startup.hStdError = err.Get();
        // A local, writable copy, because CreateProcessW may modify the command line it is given.
        std::wstring commandLine = Wide(run.commandLine);
        std::wstring environment = EnvironmentBlock(run.change);
        const std::wstring folder = Wide(run.folder);
        PROCESS_INFORMATION process{};
        // The block holds wide characters, which the system expects only with
        // CREATE_UNICODE_ENVIRONMENT. A null folder starts the child in the caller's current one.
        if (!StartProcess(commandLine, TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                          environment.data(), folder.empty() ? nullptr : folder.c_str(), startup,
                          process)) {
            outcome.err = "CreateProcessW failed with error " + std::to_string(::GetLastError());
            return outcome;
        }
        Handle processHandle(process.hProcess);
        Handle threadHandle(process.hThread);
        if (::WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
            ::TerminateProcess(process.hProcess, 255);
            outcome.err = "the program did not end within two minutes";
            return outcome;
        }
        DWORD status = 0;
        ::GetExitCodeProcess(process.hProcess, &status);
        // long has 32 bits on Windows, so large exit codes turn negative: 0xC0000005 becomes
        // -1073741819.
        outcome.status = static_cast<long>(status);
    }
    outcome.out = testsupport::ReadFile(capture.File("out"));
    outcome.err = testsupport::ReadFile(capture.File("err"));
    RemoveWhenFree(capture.Path());
    return outcome;
}

std::string ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // From C:\b\tests\t.exe the first parent is C:\b\tests, the second C:\b, giving C:\b\bin.
    return (std::filesystem::path(path).parent_path().parent_path() / "bin").string();
}

}  // namespace wintest
