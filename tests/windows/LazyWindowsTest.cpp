// The program's windows come from a module loaded on first use: boxes and
// dialogs go to it once it is there, and to the console (or the no-display
// notice) when windows are not wanted or cannot be had.
#include "reflash/app/LazyWindows.h"

#include <gtest/gtest.h>

#include "tests/app/AppFixture.h"

namespace {

class LazyWindowsTest : public apptest::AppFixture {
protected:
    std::unique_ptr<LazyWindows> Make(const std::string& module, bool wanted, bool display = true) {
        m_args = {const_cast<char*>("KorvantelReflash"),
                  const_cast<char*>(display ? "/Q" : "--no-display"), nullptr};
        return std::make_unique<LazyWindows>(module, wanted,
                                             UnavailableDialogMode::Reason::NoDisplay, 2,
                                             m_args.data(), ui, nullptr);
    }

    std::vector<char*> m_args;
};

TEST_F(LazyWindowsTest, WindowsOnlyWhenWantedAndTheModuleStarts) {
    const struct {
        const char* name;
        std::string module;
        bool wanted;
        bool display;
        bool windows;
    } cases[] = {
        {"not wanted", FAKE_WINDOW_MODULE, false, true, false},
        {"module missing", temp.File("absent.so"), true, true, false},
        {"not a module", "libm.so.6", true, true, false},
        {"no display", FAKE_WINDOW_MODULE, true, false, false},
        {"windows", FAKE_WINDOW_MODULE, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto windows = Make(c.module, c.wanted, c.display);
        const std::size_t consoleBoxes = ui.Boxes().size();
        const int answer = windows->Boxes().MessageBox("text", "caption", platform::MB_OK);
        EXPECT_EQ(windows->Loaded(), c.windows);
        EXPECT_EQ(answer, c.windows ? 42 : platform::IDOK);
        EXPECT_EQ(ui.Boxes().size(), consoleBoxes + (c.windows ? 0 : 1));
        // Dialog mode runs in the module's windows, or says that none can be shown.
        EXPECT_EQ(windows->Dialogs().Run(app, false, false), c.windows);
    }
}

TEST_F(LazyWindowsTest, NothingIsLoadedBeforeAWindowIsShown) {
    auto windows = Make(FAKE_WINDOW_MODULE, true);
    windows->Boxes().SetWaitCursor(true);
    windows->Boxes().SetWaitCursor(false);
    EXPECT_FALSE(windows->Loaded());
    EXPECT_EQ(windows->Boxes().OpenFileDialog("Open", "Images|*.img||"), "from the window");
    EXPECT_TRUE(windows->Loaded());
}

}  // namespace
