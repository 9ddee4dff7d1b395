// KorMagn: magnifies the screen round the pointer until the button is let go.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include <cstring>
#include <string>

#include "Lib/Localizer.h"
#include "Lib/StandardOptions.h"
#include "OemModules/KorMagnifier/FailureBoxText.h"
#include "OemModules/KorMagnifier/KorMagnifierApp.h"
#include "OemModules/KorMagnifier/WaylandMagnifierWindow.h"
#include "OemModules/KorMagnifier/X11MagnifierWindow.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/UserInterface.h"
#include "platform/posix/DisplayEnvironment.h"
#include "platform/posix/PosixProcess.h"
#include "platform/posix/resources/LinuxResources.h"
#include "platform/posix/wayland/LensHandover.h"
#include "platform/posix/wayland/PictureScreen.h"
#include "platform/posix/wayland/PortalScreenshot.h"
#include "platform/posix/wx/DisplayProbe.h"
#include "platform/posix/wx/WxRuntime.h"
#include "platform/posix/wx/WxUserInterface.h"
#include "platform/posix/x11/X11Screen.h"
#include "reflash/res/ProgramResources.h"

namespace {

const char kUsage[] =
    "Usage: KorMagn\n"
    "Magnifies the screen round the pointer in a lens that follows it. The next\n"
    "left-button release, Escape or another window taking the focus ends it;\n"
    "Control with the wheel changes the zoom between 2 and 16. Lens size and zoom\n"
    "come from HKCU\\Software\\Korvantel\\KorTPEnh\\Magnifier (Width, Height, Zoom).\n"
    "In a Wayland session the lens shows the desktop's picture from its Screenshot\n"
    "portal; KORVANTEL_MAGNIFIER_BACKEND=x11 or =wayland chooses the backend.\n"
    "\n"
    "       KorMagn --help | --version\n";

// The texts of the Wayland backend's failures, in the user's language.
enum MessageId : UINT {
    IDS_NO_SCREENSHOT_PORTAL = 1340,
    IDS_NO_COMPOSITOR_SUPPORT = 1341,
    IDS_SCREENSHOT_REFUSED = 1342,
};

const char kBackendVariable[] = "KORVANTEL_MAGNIFIER_BACKEND";

// Settings lines that could not be read leave their defaults: one word of
// them, not one per line.
void WarnOfUnreadSettings() {
    platform::Registry* registry = platform::DefaultPlatform().registry;
    const auto problems =
        registry ? registry->Problems() : std::vector<platform::RegistryProblem>{};
    if (!problems.empty())
        std::fprintf(stderr, "KorMagn: warning: %s; those settings keep their defaults.\n",
                     platform::SummarizeRegistryProblems(problems).c_str());
}

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// On standard error, and as a box where the toolkit can show one.
void ShowFailure(int argc, char** argv, UINT id, const std::string& detail) {
    const std::string text = CLocalizer::GetResourceString(id);
    std::fprintf(stderr, "KorMagn: %s\n", text.c_str());
    if (!detail.empty())
        std::fprintf(stderr, "KorMagn: (%s)\n", detail.c_str());
    if (!platform::WindowsWanted() || !platform::WaylandCompositorAnswers())
        return;
    platform::WxRuntime runtime(argc, argv);
    if (!runtime.Ok())
        return;
    // Laid out from the right in Arabic and Hebrew, as the reflash program's boxes.
    const bool rightToLeft = CLocalizer::IsRTL();
    const std::uint32_t direction = rightToLeft ? platform::MB_RIGHT | platform::MB_RTLREADING : 0;
    platform::CreateWxUserInterface()->MessageBox(
        FailureBoxText(text, rightToLeft), "KorMagn",
        platform::MB_OK | platform::MB_ICONERROR | direction);
}

enum class Backend { X11, Wayland, Unknown };

// Wayland where a compositor answers, or where the session names one and no
// X display; the environment variable forces either.
Backend ChooseBackend() {
    const char* forced = std::getenv(kBackendVariable);
    if (forced && *forced) {
        if (std::strcmp(forced, "x11") == 0)
            return Backend::X11;
        if (std::strcmp(forced, "wayland") == 0)
            return Backend::Wayland;
        return Backend::Unknown;
    }
    if (platform::WaylandCompositorAnswers() || (!Set("DISPLAY") && Set("WAYLAND_DISPLAY")))
        return Backend::Wayland;
    return Backend::X11;
}

int RunApp(MagnifierWindow& window, platform::Screen& screen) {
    CKorMagnifierApp app(*platform::DefaultPlatform().process, window, screen);
    app.InitInstance();
    return app.ExitCode();
}

int RunX11() {
    auto screen = platform::CreateX11Screen();
    auto window = CreateX11MagnifierWindow();
    if (!screen || !window) {
        std::fprintf(stderr, "KorMagn: no usable X display\n");
        return 1;
    }
    return RunApp(*window, *screen);
}

// The compositor is asked first, so a desktop that could not show the lens
// is not asked for its picture.
int RunWayland(int argc, char** argv) {
    // One lens per session, as on X11: a copy that shows one ends first.
    std::string notHandedOver;
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const auto handover = platform::LensHandover::Take(
        platform::LensHandover::LockPath(platform::PosixProcess().SessionFolder(),
                                         display ? display : ""),
        std::chrono::seconds(5), notHandedOver);
    if (!handover)
        std::fprintf(stderr, "KorMagn: warning: %s; two lenses may show at once.\n",
                     notHandedOver.c_str());
    WaylandWindowFailure failure = WaylandWindowFailure::None;
    auto window = CreateWaylandMagnifierWindow(failure);
    if (!window) {
        ShowFailure(argc, argv, IDS_NO_COMPOSITOR_SUPPORT,
                    failure == WaylandWindowFailure::NoCompositor
                        ? "no compositor answers at WAYLAND_DISPLAY"
                        : "neither zwlr_layer_shell_v1 nor xdg_wm_base, or no wl_shm or wl_seat");
        return 1;
    }
    constexpr unsigned kPortalTimeoutSeconds = 120;
    platform::ScreenshotOutcome shot = platform::TakePortalScreenshot(kPortalTimeoutSeconds);
    if (shot.failure != platform::ScreenshotFailure::None) {
        window.reset();
        ShowFailure(argc, argv,
                    shot.failure == platform::ScreenshotFailure::NoPortal ? IDS_NO_SCREENSHOT_PORTAL
                                                                          : IDS_SCREENSHOT_REFUSED,
                    shot.detail);
        return 1;
    }
    platform::PictureScreen screen(shot.picture.width, shot.picture.height,
                                   std::move(shot.picture.pixels));
    window->ShowPicture(screen);
    const int status = RunApp(*window, screen);
    if (!window->SurfaceRefused().empty()) {
        const std::string why = window->SurfaceRefused();
        window.reset();
        ShowFailure(argc, argv, IDS_NO_COMPOSITOR_SUPPORT, why);
        return 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The magnifier takes no arguments; only the two standard options are answered.
    const auto option = kor::FindStandardOption(std::vector<std::string>(argv + 1, argv + argc));
    if (option != kor::StandardOption::None)
        return kor::AnswerStandardOption(option, "KorMagn", KORVANTEL_PRODUCT_VERSION, kUsage,
                                         std::cout);
    WarnOfUnreadSettings();
    const auto resources = platform::MakeLinuxResources(korres::ProgramResources());
    platform::DefaultPlatform().resources = resources.get();
    switch (ChooseBackend()) {
        case Backend::X11:
            return RunX11();
        case Backend::Wayland:
            return RunWayland(argc, argv);
        case Backend::Unknown:
            break;
    }
    std::fprintf(stderr, "KorMagn: %s must be x11 or wayland\n", kBackendVariable);
    return 1;
}
