#include "WxRuntime.h"

#include <wx/app.h>
#include <wx/init.h>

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

}  // namespace platform
