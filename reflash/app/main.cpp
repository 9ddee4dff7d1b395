// KorvantelReflash's composition root: the Linux backends (or the emulated
// touchpad) are wired into the default platform, then the application runs.
#include <memory>
#include <string>
#include <vector>

#include "DialogMode.h"
#include "KorvantelReflashApp.h"
#include "ReflashOperations.h"
#include "TransportFactory.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "platform/SessionEvents.h"
#include "platform/posix/resources/LinuxResources.h"
#include "platform/posix/system/LinuxSystem.h"
#include "platform/posix/wx/WxRuntime.h"
#include "platform/posix/wx/WxUserInterface.h"
#include "reflash/res/ProgramResources.h"
#include "reflash/ui/wx/WxDialogMode.h"

namespace {

// Transports are linked in as they are built; until then none can be reached.
class NoTransportFactory : public TransportFactory {
public:
    std::unique_ptr<CReflashDevice> CreateApiDevice(BOOL) override { return nullptr; }
    std::unique_ptr<CReflashDevice> CreateHidDevice(BOOL) override { return nullptr; }
    std::unique_ptr<CReflashDevice> CreateSmbDevice(BOOL, BOOL, BYTE) override { return nullptr; }
    HRESULT RefreshDriverDevices() override { return -1; }
};

class NoReflashOperations : public ReflashOperations {
public:
    DWORD Reflash(CReflashDevice&, const ReflashRequest&, DWORD&) override { return 7; }
    LONG QueryInfo(CReflashDevice&, DWORD&) override { return 7; }
    BOOL PrepareHandOver(CReflashDevice&) override { return FALSE; }
};

}  // namespace

int main(int argc, char** argv) {
    platform::Platform& system = platform::DefaultPlatform();
    system.resources = platform::MakeLinuxResources(korres::ProgramResources());
    // Windows when a display is there; otherwise boxes go to the console.
    std::unique_ptr<platform::WxRuntime> windows;
    std::unique_ptr<platform::UserInterface> windowBoxes;
    if (platform::WindowsWanted()) {
        windows = std::make_unique<platform::WxRuntime>(argc, argv);
        if (windows->Ok()) {
            windowBoxes = platform::CreateWxUserInterface();
            system.ui = windowBoxes.get();
        }
    }
    bool otherCopyRuns = false;
    std::unique_ptr<platform::NamedMutex> mutex;
    if (system.process)
        mutex = system.process->CreateNamedMutex(CKorvantelReflashApp::kMutexName, otherCopyRuns);

    NoTransportFactory transports;
    NoReflashOperations engine;
    // The dialogs need windows; without a display, dialog mode says so and ends.
    std::unique_ptr<platform::SessionEvents> session;
    std::unique_ptr<DialogMode> dialogs;
    if (windowBoxes) {
        session = platform::CreateLinuxSessionEvents();
        system.session = session.get();
        dialogs = std::make_unique<korui::WxDialogMode>(session.get());
    } else {
        dialogs = std::make_unique<UnavailableDialogMode>();
    }
    CKorvantelReflashApp app(transports, engine, *dialogs);
    // Each argument is one token, so a path with spaces stays whole.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    app.InitInstance(otherCopyRuns, arguments);
    return app.ExitCode();
}
