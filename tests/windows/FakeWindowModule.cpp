// A stand-in window module: its boxes answer IDRETRY-like 42 and count, its
// dialog mode reports that it ran. "--no-display" among the arguments makes
// its entry give nothing, as the real module does without a display.
#include <cstring>
#include <memory>

#include "platform/UserInterface.h"
#include "reflash/app/DialogMode.h"
#include "reflash/app/WindowModule.h"

namespace {

class FakeBoxes : public platform::UserInterface {
public:
    int MessageBox(std::string_view, std::string_view, std::uint32_t) override { return 42; }
    std::optional<std::string> OpenFileDialog(std::string_view, std::string_view) override {
        return std::string("from the window");
    }
    void SetWaitCursor(bool) override {}
};

class FakeDialogs : public DialogMode {
public:
    bool Run(CKorvantelReflashApp&, bool, bool) override { return true; }
};

class FakeWindowModule : public WindowModule {
public:
    platform::UserInterface& Boxes() override { return m_boxes; }
    std::unique_ptr<DialogMode> CreateDialogMode(platform::SessionEvents*) override {
        return std::make_unique<FakeDialogs>();
    }

private:
    FakeBoxes m_boxes;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) WindowModule* KorvantelCreateWindowModule(
    int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-display") == 0)
            return nullptr;
    return new FakeWindowModule();
}
