// KorvantelReflash's composition root: the Linux backends (or, in emulation
// mode, the emulated touchpad) are wired into the default platform, then the
// application runs and its result becomes the exit status.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DialogMode.h"
#include "EmulationBackends.h"
#include "EngineReflashOperations.h"
#include "KorvantelReflashApp.h"
#include "LinuxTransportFactory.h"
#include "platform/Component.h"
#include "platform/Hid.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "platform/SmbDriver.h"
#include "platform/posix/component/PosixComponentLoader.h"
#include "platform/posix/hid/HidrawHost.h"
#include "platform/posix/resources/LinuxResources.h"
#include "platform/posix/smb/I2cSmbDriver.h"
#include "platform/posix/system/LinuxSystem.h"
#include "platform/posix/wx/WxRuntime.h"
#include "platform/posix/wx/WxUserInterface.h"
#include "reflash/res/ProgramResources.h"
#include "reflash/ui/wx/WxDialogMode.h"

namespace {

// Every backend the program uses, alive until main returns.
struct Backends {
    std::unique_ptr<platform::Resources> resources;
    std::unique_ptr<platform::WxRuntime> windows;
    std::unique_ptr<platform::UserInterface> windowBoxes;
    std::unique_ptr<platform::Power> power;
    std::unique_ptr<platform::SystemControl> system;
    std::unique_ptr<platform::SessionEvents> session;
    std::unique_ptr<platform::HidHost> hid;
    std::unique_ptr<platform::SmbDriver> smb;
    std::unique_ptr<platform::ComponentLoader> components;
    std::unique_ptr<EmulationBackends> emulation;
};

void WireWindows(Backends& backends, platform::Platform& target, int argc, char** argv) {
    // Windows when a display is there; otherwise boxes go to the console.
    if (!platform::WindowsWanted())
        return;
    backends.windows = std::make_unique<platform::WxRuntime>(argc, argv);
    if (!backends.windows->Ok())
        return;
    backends.windowBoxes = platform::CreateWxUserInterface();
    target.ui = backends.windowBoxes.get();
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

}  // namespace

int main(int argc, char** argv) {
    platform::Platform& target = platform::DefaultPlatform();
    const platform::Platform original = target;
    // The single-instance marker comes first, before anything is touched.
    bool otherCopyRuns = false;
    std::unique_ptr<platform::NamedMutex> mutex;
    if (target.process)
        mutex = target.process->CreateNamedMutex(CKorvantelReflashApp::kMutexName, otherCopyRuns);

    // A second copy ends at once, so it wires nothing.
    Backends backends;
    if (!otherCopyRuns) {
        WireSystem(backends, target);
        WireWindows(backends, target, argc, argv);
        if (!WireTransports(backends, target))
            return 1;
    }

    LinuxTransportFactory transports;
    EngineReflashOperations engine;
    // The dialogs need windows; without a display, dialog mode says so and ends.
    std::unique_ptr<DialogMode> dialogs;
    if (backends.windowBoxes)
        dialogs = std::make_unique<korui::WxDialogMode>(target.session);
    else
        dialogs = std::make_unique<UnavailableDialogMode>();
    int exitCode = 0;
    {
        CKorvantelReflashApp app(transports, engine, *dialogs);
        // Each argument is one token, so a path with spaces stays whole.
        app.InitInstance(otherCopyRuns, std::vector<std::string>(argv + 1, argv + argc));
        exitCode = app.ExitCode();
    }
    // The backends go when main returns: nothing may reach them afterwards.
    target = original;
    return exitCode;
}
