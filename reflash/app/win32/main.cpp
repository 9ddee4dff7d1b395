// KorvantelReflash's composition root on Windows: the Win32 backends (or, in
// emulation mode, the emulated touchpad) are wired into the default platform,
// then the application runs and its result becomes the exit status.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Lib/StandardOptions.h"
#include "Lib/Trace.h"
#include "platform/ConsoleText.h"
#include "platform/Environment.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "platform/win32/CommandLine.h"
#include "platform/win32/ConsoleLauncher.h"
#include "platform/win32/Win32InterruptGate.h"
#include "platform/win32/Win32Power.h"
#include "platform/win32/Win32Resources.h"
#include "platform/win32/Win32SessionEvents.h"
#include "platform/win32/Win32SystemControl.h"
#include "platform/win32/component/Win32ComponentLoader.h"
#include "reflash/app/AppText.h"
#include "reflash/app/DialogMode.h"
#include "reflash/app/EmulationBackends.h"
#include "reflash/app/EngineReflashOperations.h"
#include "reflash/app/KorvantelReflashApp.h"
#include "reflash/app/SystemTransportFactory.h"
#include "reflash/ui/win32/Win32DialogMode.h"

namespace {

// Every backend the program uses, alive until main returns.
struct Backends {
    std::unique_ptr<platform::Power> power;
    std::unique_ptr<platform::SystemControl> system;
    // Fed by the main dialog's own window messages.
    std::unique_ptr<platform::Win32SessionEvents> session;
    std::unique_ptr<EmulationBackends> emulation;
    std::unique_ptr<platform::ComponentLoader> components;
    std::unique_ptr<platform::Win32InterruptGate> interrupts;
};

constexpr UINT kInterruptHeld = 1320;

const char* EventName(platform::ConsoleControl event) {
    switch (event) {
        case platform::ConsoleControl::Interrupt:
            return "Ctrl+C";
        case platform::ConsoleControl::Break:
            return "Ctrl+Break";
        case platform::ConsoleControl::Close:
            return "console close";
        case platform::ConsoleControl::Logoff:
            return "log-off";
        case platform::ConsoleControl::Shutdown:
            return "shut-down";
        case platform::ConsoleControl::Other:
            break;
    }
    return "console event";
}

// Told once when the console asks the program to end while the flash is written.
void WireInterrupts(Backends& backends, platform::Platform& target) {
    EmulationBackends* emulation = backends.emulation.get();
    backends.interrupts = std::make_unique<platform::Win32InterruptGate>(
        [&backends] {
            platform::ConsoleControl event = platform::ConsoleControl::Other;
            backends.interrupts->Pending(event);
            platform::ConsoleText::Write(stderr, "\n" + LoadAppString(kInterruptHeld) + "\n");
            const bool limited = event == platform::ConsoleControl::Close ||
                                 event == platform::ConsoleControl::Logoff ||
                                 event == platform::ConsoleControl::Shutdown;
            TRACE_LINE(TRACE_ERROR,
                       "%s received while the flash is written: the reflash continues%s.\n",
                       EventName(event),
                       limited ? " for as long as Windows lets the program live (about 5 s "
                                 "after a console close, 20 s at log-off or shut-down)"
                               : ", the program ends when it is over");
        },
        [emulation] {
            TRACE_LINE(TRACE_ERROR,
                       "The reflash is over and its outcome told: the program ends on the "
                       "console's request.\n");
            if (emulation)
                emulation->SaveState();
        });
    target.interrupts = backends.interrupts.get();
}

void WireSystem(Backends& backends, platform::Platform& target) {
    target.resources = platform::MakeWin32Resources();
    backends.power = std::make_unique<platform::Win32Power>();
    backends.system = platform::CreateWin32SystemControl();
    backends.session = std::make_unique<platform::Win32SessionEvents>();
    target.power = backends.power.get();
    target.system = backends.system.get();
    target.session = backends.session.get();
}

// The console asked for (KORVANTEL_UI=console) has no dialogs: dialog mode says so.
bool ConsoleChosen() {
    return platform::LookupEnvironment("KORVANTEL_UI").value_or("") == "console";
}

// False when emulation was asked for and its state file cannot be used.
bool WireTransports(Backends& backends, platform::Platform& target) {
    // The driver's objects always come through COM: in emulation mode the
    // emulated driver is a COM server of its own (KorCom.dll beside the program).
    backends.components = std::make_unique<platform::Win32ComponentLoader>();
    target.components = backends.components.get();
    const std::string statePath = platform::LookupEnvironment("KORVANTEL_EMULATE").value_or("");
    if (statePath.empty())
        return true;
    std::string error;
    backends.emulation = EmulationBackends::Open(statePath, error);
    if (!backends.emulation) {
        std::fprintf(stderr, "KorvantelReflash: cannot use the emulated touchpad in %s: %s\n",
                     statePath.c_str(), error.c_str());
        return false;
    }
    backends.emulation->Install(target);
    target.components = backends.components.get();
    return true;
}

// Wires the backends into `target` and runs the program; the caller puts the
// original services back on every way out, before anything can reach the
// backends that end with this function.
int Run(platform::Platform& target) {
    const std::vector<std::string> arguments = platform::CommandLineArguments();
    // --help and --version answer on standard output before anything else is
    // wired, as on Linux: beside a running copy, and from an installed copy
    // that a script asks which version it is.
    if (const auto option = kor::FindStandardOption(arguments);
        option != kor::StandardOption::None) {
        target.resources = platform::MakeWin32Resources();
        return CKorvantelReflashApp::AnswerStandardOption(option, stdout);
    }
    // The single-instance marker comes first, before anything is touched.
    std::unique_ptr<platform::NamedMutex> mutex;
    const CKorvantelReflashApp::RunLock lock =
        CKorvantelReflashApp::TakeRunLock(target.process, mutex);

    // A second copy ends at once, so it wires nothing; one that cannot tell
    // only needs its texts and boxes to say so.
    Backends backends;
    if (lock != CKorvantelReflashApp::RunLock::OtherCopyRuns)
        WireSystem(backends, target);
    if (lock == CKorvantelReflashApp::RunLock::Free) {
        if (!WireTransports(backends, target))
            return 1;
        WireInterrupts(backends, target);
    }

    SystemTransportFactory transports;
    EngineReflashOperations engine;
    UnavailableDialogMode console(UnavailableDialogMode::Reason::ConsoleChosen);
    korwin::Win32DialogMode windows(backends.session.get());
    DialogMode& dialogs = ConsoleChosen() ? static_cast<DialogMode&>(console) : windows;
    CKorvantelReflashApp app(transports, engine, dialogs);
    // A state file that cannot be written would lose a reflash: refused before it starts.
    if (backends.emulation)
        app.RefuseReflash(backends.emulation->ReadOnlyReason());
    app.InitInstance(lock, arguments);
    // No box for a second copy; on the console a script is told why it ended.
    if (lock == CKorvantelReflashApp::RunLock::OtherCopyRuns && ConsoleChosen())
        std::fputs(
            "KorvantelReflash: another copy of the program is running; this one does not "
            "start.\n",
            stderr);
    return app.ExitCode();
}

}  // namespace

int main() {
    // Started by KorvantelReflash.com: its console is ours from the start, for
    // the texts, the answers typed and the console's Ctrl+C.
    platform::JoinLauncherConsole();
    platform::Platform& target = platform::DefaultPlatform();
    const platform::Platform original = target;
    const int exitCode = Run(target);
    target = original;
    return exitCode;
}
