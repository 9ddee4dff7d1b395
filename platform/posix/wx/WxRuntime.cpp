#include "platform/posix/wx/WxRuntime.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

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
    // The toolkit's complaints while it starts go to standard error: without a
    // display, its own log would try to show them in a window and abort.
    wxLog* previous = wxLog::SetActiveTarget(new wxLogStderr);
    m_ok = wxEntryStart(argc, argv) && wxTheApp && wxTheApp->CallOnInit();
    if (m_ok)
        delete wxLog::SetActiveTarget(previous);
}

WxRuntime::~WxRuntime() {
    if (m_owner)
        wxEntryCleanup();
}

}  // namespace platform
