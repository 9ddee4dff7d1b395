// KorMagn: magnifies the screen round the pointer until the button is let go.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "Lib/StandardOptions.h"
#include "OemModules/KorMagnifier/KorMagnifierApp.h"
#include "OemModules/KorMagnifier/X11MagnifierWindow.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/UserInterface.h"
#include "platform/posix/DisplayEnvironment.h"
#include "platform/posix/wx/DisplayProbe.h"
#include "platform/posix/wx/WxRuntime.h"
#include "platform/posix/wx/WxUserInterface.h"
#include "platform/posix/x11/X11Screen.h"

namespace {

const char kUsage[] =
    "Usage: KorMagn\n"
    "Magnifies the screen round the pointer in a lens that follows it. The next\n"
    "left-button release, Escape or another window taking the focus ends it;\n"
    "Control with the wheel changes the zoom between 2 and 16. Lens size and zoom\n"
    "come from HKCU\\Software\\Korvantel\\KorTPEnh\\Magnifier (Width, Height, Zoom).\n"
    "\n"
    "       KorMagn --help | --version\n";

constexpr const char* kNeedsX11 =
    "KorMagn needs an X11 session: it reads and paints the screen through the X server, "
    "and this Wayland session offers none (no XWayland). Log in to an X11 session, or "
    "enable XWayland, and start KorMagn again.";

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

// Under Wayland the toolkit can still show a box where X cannot.
void ShowNeedsX11(int argc, char** argv) {
    std::fprintf(stderr, "KorMagn: %s\n", kNeedsX11);
    if (!platform::WindowsWanted() || !platform::WaylandCompositorAnswers())
        return;
    platform::WxRuntime runtime(argc, argv);
    if (runtime.Ok())
        platform::CreateWxUserInterface()->MessageBox(kNeedsX11, "KorMagn",
                                                      platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

int main(int argc, char** argv) {
    // The magnifier takes no arguments; only the two standard options are answered.
    const auto option = kor::FindStandardOption(std::vector<std::string>(argv + 1, argv + argc));
    if (option != kor::StandardOption::None)
        return kor::AnswerStandardOption(option, "KorMagn", KORVANTEL_PRODUCT_VERSION, kUsage,
                                         std::cout);
    WarnOfUnreadSettings();
    if (!Set("DISPLAY") && Set("WAYLAND_DISPLAY")) {
        ShowNeedsX11(argc, argv);
        return 1;
    }
    auto screen = platform::CreateX11Screen();
    auto window = CreateX11MagnifierWindow();
    if (!screen || !window) {
        std::fprintf(stderr, "KorMagn: no usable X display\n");
        return 1;
    }
    CKorMagnifierApp app(*platform::DefaultPlatform().process, *window, *screen);
    app.InitInstance();
    return app.ExitCode();
}
