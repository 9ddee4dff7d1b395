// The whole reflash of the emulated touchpad through the dialogs' windows:
// the real transports, the engine and the touchpad of a state file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/fake/VirtualClock.h"
#include "reflash/app/EmulationBackends.h"
#include "reflash/app/EngineReflashOperations.h"
#include "reflash/app/SystemTransportFactory.h"
#include "reflash/ui/DialogIds.h"
#include "reflash/ui/wx/MainDialogWindow.h"
#include "reflash/ui/wx/WxDialogMode.h"
#include "tests/gui/dialogs/DialogDriver.h"
#include "tests/gui/dialogs/WxAppFixture.h"

namespace {

using namespace dlg;
using guitest::DialogDriver;
using guitest::SeenBox;

const std::string kBin = KORVANTEL_BIN_DIR;

class EmulatedReflashGuiTest : public guitest::WxAppFixture {
protected:
    // Runs one of the build's tools in the sandbox; its output.
    std::string Tool(const std::string& command) {
        const std::string out = temp.File("tool.out");
        const std::string line = "cd '" + temp.Path() + "' && '" + kBin + "/" + command + " >'" +
                                 out + "' 2>&1 </dev/null";
        const int status = std::system(line.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line;
        return testsupport::ReadFile(out);
    }
    std::string State() const { return temp.File("touchpad.state"); }

    platform::VirtualClock clock;
};

// The dialog reflashes over the driver's component, which takes images for its
// own protocols (PS2 here); the touchpad keeps its flash registers plainly
// (the packet layout does not yet read back right over the component).
TEST_F(EmulatedReflashGuiTest, StartWritesTheNewFirmwareIntoTheTouchpad) {
    Tool("korvantel-sim' create touchpad.state --force --layout plain --build-id 1000");
    Tool("korimg' make --build-id 2000 --boot-protocol PS2 --ui-protocol PS2 VR0002000.img");
    ASSERT_NE(Tool("korvantel-sim' show touchpad.state").find("build ID 1000"), std::string::npos);
    {
        // The protocol's waits (seconds for an erase) cost no real time.
        platformScope->clock = &clock;
        std::string error;
        std::unique_ptr<EmulationBackends> emulation = EmulationBackends::Open(State(), error);
        ASSERT_TRUE(emulation) << error;
        emulation->Install(*platformScope);
        SystemTransportFactory realTransports;
        EngineReflashOperations realEngine;
        korui::WxDialogMode mode(nullptr);
        CKorvantelReflashApp dialogApp(realTransports, realEngine, mode);
        DialogDriver::Run(
            [&] { dialogApp.InitInstance(false, {}); },
            [] {
                ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
                EXPECT_EQ(DialogDriver::Label(IDC_CURRENT_VERSION), "1000");
                ASSERT_TRUE(DialogDriver::Enabled(IDC_START)) << "no image chosen for the touchpad";
                DialogDriver::Click(IDC_START);
                ASSERT_TRUE(DialogDriver::AnswerBox(wxID_YES));
                SeenBox warning, outcome;
                ASSERT_TRUE(DialogDriver::AnswerBox(wxID_OK, &warning));
                EXPECT_EQ(warning.text, LoadAppString(IDS_DONT_TOUCH));
                ASSERT_TRUE(DialogDriver::AnswerBox(wxID_OK, &outcome));
                EXPECT_EQ(outcome.text, LoadAppString(IDS_SUCCEEDED) + LoadAppString(IDS_REBOOT));
                ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
                EXPECT_TRUE(DialogDriver::WaitFor(
                    [] { return DialogDriver::Label(IDCANCEL_BUTTON) == LoadAppString(IDS_OK); }));
                // 64 firmware blocks: the last one is reported as 63 * 100 / 64; 100 never is.
                EXPECT_EQ(DialogDriver::Gauge(IDC_PROGRESS), 98);
                // The touchpad is listed again under its name. The driver's transport
                // asks for a restart and leaves the controller in its bootloader, which
                // runs no firmware to name, so the current version is unknown until then.
                EXPECT_EQ(DialogDriver::Label(IDC_DEVICE_NAME), "Korvantel TouchPad");
                EXPECT_EQ(DialogDriver::Label(IDC_CURRENT_VERSION), LoadAppString(IDS_UNKNOWN));
                DialogDriver::Screenshot("main-emulated-done");
                DialogDriver::Click(IDCANCEL_BUTTON);
            });
        // The touchpad is written back to its file when the emulation ends.
    }
    EXPECT_NE(Tool("korvantel-sim' show touchpad.state").find("build ID 2000"), std::string::npos);
    if (HasFailure())
        std::cerr << testsupport::ReadFile(CLogFile::CreateLogDir() + CLogFile::kLogFileName);
}

}  // namespace
