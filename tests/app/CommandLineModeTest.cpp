/*
 * Runs the application from command line tokens in the sandbox and checks the boxes it shows, its
 * exit code and what reached the engine. A transport is prepared in the factory before the run,
 * because the run takes it from there and has released it by the end; answers to questions are
 * queued beforehand too. The cases go from queries and refusals over the confirmation and the
 * reflash to the outcome message and the shutdown. Table tests build a new application, factory,
 * engine and box recorder for each case, so every count starts at zero.
 */
#include "platform/InterruptGate.h"
#include "tests/app/AppFixture.h"

namespace apptest {
namespace {

// The execution states expected around a reflash, in this order; the second keeps only the top bit
// of the first.
constexpr std::uint32_t kAwake = 0x80000043;
constexpr std::uint32_t kAsleep = 0x80000000;

class CommandLineModeTest : public AppFixture {
protected:
    // The transport the next run makes for `kind`, with one device.
    FakeTransport& Device(const std::string& kind, DWORD board, DWORD varnel) {
        // Next returns the device that the coming run will take, so a test can go on changing it
        // through the returned reference until then. The fields go by handle, type, flags, name,
        // varnel ID and board ID, the last two in the opposite order to the parameters.
        FakeTransport& device = transports.Next(kind);
        device.devices = {{1, 0, 0, u"pad", varnel, board}};
        return device;
    }
    void Run(const std::vector<std::string>& tokens) {
        // InitInstance answers false after success, failure and even the dialog, so the outcome
        // has to be read from ExitCode and the boxes.
        EXPECT_FALSE(app.InitInstance(false, tokens));
    }
};

TEST_F(CommandLineModeTest, QueryShowsTheFirmwareIdAndWritesNothing) {
    Device("API", 4417, 1234567);
    Run({"/Q"});
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The ID is shown in decimal, just as it was given to the device.
    EXPECT_EQ(boxes[0].text, "Current FW ID:  1234567\n");
    EXPECT_EQ(boxes[0].caption, "Korvantel Reflash");
    EXPECT_EQ(boxes[0].style, platform::MB_OK | platform::MB_ICONINFORMATION);
    EXPECT_EQ(engine.queries, 1);
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(transports.madeAs.at(0).kind, "API");  // released when the run ended
    EXPECT_EQ(dialogs.runs, 0);
}

TEST_F(CommandLineModeTest, FailedQueryShowsItsMessageAndEndsWithItsCode) {
    Device("API", 4417, 1);
    // The code has no text of its own here, so the box shows the bare number, and the same number
    // becomes the exit code.
    engine.queryCode = 13;
    Run({"/Q"});
    EXPECT_EQ(OnlyBoxText(), "Error Code[13]\n");
    EXPECT_EQ(Boxes()[0].caption, "Reflash failed.\n");
    EXPECT_EQ(Boxes()[0].style, platform::MB_OK | platform::MB_ICONERROR);
    EXPECT_EQ(app.ExitCode(), 13);
}

TEST_F(CommandLineModeTest, TransportThatCannotConnectEndsTheRun) {
    // The connection's code becomes the exit code, and the run stops before the query.
    Device("HID", 0, 0).connectCode = 18;
    Run({"/I", "HID", "/Q"});
    EXPECT_EQ(OnlyBoxText(), "No supported devices found.");
    EXPECT_EQ(Boxes()[0].caption, "Korvantel Reflash Error");
    EXPECT_EQ(engine.queries, 0);
    EXPECT_EQ(app.ExitCode(), 18);
    EXPECT_EQ(app.Device(), nullptr);
}

TEST_F(CommandLineModeTest, LowBatteryRefusesBeforeAnyQuery) {
    Device("API", 0, 1);
    // Takes the place of the fixture's status. The refusal holds for a query as well, although a
    // query writes nothing.
    power.status = {0, 2, 30, 1200};
    Run({"/Q"});
    EXPECT_EQ(OnlyBoxText(), "Battery life is low.\nPlease plugin AC power to reflash.");
    EXPECT_EQ(Boxes()[0].caption, "Korvantel Reflash Power Settings");
    EXPECT_EQ(engine.queries, 0);
    EXPECT_EQ(app.ExitCode(), 27);
}

TEST_F(CommandLineModeTest, TargetCheckOfBoardAndVarnelId) {
    struct Case {
        std::vector<std::string> switches;
        DWORD deviceBoard;
        DWORD deviceVarnel;
        const char* refusal;  // null: the reflash goes on
        int status;
    };
    // BD is compared with the board ID and VR with the varnel ID. When both match there is nothing
    // to update (24); VR101 against 100 goes ahead. Without /P the varnel ID 999 does not matter,
    // and board 4418 against 4417 is refused (25).
    const Case cases[] = {
        {{"/T", "BD4417", "/P", "VR100"},
         4417,
         100,
         "FW no need to update.\r\nCurrent Varnel ID:100, New Varnel ID:100.",
         24},
        {{"/T", "BD4417", "/P", "VR101"}, 4417, 100, nullptr, 0},
        {{"/T", "BD4417"}, 4417, 999, nullptr, 0},
        {{"/T", "BD4417"},
         4418,
         1,
         "No Supported TP.\r\nCurrent Board ID:4418, Expect Board ID:4417.",
         25},
        {{"/P", "VR1"}, 4417, 100, nullptr, 0},  // no board ID: no check at all
    };
    WriteImage("fw.img", "XY4417-001");
    for (const Case& c : cases) {
        platform::ScriptedUserInterface boxes;
        // Each case gets its own recorder, so a box from one case cannot be counted in the next.
        platformScope->ui = &boxes;
        FakeTransportFactory factory;
        FakeReflashOperations operations;
        factory.Next("HID").devices = {{1, 0, 0, u"pad", c.deviceVarnel, c.deviceBoard}};
        CKorvantelReflashApp run(factory, operations, dialogs);
        std::vector<std::string> tokens = c.switches;
        // /S suppresses the confirmation, so the one box counted for a refused case is the refusal
        // itself.
        tokens.insert(tokens.end(), {"/S", "/I", "HID", "fw.img"});
        run.InitInstance(false, tokens);
        if (c.refusal) {
            ASSERT_EQ(boxes.Boxes().size(), 1u) << c.refusal;
            EXPECT_EQ(boxes.Boxes()[0].text, c.refusal);
            EXPECT_EQ(boxes.Boxes()[0].caption, "Korvantel Reflash Error");
            EXPECT_TRUE(operations.calls.empty());
            // A refusal also asks the driver to refresh its devices, once.
            EXPECT_EQ(factory.refreshes, 1);
            EXPECT_EQ(run.ExitCode(), c.status);
        } else {
            EXPECT_EQ(operations.calls.size(), 1u);
            EXPECT_EQ(run.ExitCode(), 0);
        }
    }
}

TEST_F(CommandLineModeTest, BoardCheckOverSmbAsksTheDriverThroughATemporaryDevice) {
    WriteImage("fw.img", "XY4417-001");
    Device("SMB", 0, 0);
    // The two devices report different boards, 0 over SMB and 4418 from the driver, so the 4418 in
    // the message proves which of them was asked.
    Device("API", 4418, 1);
    Run({"/T", "BD4417", "/S", "/I", "SMB", "fw.img"});
    // The temporary device is released after the check.
    ASSERT_EQ(transports.madeAs.size(), 2u);
    EXPECT_EQ(transports.madeAs[1].kind, "API");
    EXPECT_EQ(OnlyBoxText(), "No Supported TP.\r\nCurrent Board ID:4418, Expect Board ID:4417.");
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(CommandLineModeTest, UnreachableDriverForTheCheckEndsWithItsMessage) {
    WriteImage("fw.img", "XY4417-001");
    Device("SMB", 0, 0);
    // Only the temporary device fails to connect; the SMB device itself is fine. Its code 2 ends
    // the run and becomes the exit code.
    Device("API", 4417, 1).connectCode = 2;
    Run({"/T", "BD4417", "/S", "/I", "SMB", "fw.img"});
    // Looks for the telling part only, since the message holds more than this.
    EXPECT_NE(OnlyBoxText().find("A Korvantel pointing device driver is required"),
              std::string::npos);
    EXPECT_EQ(Boxes()[0].caption, "Korvantel Reflash Error");
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(app.ExitCode(), 2);
}

TEST_F(CommandLineModeTest, RefusedCheckTellsTheDriverToRedetectAndSaysSoWhenItCannot) {
    WriteImage("fw.img", "XY4417-001");
    Device("HID", 1, 1);
    // A negative HRESULT is a failure, so the refresh is reported in a box of its own, ahead of
    // the refusal.
    transports.refreshAnswer = -1;
    Run({"/T", "BD4417", "/I", "HID", "fw.img"});
    const auto boxes = Boxes();
    // There is no /S here and still no confirmation among the boxes: the target check refuses
    // before the question is asked.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Cannot connect to the Korvantel driver.");
    EXPECT_EQ(boxes[0].caption, "Reflash failed.\n");
    // rfind from position 0 matches only at the start, so this checks the beginning of the text.
    EXPECT_EQ(boxes[1].text.rfind("No Supported TP.", 0), 0u);
}

TEST_F(CommandLineModeTest, NoAtTheConfirmationWritesNothing) {
    WriteImage("fw.img", "XY4417-001");
    // Block access brings the estimate down to 2 minutes; without it the next test sees 20.
    Device("HID", 4417, 1).SetBlockAccess(TRUE);
    // Must be queued before the run, because the question is asked and answered inside it.
    ui.QueueAnswer(platform::IDNO);
    Run({"/I", "HID", "fw.img"});
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Korvantel Reflash Confirmation");
    EXPECT_EQ(boxes[0].style, platform::MB_YESNO | platform::MB_ICONQUESTION);
    // Taken from the image the run loaded, so the expected text does not depend on how a version
    // is written.
    const std::string version = app.commandLineImage->versionText;
    // Compares only the part before "This operation", which is where the device, version and
    // duration appear.
    EXPECT_EQ(boxes[0].text.substr(0, boxes[0].text.find("This operation")),
              "Device XY4417-001 will be reflashed with " + version +
                  ".\nReflashing this device will take approximately 2 minutes.\n");
    EXPECT_TRUE(engine.calls.empty());
    // Declining has an exit code of its own, so a caller can tell it from success.
    EXPECT_EQ(app.ExitCode(), 26);
    EXPECT_TRUE(console.empty());
}

TEST_F(CommandLineModeTest, ConfirmedReflashShowsProgressOnTheConsoleUntil99) {
    WriteImage("fw.img", "XY4417-001");
    Device("HID", 4417, 1);
    process.hasConsole = true;
    ui.QueueAnswer(platform::IDYES);
    // The engine reports four values and three reach the console: 100 is left out, since the
    // outcome box follows it.
    engine.progress = {0, 50, 99, 100};
    Run({"/I", "HID", "fw.img"});
    EXPECT_NE(Boxes()[0].text.find("approximately 20 minutes"), std::string::npos);
    EXPECT_EQ(console, (std::vector<std::string>{"\nReflashing 0 %\r", "\nReflashing 50 %\r",
                                                 "\nReflashing 99 %\r"}));
    ASSERT_EQ(engine.calls.size(), 1u);
    // The file is read where the command line named it; nothing is given in memory.
    EXPECT_EQ(engine.calls[0].request.imagePath, "fw.img");
    EXPECT_EQ(engine.calls[0].request.imageSize, 0u);
    EXPECT_FALSE(engine.calls[0].request.force);
    // The run has given up its device by now, so what was done has to be read from the engine's
    // log.
    EXPECT_EQ(static_cast<FakeTransport*>(app.Device()), nullptr);
    // One pair for the run: the system is kept awake first and let go afterwards.
    EXPECT_EQ(power.ExecutionStates(), (std::vector<std::uint32_t>{kAwake, kAsleep}));
}

TEST_F(CommandLineModeTest, SilentReflashAsksNothingAndReportsTheOutcome) {
    struct Case {
        DWORD result;
        BOOL rebootRequired;
        const char* text;
        const char* caption;
    };
    // Success gets a reboot notice, joined on without a space, when the device asks for one. A
    // failure shows its own text if it has one, as 6 does, and otherwise its number, as 16 does.
    const Case cases[] = {
        {0, FALSE, "Reflash succeeded.", "Korvantel Reflash"},
        {0, TRUE, "Reflash succeeded.Please reboot the system for the device to work properly.",
         "Korvantel Reflash"},
        {16, FALSE, "Error Code[16]\n", "Reflash failed.\n"},
        {6, FALSE, "Error in verifying image.", "Reflash failed.\n"},
    };
    WriteImage("fw.img", "XY4417-001");
    process.hasConsole = true;
    for (const Case& c : cases) {
        platform::ScriptedUserInterface boxes;
        platformScope->ui = &boxes;
        FakeTransportFactory factory;
        FakeReflashOperations operations;
        operations.results = {c.result};
        // Progress is reported and a console exists, so the empty output checked below is due to
        // /S alone.
        operations.progress = {10};
        // The device keeps its default IDs of 0, which do no harm because no /T or /P asks for a
        // check.
        factory.Next("SMB").rebootRequired = c.rebootRequired;
        CKorvantelReflashApp run(factory, operations, dialogs);
        std::vector<std::string> written;
        run.SetConsoleWriter([&](const std::string& text) { written.push_back(text); });
        run.InitInstance(false, {"/S", "/I", "SMB", "fw.img"});
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, c.text);
        EXPECT_EQ(boxes.Boxes()[0].caption, c.caption);
        EXPECT_TRUE(written.empty());
        EXPECT_EQ(run.ExitCode(), static_cast<int>(c.result));
        // The command line leaves the device's own erase setting alone.
        EXPECT_TRUE(operations.calls.at(0).eraseFirst);
    }
}

TEST_F(CommandLineModeTest, ForcedShutdownFollowsTheSuccessMessage) {
    WriteImage("fw.img", "XY4417-001");
    Device("HID", 4417, 1);
    // /F asks for the shutdown; /S leaves the success message as the only box.
    Run({"/S", "/F", "/I", "HID", "fw.img"});
    EXPECT_EQ(OnlyBoxText(), "Reflash succeeded.");
    EXPECT_EQ(system.powerOffRequests, 1);
}

TEST_F(CommandLineModeTest, ForcedShutdownThatFailsIsReported) {
    WriteImage("fw.img", "XY4417-001");
    Device("HID", 4417, 1);
    // Without the privilege the shutdown cannot be requested, so a second box follows the success
    // message and the request count stays at 0.
    system.privileged = false;
    Run({"/S", "/F", "/I", "HID", "fw.img"});
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Reflash succeeded.");
    EXPECT_EQ(boxes[1].text, "Auto Shutdown Fail!\r\nPlease shut down system with shift Key.");
    EXPECT_EQ(boxes[1].caption, "Korvantel Reflash");
    EXPECT_EQ(system.powerOffRequests, 0);
}

TEST_F(CommandLineModeTest, NoShutdownAfterAFailedReflash) {
    WriteImage("fw.img", "XY4417-001");
    Device("HID", 4417, 1);
    // A failed flash cancels the shutdown that /F asked for, leaving the system on with its error
    // box.
    engine.results = {16};
    Run({"/S", "/F", "/I", "HID", "fw.img"});
    EXPECT_EQ(OnlyBoxText(), "Error Code[16]\n");
    EXPECT_EQ(system.powerOffRequests, 0);
}

// Notes, at each step of the interrupt gate, how far the run had come.
class OutcomeGate : public platform::InterruptGate {
public:
    // Keeps references to both recorders, so they have to outlive the gate.
    OutcomeGate(const FakeReflashOperations& engine, const platform::ScriptedUserInterface& ui)
        : m_engine(engine), m_ui(ui) {}
    // Holding and releasing leave no step, so the list shows just where the run defers and
    // resumes.
    void Hold() override {}
    void Release() override {}
    void Defer() override { steps.push_back(Step("defer")); }
    void Resume() override { steps.push_back(Step("resume")); }

    std::vector<std::string> steps;

private:
    // Turns the state at this moment into one line, such as "defer: 0 reflash, boxes:", so a
    // single comparison checks both the order of steps and what had happened by then.
    std::string Step(const char* name) const {
        std::string step =
            std::string(name) + ": " + std::to_string(m_engine.calls.size()) + " reflash, boxes:";
        // Caption and text are joined without a separator: "Korvantel Reflash" and "Reflash
        // succeeded." give "Korvantel ReflashReflash succeeded."
        for (const auto& box : m_ui.Boxes())
            step += " " + box.caption + box.text;
        return step;
    }
    const FakeReflashOperations& m_engine;
    const platform::ScriptedUserInterface& m_ui;
};

// A request to end the program held during the flash is carried out only once
// the outcome has been told, whichever it is.
TEST_F(CommandLineModeTest, HeldRequestWaitsForTheOutcomeToBeTold) {
    struct Case {
        DWORD result;
        const char* told;
    };
    // Success and failure are both tried, since the wait must not depend on the result.
    for (const Case& c : {Case{0, "Korvantel ReflashReflash succeeded."},
                          Case{16, "Reflash failed.\nError Code[16]\n"}}) {
        platform::ScriptedUserInterface boxes;
        platformScope->ui = &boxes;
        FakeTransportFactory factory;
        FakeReflashOperations operations;
        operations.results = {c.result};
        OutcomeGate gate(operations, boxes);
        // Has to be in place before the run, which picks up the gate from the platform.
        platformScope->interrupts = &gate;
        WriteImage("fw.img", "XY4417-001");
        factory.Next("HID").devices = {{1, 0, 0, u"pad", 1, 4417}};
        CKorvantelReflashApp run(factory, operations, dialogs);
        run.InitInstance(false, {"/S", "/I", "HID", "fw.img"});
        // Taken out again before the gate goes out of scope at the end of this pass, so the
        // platform keeps no pointer to it.
        platformScope->interrupts = nullptr;
        // Deferring comes before the engine is called and before any box; resuming comes after one
        // reflash and after its outcome was shown.
        const std::vector<std::string> expected = {
            "defer: 0 reflash, boxes:", std::string("resume: 1 reflash, boxes: ") + c.told};
        EXPECT_EQ(gate.steps, expected) << c.result;
    }
}

TEST_F(CommandLineModeTest, ImageWithoutAnInterfaceOpensTheDialog) {
    WriteImage("x.img", "XY4417-001");
    Device("API", 4417, 1);
    // With no /I the image name alone leads to the dialog, in its plain mode. By then the image is
    // in the catalogue and the device in the list, and the engine has not been called.
    Run({"x.img"});
    EXPECT_EQ(dialogs.runs, 1);
    EXPECT_FALSE(dialogs.advancedMode);
    EXPECT_EQ(app.Catalogue().Entries().size(), 1u);
    EXPECT_EQ(app.deviceList.size(), 1u);
    EXPECT_TRUE(engine.calls.empty());
}

}  // namespace
}  // namespace apptest
