#include "WxRuntime.h"

#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
class HostApp : public wxApp {
public:
    bool OnInit() override { return true; }
};
}  // namespace

WxRuntime::WxRuntime(int argc, char** argv) {
    if (wxTheApp) {
        m_ok = true;
        return;
    }
    wxApp::SetInstance(new HostApp());
    m_owner = true;
    m_ok = wxEntryStart(argc, argv) && wxTheApp && wxTheApp->CallOnInit();
}

WxRuntime::~WxRuntime() {
    if (m_owner)
        wxEntryCleanup();
}

bool WindowsWanted() {
    const char* ui = std::getenv("KORVANTEL_UI");
    if (ui && std::strcmp(ui, "console") == 0)
        return false;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

}  // namespace platform
