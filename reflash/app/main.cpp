// KorvantelReflash's composition root: the Linux backends (or, in emulation
// mode, the emulated touchpad) are wired into the default platform, then the
// application runs and its result becomes the exit status.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Lib/Localizer.h"
#include "Lib/Trace.h"
#include "platform/Component.h"
#include "platform/ConsoleText.h"
#include "platform/Hid.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "platform/SmbDriver.h"
#include "platform/posix/DisplayEnvironment.h"
#include "platform/posix/PosixInterruptGate.h"
#include "platform/posix/SharedLibrary.h"
#include "platform/posix/component/PosixComponentLoader.h"
#include "platform/posix/hid/HidrawHost.h"
#include "platform/posix/resources/LinuxResources.h"
#include "platform/posix/smb/I2cSmbDriver.h"
#include "platform/posix/system/LinuxSystem.h"
#include "reflash/app/AppText.h"
#include "reflash/app/DialogMode.h"
#include "reflash/app/EmulationBackends.h"
#include "reflash/app/EngineReflashOperations.h"
#include "reflash/app/KorvantelReflashApp.h"
#include "reflash/app/LazyWindows.h"
#include "reflash/app/SystemTransportFactory.h"
#include "reflash/res/ProgramResources.h"

namespace {

// Every backend the program uses, alive until main returns.
struct Backends {
    std::unique_ptr<platform::Resources> resources;
    std::unique_ptr<LazyWindows> windows;
    std::unique_ptr<platform::Power> power;
    std::unique_ptr<platform::SystemControl> system;
    std::unique_ptr<platform::SessionEvents> session;
    std::unique_ptr<platform::HidHost> hid;
    std::unique_ptr<platform::SmbDriver> smb;
    std::unique_ptr<platform::ComponentLoader> components;
    std::unique_ptr<EmulationBackends> emulation;
    std::unique_ptr<platform::InterruptGate> interrupts;
};

constexpr UINT kInterruptHeld = 1320;

// Told once when a signal to end the program comes while the flash is written.
void NoticeHeldInterrupt() {
    const std::string text = LoadAppString(kInterruptHeld);
    // Isolated as right-to-left where the language is, as the console's boxes are.
    const bool rtl = CLocalizer::IsRTL() != FALSE;
    platform::ConsoleText::Write(
        stderr, std::string("\n") + (rtl ? "\u2067" : "") + text + (rtl ? "\u2069" : "") + "\n");
    TRACE_LINE(TRACE_ERROR,
               "Signal %d received while the flash is written: the reflash continues, the "
               "program ends when it is over.\n",
               platform::PosixInterruptGate::Pending());
}

void WireInterrupts(Backends& backends, platform::Platform& target) {
    EmulationBackends* emulation = backends.emulation.get();
    backends.interrupts =
        std::make_unique<platform::PosixInterruptGate>(NoticeHeldInterrupt, [emulation] {
            TRACE_LINE(TRACE_ERROR,
                       "The reflash is over and its outcome told: the program ends on signal "
                       "%d.\n",
                       platform::PosixInterruptGate::Pending());
            if (emulation)
                emulation->SaveState();
        });
    target.interrupts = backends.interrupts.get();
}

// A second copy ends without a box, as on Windows; on the console a script
// could not tell that from a run that did nothing, so it says so.
void NoticeOtherCopy() {
    if (platform::WindowsWanted())
        return;
    std::fputs(
        "KorvantelReflash: another copy of the program is running; this one does not "
        "start.\n",
        stderr);
    std::fflush(stderr);
}

// Why no window can be shown, when none can: a console asked for is not a
// missing display.
UnavailableDialogMode::Reason NoWindowReason() {
    return platform::ConsoleChosen() ? UnavailableDialogMode::Reason::ConsoleChosen
                                     : UnavailableDialogMode::Reason::NoDisplay;
}

// Windows come from their module, loaded when the first one is shown; until
// then, and without a display, boxes go to the console.
void WireWindows(Backends& backends, platform::Platform& target, int argc, char** argv) {
    const std::string module =
        platform::SharedLibrary::ProgramDirectory() + "/" KORVANTEL_WINDOW_MODULE;
    backends.windows =
        std::make_unique<LazyWindows>(module, platform::WindowsWanted(), NoWindowReason(), argc,
                                      argv, *target.ui, target.session);
    target.ui = &backends.windows->Boxes();
}

void WireSystem(Backends& backends, platform::Platform& target) {
    backends.resources = platform::MakeLinuxResources(korres::ProgramResources());
    target.resources = backends.resources.get();
    backends.power = platform::CreateLinuxPower();
    backends.system = platform::CreateLinuxSystemControl();
    backends.session = platform::CreateLinuxSessionEvents();
    target.power = backends.power.get();
    target.system = backends.system.get();
    target.session = backends.session.get();
}

// False when emulation was asked for and its state file cannot be used.
bool WireTransports(Backends& backends, platform::Platform& target) {
    const char* statePath = std::getenv("KORVANTEL_EMULATE");
    if (statePath && *statePath) {
        std::string error;
        backends.emulation = EmulationBackends::Open(statePath, error);
        if (!backends.emulation) {
            std::fprintf(stderr, "KorvantelReflash: cannot use the emulated touchpad in %s: %s\n",
                         statePath, error.c_str());
            return false;
        }
        backends.emulation->Install(target);
        return true;
    }
    backends.hid = platform::CreateHidrawHost();
    if (target.registry)
        backends.smb = platform::CreateLinuxSmbDriver(*target.registry);
    backends.components = platform::MakePosixComponentLoader();
    target.hid = backends.hid.get();
    target.smb = backends.smb.get();
    target.components = backends.components.get();
    return true;
}

// The program's run on the default platform, whose services it replaces; the
// caller puts the original ones back on every way out.
int Run(platform::Platform& target, int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // --help and --version answer on standard output before anything else is
    // wired: beside a running copy, with or without a display.
    if (const auto option = kor::FindStandardOption(arguments);
        option != kor::StandardOption::None) {
        const auto resources = platform::MakeLinuxResources(korres::ProgramResources());
        target.resources = resources.get();
        return CKorvantelReflashApp::AnswerStandardOption(option, stdout);
    }
    // The single-instance marker comes first, before anything is touched.
    std::unique_ptr<platform::NamedMutex> mutex;
    const CKorvantelReflashApp::RunLock lock =
        CKorvantelReflashApp::TakeRunLock(target.process, mutex);

    // A second copy ends at once, so it wires nothing; one that cannot tell
    // only needs its texts and boxes to say so.
    Backends backends;
    if (lock != CKorvantelReflashApp::RunLock::OtherCopyRuns) {
        WireSystem(backends, target);
        WireWindows(backends, target, argc, argv);
    }
    if (lock == CKorvantelReflashApp::RunLock::Free) {
        if (!WireTransports(backends, target))
            return 1;
        WireInterrupts(backends, target);
    }

    SystemTransportFactory transports;
    EngineReflashOperations engine;
    // The dialogs need windows; without a display, dialog mode says so and ends.
    UnavailableDialogMode noWindows(NoWindowReason());
    DialogMode& dialogs = backends.windows ? backends.windows->Dialogs() : noWindows;
    int exitCode = 0;
    {
        CKorvantelReflashApp app(transports, engine, dialogs);
        // A state file that cannot be written would lose a reflash: refused before it starts.
        if (backends.emulation)
            app.RefuseReflash(backends.emulation->ReadOnlyReason());
        // Each argument is one token, so a path with spaces stays whole.
        app.InitInstance(lock, arguments);
        exitCode = app.ExitCode();
    }
    if (lock == CKorvantelReflashApp::RunLock::OtherCopyRuns)
        NoticeOtherCopy();
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    platform::Platform& target = platform::DefaultPlatform();
    const platform::Platform original = target;
    const int exitCode = Run(target, argc, argv);
    // The backends are gone with Run: nothing may reach them afterwards.
    target = original;
    return exitCode;
}
