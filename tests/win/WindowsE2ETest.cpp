// KorvantelReflash.exe run as a program under Windows on an emulated touchpad:
// its boxes (on the console), its exit status, its log, the registry values it
// reads and the touchpad's state afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/hid/Win32HidHost.h"
#include "tests/support/TempDir.h"
#include "tests/win/ProgramRun.h"
#include "tests/win/SystemMessage.h"

#include <windows.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using wintest::Outcome;

const char kParametersKey[] = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\KorTP\\Parameters";
const char kTraceKey[] = "HKLM\\Software\\Korvantel";

// The console writes text lines as Windows ends them.
std::string Lines(std::string text) {
    for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

class WindowsE2ETest : public ::testing::Test {
protected:
    WindowsE2ETest() { fs::create_directory(Path("appdata")); }

    std::string Path(const std::string& name) const {
        return (fs::path(temp.Path()) / name).string();
    }
    std::string Log() const {
        return ReadFile(Path("appdata\\Korvantel\\KorReflash\\KorReflash.log"));
    }

    // Runs a program of the build in the sandbox folder. Every path handed to
    // the program is a Windows path.
    Outcome Program(const std::string& name, const std::string& arguments,
                    std::map<std::string, std::string> change = {}) {
        return ProgramAt((fs::path(wintest::ProgramFolder()) / name).string(), arguments,
                         std::move(change));
    }
    Outcome ProgramAt(const std::string& program, const std::string& arguments,
                      std::map<std::string, std::string> change = {}) {
        change.emplace("KORVANTEL_UI", "console");
        change.emplace("KORVANTEL_EMULATE", Path("touchpad.state"));
        change.emplace("KORVANTEL_COMMON_APPDATA", Path("appdata"));
        change.emplace("KORVANTEL_POWEROFF_RECORD", Path("poweroff"));
        Outcome outcome = wintest::Run({"\"" + program + "\" " + arguments, temp.Path(), change});
        outcome.out = Lines(outcome.out);
        outcome.err = Lines(outcome.err);
        return outcome;
    }
    Outcome Reflash(const std::string& arguments, std::map<std::string, std::string> change = {}) {
        return Program("KorvantelReflash.exe", arguments, std::move(change));
    }
    // The console launcher beside the program, as a console user's command runs it.
    Outcome Launcher(const std::string& arguments) {
        return Program("KorvantelReflash.com", arguments);
    }
    void CreateTouchpad(const std::string& options = "") {
        const Outcome made =
            Program("korvantel-sim.exe", "create touchpad.state --force " + options);
        ASSERT_EQ(made.status, 0) << made.err;
    }
    void MakeImage(const std::string& name, const std::string& options) {
        const Outcome made = Program("korimg.exe", "make " + options + " \"" + name + "\"");
        ASSERT_EQ(made.status, 0) << made.err;
    }
    // A copy of the program alone in a folder of its own: no driver component
    // beside it.
    Outcome ReflashAlone(const std::string& arguments) {
        const fs::path folder = Path("alone");
        fs::create_directory(folder);
        fs::copy_file(fs::path(wintest::ProgramFolder()) / "KorvantelReflash.exe",
                      folder / "KorvantelReflash.exe", fs::copy_options::overwrite_existing);
        return ProgramAt((folder / "KorvantelReflash.exe").string(), arguments);
    }
    std::string ShowTouchpad() { return Program("korvantel-sim.exe", "show touchpad.state").out; }

    // The system's own registry tool, as an administrator would use it.
    void RegistryTool(const std::string& arguments) {
        const Outcome done = wintest::Run({"reg.exe " + arguments, temp.Path(), {}});
        ASSERT_EQ(done.status, 0) << arguments << "\n" << done.err << done.out;
    }

    testsupport::TempDir temp;
};

TEST_F(WindowsE2ETest, QueryShowsTheBuildIdAndWritesTheLog) {
    CreateTouchpad("--build-id 1234");
    const Outcome query = Reflash("/Q");
    EXPECT_EQ(query.status, 0) << query.err;
    EXPECT_NE(query.out.find("Current FW ID:  1234\n"), std::string::npos) << query.out;
    EXPECT_TRUE(fs::is_regular_file(Path("appdata\\Korvantel\\KorReflash\\KorReflash.log")));
}

TEST_F(WindowsE2ETest, SilentReflashOverHidWritesTheNewFirmware) {
    CreateTouchpad();
    MakeImage("VR0002000.img", "--build-id 2000");
    const Outcome reflash = Reflash("/S /I HID VR0002000.img");
    EXPECT_EQ(reflash.status, 0) << reflash.err;
    EXPECT_NE(reflash.out.find("Reflash succeeded."), std::string::npos) << reflash.out;
    EXPECT_NE(ShowTouchpad().find("build ID 2000"), std::string::npos);
    EXPECT_NE(Log().find("CReflashDevice::Reflash: Reflash successful"), std::string::npos)
        << Log();
    EXPECT_NE(Reflash("/Q").out.find("Current FW ID:  2000"), std::string::npos);
}

// The SMBus transport finds its bus address in the system's registry. With /T
// the board check asks the driver: the driver's copy of the touchpad, which
// only read, must not put back the old firmware when the program ends.
TEST_F(WindowsE2ETest, SilentReflashOverSmbWithTheBusAddressFromTheRegistry) {
    MakeImage("fw smb.img", "--build-id 3000 --boot-protocol SB2 --ui-protocol SB2");
    RegistryTool(std::string("add ") + kParametersKey +
                 " /v RMIBusAddress /t REG_DWORD /d 0x2c /f");
    for (const char* arguments :
         {"/S /I SMB \"fw smb.img\"", "/S /T BD4417 /I SMB \"fw smb.img\""}) {
        CreateTouchpad("--transfer-us 1");
        const Outcome reflash = Reflash(arguments);
        EXPECT_EQ(reflash.status, 0) << arguments << "\n" << reflash.err;
        EXPECT_NE(reflash.out.find("Reflash succeeded."), std::string::npos) << reflash.out;
        EXPECT_NE(ShowTouchpad().find("build ID 3000"), std::string::npos) << arguments;
    }
    RegistryTool(std::string("delete ") + kParametersKey + " /v RMIBusAddress /f");
}

// EmitFile is expanded from the process's environment before the trace opens.
TEST_F(WindowsE2ETest, EmitFileValueOpensTheTraceFile) {
    CreateTouchpad("--build-id 1234");
    RegistryTool(std::string("add ") + kTraceKey +
                 " /v EmitFile /t REG_EXPAND_SZ /d %KORVANTEL_E2E_TRACE%\\trace.log /f");
    const Outcome query = Reflash("/Q", {{"KORVANTEL_E2E_TRACE", temp.Path()}});
    RegistryTool(std::string("delete ") + kTraceKey + " /v EmitFile /f");
    EXPECT_EQ(query.status, 0) << query.err;
    EXPECT_TRUE(fs::is_regular_file(Path("trace.log")));
}

// Wine takes the interface language from the locale it starts in; the test
// runner starts this case alone in a German locale.
TEST_F(WindowsE2ETest, GermanUsageInAGermanSystem) {
    ASSERT_EQ(::GetUserDefaultUILanguage(), 0x0407) << "not started in a German locale";
    CreateTouchpad();
    const Outcome help = Reflash("/?");
    EXPECT_NE(help.out.find("Verwendung: KorvatnelReflash [Optionen] [Image-Datei]"),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("Diese Hilfemeldung."), std::string::npos) << help.out;
}

// An image that cannot be opened is explained in the system's words in the
// user's language, as the rest of the box is.
TEST_F(WindowsE2ETest, GermanSystemMessageForAMissingImage) {
    ASSERT_EQ(::GetUserDefaultUILanguage(), 0x0407) << "not started in a German locale";
    const std::string german = wintest::SystemMessage(ERROR_FILE_NOT_FOUND, 0x0407);
    ASSERT_FALSE(german.empty()) << "the system has no German messages";
    CreateTouchpad();
    const Outcome run = Reflash("/S /I HID fehlt.img");
    EXPECT_NE(run.err.find("fehlt.img\n" + german), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("No such file"), std::string::npos) << run.err;
}

// A name outside the ANSI code page reaches the file and the log as written.
TEST_F(WindowsE2ETest, ImageNamedOutsideTheAnsiCodePage) {
    CreateTouchpad();
    MakeImage("fw.img", "--build-id 2000");
    fs::rename(fs::path(temp.Path()) / "fw.img", fs::path(temp.Path()) / L"образ.img");
    const Outcome reflash = Reflash("/S /I HID образ.img");
    EXPECT_EQ(reflash.status, 0) << reflash.err;
    EXPECT_NE(ShowTouchpad().find("build ID 2000"), std::string::npos);
    EXPECT_NE(Log().find("образ.img"), std::string::npos) << Log();
}

TEST_F(WindowsE2ETest, ForcedShutdownIsRecordedNeverCarriedOut) {
    CreateTouchpad();
    MakeImage("fw.img", "--build-id 2000");
    const Outcome reflash = Reflash("/S /F /I HID fw.img");
    EXPECT_EQ(reflash.status, 0) << reflash.err;
    const bool recorded = ReadFile(Path("poweroff")) == "PowerOff\n";
    const bool refused = reflash.err.find("Auto Shutdown Fail!") != std::string::npos;
    EXPECT_NE(recorded, refused) << reflash.err;
}

TEST_F(WindowsE2ETest, ArgumentErrorShowsUsageAndOpensNoLog) {
    CreateTouchpad();
    const Outcome error = Reflash("/I hid");
    EXPECT_EQ(error.status, 1);
    EXPECT_NE(error.out.find("/I unsupported interface: hid.\n\n"), std::string::npos) << error.err;
    EXPECT_FALSE(fs::exists(Path("appdata\\Korvantel")));
}

// Standard input is the NUL device, which the runtime counts as a terminal:
// its end of file must still answer No.
TEST_F(WindowsE2ETest, ConfirmationUnansweredWritesNothing) {
    CreateTouchpad();
    MakeImage("fw.img", "--build-id 2000");
    const Outcome reflash = Reflash("/I HID fw.img");
    EXPECT_EQ(reflash.status, 26);  // No at the confirmation
    EXPECT_NE(reflash.err.find("Korvantel Reflash Confirmation\nDevice TM4417-001 will be "
                               "reflashed with "),
              std::string::npos)
        << reflash.err;
    EXPECT_NE(ShowTouchpad().find("build ID 1000"), std::string::npos);
}

// The language list in the machine's registry comes before the system's language.
TEST_F(WindowsE2ETest, LanguageListFromTheRegistryChoosesTheTables) {
    CreateTouchpad();
    const std::string key = "HKLM\\Software\\Korvantel\\KorTP\\Languages";
    RegistryTool("add " + key + " /v Lang0 /t REG_DWORD /d 0x407 /f");
    const Outcome help = Reflash("/?");
    RegistryTool("delete " + key + " /f");
    EXPECT_NE(help.out.find("Verwendung: KorvatnelReflash [Optionen] [Image-Datei]"),
              std::string::npos)
        << help.out;
}

// The single-instance mutex is a kernel object: held here, it stops the program,
// which says so on the console and ends with a status of its own.
TEST_F(WindowsE2ETest, SecondCopyEndsWhileTheMutexIsHeld) {
    CreateTouchpad();
    const HANDLE held =
        ::CreateMutexW(nullptr, FALSE, L"Global\\{5F1A9C3E-7D28-4B6A-9E45-0C83B2D7F164}");
    ASSERT_NE(held, nullptr);
    const Outcome second = Reflash("/Q");
    ::CloseHandle(held);
    EXPECT_EQ(second.status, 22);
    EXPECT_NE(second.err.find("another copy of the program is running"), std::string::npos)
        << second.err;
    EXPECT_EQ(second.out, "");
    EXPECT_FALSE(fs::exists(Path("appdata\\Korvantel")));
    EXPECT_EQ(Reflash("/Q").status, 0);
}

TEST_F(WindowsE2ETest, MissingStateFileIsReportedAndNothingRuns) {
    const Outcome query = Reflash("/Q");
    EXPECT_EQ(query.status, 1);
    EXPECT_NE(query.err.find("cannot use the emulated touchpad"), std::string::npos) << query.err;
}

// The default transport reaches the emulated driver through KorCom.dll, which
// COM finds through the manifest beside the program.
TEST_F(WindowsE2ETest, QueryOnTheDefaultTransportGoesThroughTheComponent) {
    CreateTouchpad();
    const Outcome query = Reflash("/Q");
    EXPECT_EQ(query.status, 0) << query.err;
    EXPECT_NE(query.out.find("Current FW ID:  1000\n"), std::string::npos) << query.out;
    EXPECT_EQ(Log().find("Cannot create the driver component"), std::string::npos) << Log();
}

TEST_F(WindowsE2ETest, WithoutTheDriverComponentTheQueryEndsWithResult2) {
    CreateTouchpad();
    const Outcome query = ReflashAlone("/Q");
    EXPECT_EQ(query.status, 2);
    EXPECT_NE((query.out + query.err)
                  .find("A Korvantel pointing device driver is required for reflashing."),
              std::string::npos)
        << query.out << query.err;
    EXPECT_NE(Log().find("Cannot connect to Korvantel Driver"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Cannot create the driver component's KorCom.PointingDevice: 0x"),
              std::string::npos)
        << Log();
}

// Registered with regsvr32, the component is found through the registry by a
// program that has no copy beside it; unregistered, it is gone again.
TEST_F(WindowsE2ETest, RegisteredComponentServesAProgramWithoutItsManifest) {
    CreateTouchpad();
    const std::string server = (fs::path(wintest::ProgramFolder()) / "KorCom.dll").string();
    const auto regsvr32 = [&](const std::string& options) {
        return wintest::Run({"regsvr32.exe " + options + " \"" + server + "\"", temp.Path(), {}})
            .status;
    };
    ASSERT_EQ(regsvr32("/s"), 0);
    const Outcome registered = ReflashAlone("/Q");
    EXPECT_EQ(regsvr32("/s /u"), 0);
    EXPECT_EQ(registered.status, 0) << registered.err;
    EXPECT_NE(registered.out.find("Current FW ID:  1000\n"), std::string::npos) << registered.out;
    EXPECT_EQ(ReflashAlone("/Q").status, 2);
}

// Without emulation the transports reach the system's own devices: Wine has
// neither the SMBus driver nor a touchpad, and both are said plainly.
TEST_F(WindowsE2ETest, WithoutEmulationTheSystemsDevicesAreMissingCleanly) {
    // A HID device here would be the host's own: the program must not reach it.
    std::vector<std::string> devices;
    ASSERT_TRUE(platform::CreateWin32HidHost()->EnumerateDevices(devices));
    ASSERT_TRUE(devices.empty()) << devices.front();
    MakeImage("fw.img", "--build-id 2000");
    const struct {
        const char* arguments;
        long status;
        const char* message;
    } cases[] = {
        {"/S /I SMB fw.img", 19, "No SMB driver or reflashable device found."},
        {"/S /I HID fw.img", 18, "No supported devices found."},
        {"/Q /I HID", 18, "No supported devices found."},
    };
    for (const auto& c : cases) {
        const Outcome run = Reflash(c.arguments, {{"KORVANTEL_EMULATE", ""}});
        const std::string said = run.out + run.err;
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << said;
        EXPECT_NE(said.find(c.message), std::string::npos) << c.arguments << "\n" << said;
        // No advice meant for Linux.
        EXPECT_EQ(said.find("udev"), std::string::npos) << said;
        EXPECT_EQ(said.find("modprobe"), std::string::npos) << said;
        EXPECT_TRUE(fs::is_regular_file(Path("appdata\\Korvantel\\KorReflash\\KorReflash.log")))
            << c.arguments;
    }
}

// KorvantelReflash.com tells what the program tells, on the outputs a script
// redirected, and ends with the program's status; the arguments reach the
// program as they were typed, quoted names too.
TEST_F(WindowsE2ETest, ConsoleLauncherEndsWithTheProgramsStatusAndTexts) {
    CreateTouchpad("--build-id 1234");
    MakeImage("fw 2000.img", "--build-id 2000");
    const struct {
        const char* arguments;
        long status;
        const char* said;
    } cases[] = {
        {"/Q", 0, "Current FW ID:  1234\n"},
        {"--version", 0, "17."},
        {"/I hid", 1, "/I unsupported interface: hid."},
        {"/S /T ZZ9999 /I HID \"fw 2000.img\"", 25, ""},
        {"/S /I HID \"fw 2000.img\"", 0, "Reflash succeeded."},
        {"/Q", 0, "Current FW ID:  2000\n"},
        {"/I HID \"fw 2000.img\"", 26, "Korvantel Reflash Confirmation"},
    };
    for (const auto& c : cases) {
        const Outcome run = Launcher(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << c.arguments << "\n"
                                                                       << run.out << run.err;
    }
    // The same texts on the same outputs as the program run directly.
    const Outcome direct = Reflash("/Q");
    const Outcome launched = Launcher("/Q");
    EXPECT_EQ(launched.out, direct.out);
    EXPECT_EQ(launched.err, direct.err);
}

// A launcher copied without its program says which one it cannot start.
TEST_F(WindowsE2ETest, ConsoleLauncherWithoutTheProgramSaysSo) {
    const fs::path folder = Path("launcher alone");
    fs::create_directory(folder);
    fs::copy_file(fs::path(wintest::ProgramFolder()) / "KorvantelReflash.com",
                  folder / "KorvantelReflash.com");
    const Outcome run = ProgramAt((folder / "KorvantelReflash.com").string(), "/Q");
    EXPECT_EQ(run.status, 31);
    EXPECT_NE(run.err.find("cannot start"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("launcher alone\\KorvantelReflash.exe"), std::string::npos) << run.err;
}

}  // namespace
