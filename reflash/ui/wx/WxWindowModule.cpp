// The entry of libkorvantel-wx.so: the toolkit started for the program, its
// boxes and its dialog mode.
#include <memory>

#include "platform/UserInterface.h"
#include "platform/posix/wx/DisplayProbe.h"
#include "platform/posix/wx/WxRuntime.h"
#include "platform/posix/wx/WxUserInterface.h"
#include "reflash/app/WindowModule.h"
#include "reflash/ui/wx/WxDialogMode.h"

namespace {

class WxWindowModule : public WindowModule {
public:
    WxWindowModule(int argc, char** argv) : m_runtime(argc, argv) {
        if (m_runtime.Ok())
            m_boxes = platform::CreateWxUserInterface();
    }
    bool Ok() const { return m_boxes != nullptr; }

    platform::UserInterface& Boxes() override { return *m_boxes; }
    std::unique_ptr<DialogMode> CreateDialogMode(platform::SessionEvents* session) override {
        return std::make_unique<korui::WxDialogMode>(session);
    }

private:
    // The boxes go before the toolkit they draw with.
    platform::WxRuntime m_runtime;
    std::unique_ptr<platform::UserInterface> m_boxes;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) WindowModule* KorvantelCreateWindowModule(
    int argc, char** argv) {
    // The toolkit ends the whole process when its display cannot be opened.
    if (platform::ProbeWindowAccess() != platform::WindowAccess::Available)
        return nullptr;
    auto module = std::make_unique<WxWindowModule>(argc, argv);
    return module->Ok() ? module.release() : nullptr;
}
