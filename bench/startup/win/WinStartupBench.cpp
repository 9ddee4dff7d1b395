// Start-up of KorvantelReflash.exe's console command line on Windows (run it
// under Wine): each command runs as a child process several times; the report
// gives the median and the slowest wall time, and the DLLs the system loaded
// into one more run, watched as its debugger, and whether user32 was one (the
// window system). A bare mingw program is the floor, and one that loads the
// DLLs the program used to import at start shows what they cost.
// --smoke runs each command once, to keep the benchmark working in the test run.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bench/startup/StartupOptions.h"
#include "platform/win32/ModuleFile.h"
#include "platform/win32/OwnedHandle.h"
#include "platform/win32/WideText.h"

namespace {

namespace fs = std::filesystem;
using platform::Narrow;
using platform::OwnedHandle;

struct Command {
    std::string label;
    std::wstring commandLine;
};

// Starts `commandLine` with its standard handles on NUL; false when it cannot start.
bool Start(std::wstring commandLine, DWORD flags, PROCESS_INFORMATION& process) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    OwnedHandle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                  nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul.Get();
    return ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                            flags | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process) != 0;
}

// One run: its wall time in milliseconds and its exit status (-1: did not start).
double TimedRun(const std::wstring& commandLine, long& status) {
    const auto start = std::chrono::steady_clock::now();
    PROCESS_INFORMATION process{};
    status = -1;
    if (Start(commandLine, 0, process)) {
        OwnedHandle processHandle(process.hProcess);
        OwnedHandle threadHandle(process.hThread);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        status = static_cast<long>(code);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

std::string FileNameOf(HANDLE file) {
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD length = ::GetFinalPathNameByHandleW(file, path, MAX_PATH * 2, 0);
    if (length == 0 || length >= MAX_PATH * 2)
        return "?";
    std::string name = Narrow(fs::path(path).filename().wstring());
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// The DLLs the system loads into one run, as its debugger is told of them.
std::set<std::string> LoadedDlls(const std::wstring& commandLine) {
    std::set<std::string> names;
    PROCESS_INFORMATION process{};
    if (!Start(commandLine, DEBUG_ONLY_THIS_PROCESS, process))
        return names;
    OwnedHandle processHandle(process.hProcess);
    OwnedHandle threadHandle(process.hThread);
    for (bool running = true; running;) {
        DEBUG_EVENT event{};
        if (!::WaitForDebugEvent(&event, 60000))
            break;
        DWORD answer = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile) {
                    names.insert(FileNameOf(event.u.LoadDll.hFile));
                    ::CloseHandle(event.u.LoadDll.hFile);
                }
                break;
            case CREATE_PROCESS_DEBUG_EVENT:
                if (event.u.CreateProcessInfo.hFile)
                    ::CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            case EXCEPTION_DEBUG_EVENT:
                // The loader's own breakpoint is the debugger's; the rest the program's.
                if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                    answer = DBG_EXCEPTION_NOT_HANDLED;
                break;
            case EXIT_PROCESS_DEBUG_EVENT:
                running = false;
                break;
            default:
                break;
        }
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, answer);
    }
    return names;
}

std::wstring Quoted(const fs::path& program) {
    return L"\"" + program.wstring() + L"\"";
}

void SetVariable(const wchar_t* name, const std::wstring& value) {
    ::SetEnvironmentVariableW(name, value.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    StartupOptions options;
    if (!ParseStartupOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: win_startup_bench [--runs N] [--verbose] [--smoke]\n");
        return 2;
    }
    const int runs = options.runs;
    const bool verbose = options.verbose;

    // Everything the program touches lives in a scratch folder.
    const fs::path here = fs::path(platform::ModuleFileName(nullptr)).parent_path();
    const fs::path bin = here.parent_path() / "bin";
    const fs::path scratch = fs::temp_directory_path() /
                             ("korvantel-startup-" + std::to_string(::GetCurrentProcessId()));
    std::error_code error;
    fs::create_directories(scratch / "appdata", error);
    const fs::path state = scratch / "pad.state";
    SetVariable(L"KORVANTEL_UI", L"console");
    SetVariable(L"KORVANTEL_COMMON_APPDATA", (scratch / "appdata").wstring());
    SetVariable(L"KORVANTEL_POWEROFF_RECORD", (scratch / "poweroff").wstring());
    long status = 0;
    TimedRun(Quoted(bin / "korvantel-sim.exe") + L" create " + Quoted(state), status);
    if (status != 0) {
        std::fprintf(stderr, "win_startup_bench: cannot create %s\n", state.string().c_str());
        return 1;
    }
    SetVariable(L"KORVANTEL_EMULATE", state.wstring());

    const std::wstring reflash = Quoted(bin / "KorvantelReflash.exe");
    const std::vector<Command> commands = {
        {"bare mingw program", Quoted(here / "win_startup_bare.exe")},
        {"linked to the program's old DLLs", Quoted(here / "win_startup_linked.exe")},
        {"KorvantelReflash --version", reflash + L" --version"},
        {"KorvantelReflash /Q /I HID (emul.)", reflash + L" /Q /I HID"},
        {"KorvantelReflash /Q (emul., COM)", reflash + L" /Q"},
    };
    std::printf("%-36s %5s %10s %8s %6s %7s\n", "command", "runs", "median ms", "max ms", "DLLs",
                "user32");
    int result = 0;
    for (const auto& command : commands) {
        std::vector<double> ms;
        int failures = 0;
        for (int i = 0; i < runs; ++i) {
            ms.push_back(TimedRun(command.commandLine, status));
            failures += status != 0;
        }
        const std::set<std::string> dlls = LoadedDlls(command.commandLine);
        std::sort(ms.begin(), ms.end());
        std::printf("%-36s %5d %10.1f %8.1f %6zu %7s", command.label.c_str(), runs,
                    ms[ms.size() / 2], ms.back(), dlls.size(),
                    dlls.count("user32.dll") ? "yes" : "no");
        if (failures)
            std::printf("  (%d runs failed)", failures);
        std::printf("\n");
        if (verbose)
            for (const auto& name : dlls)
                std::printf("    %s\n", name.c_str());
        // A benchmark that measured failing runs measured nothing.
        if (failures == runs)
            result = 1;
    }
    fs::remove_all(scratch, error);
    return result;
}
