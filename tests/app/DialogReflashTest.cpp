/*
 * Runs the application's Reflash the way a dialog would, with a chosen handle, a catalogue image
 * and a progress callback. SetUp parses the switches, which makes the transport, and then
 * catalogues the image; the fake engine answers each write with the next scripted result and
 * records the request. The tests compare those records with the returned code, the device
 * selections, the enumerations and the window titles. Derived fixtures change only the switches.
 */
#include <algorithm>

#include "tests/app/AppFixture.h"

namespace apptest {
namespace {

class DialogReflashTest : public AppFixture {
protected:
    // The application as dialog mode leaves it: transport made, image catalogued.
    void SetUp() override {
        WriteImage("fw.img", "XY4417-001");
        // Scripted before the parse that makes the transport. The handle 4 is the one the handle
        // member starts with.
        transports.Next("HID").devices = {{4, 0, 0, u"pad", 1, 4417}};
        app.ParseCommandline(switches);
        image = app.AddFwImage("fw.img", FALSE, nullptr);
        app.SetMainWindow(&window);
    }
    FakeTransport& Transport() { return *transports.made.at(0); }
    DWORD Reflash() { return app.Reflash(&handle, image, &Progress, this); }
    static void Progress(int, void*) {}

    // A derived fixture replaces these in its constructor, which runs before SetUp parses them.
    std::vector<std::string> switches{"/I", "HID"};
    ImageCatalogEntry* image = nullptr;
    FakeMainWindow window;
    LONG handle = 4;
};

TEST_F(DialogReflashTest, SingleRunWritesTheCatalogueBytesAndRebuildsTheList) {
    EXPECT_EQ(Reflash(), 0u);
    ASSERT_EQ(engine.calls.size(), 1u);
    const ReflashRequest& request = engine.calls[0].request;
    EXPECT_TRUE(request.imagePath.empty());
    // Pointer equality proves that the engine gets the catalogue's own bytes, so the entry has to
    // outlive the write. The empty path goes with this: the file is not read again.
    EXPECT_EQ(request.imageBytes, image->data.data());
    EXPECT_EQ(request.imageSize, image->size);
    EXPECT_EQ(request.imageName, "fw.img");
    EXPECT_EQ(request.imageDate, image->versionText);
    EXPECT_FALSE(request.force);
    EXPECT_TRUE(engine.calls[0].eraseFirst);
    EXPECT_EQ(Transport().selected.front(), 4u);
    // The progress callback is taken off the transport at the end, so later calls cannot reach a
    // dialog that has closed.
    EXPECT_EQ(Transport().Callback(), nullptr);
    EXPECT_EQ(Transport().enumerations, std::vector<BOOL>{TRUE});
    EXPECT_EQ(app.deviceList.size(), 1u);
    EXPECT_TRUE(window.titles.empty());
    EXPECT_FALSE(ui.WaitCursor());
}

// A device that is no longer there (or never was: no device chosen) must not
// leave the transport on whichever device it held before.
TEST_F(DialogReflashTest, DeviceThatCannotBeSelectedIsRefusedBeforeAnyWrite) {
    // -1 stands for no chosen device, and 5 is a handle that the transport does not have.
    const LONG handles[] = {-1, 5};
    for (const LONG chosen : handles) {
        SCOPED_TRACE(chosen);
        handle = chosen;
        EXPECT_EQ(Reflash(), CKorvantelReflashApp::kDeviceNotSelected);
        EXPECT_TRUE(engine.calls.empty());
        const auto& selected = Transport().selected;
        // Exactly one attempt to select per handle: a refused device is not tried again.
        EXPECT_EQ(std::count(selected.begin(), selected.end(), static_cast<DeviceHandle>(chosen)),
                  1);
        // Listed anew, so a dialog no longer offers what is gone.
        EXPECT_EQ(Transport().enumerations.back(), TRUE);
    }
    EXPECT_EQ(app.GetErrorMessage(CKorvantelReflashApp::kDeviceNotSelected),
              "No supported devices found.");
}

TEST_F(DialogReflashTest, StressTestStopsAtTheFirstFailedRun) {
    app.stressCount = 3;
    // The second run fails with 16, so the third result is not used and the last title is "2 of
    // 3".
    engine.results = {0, 16, 0};
    CaptureTrace();
    EXPECT_EQ(Reflash(), 16u);
    EXPECT_EQ(engine.calls.size(), 2u);
    EXPECT_EQ(window.titles, (std::vector<std::string>{"Korvantel Reflash - 1 of 3",
                                                       "Korvantel Reflash - 2 of 3"}));
    EXPECT_NE(Trace().find("CKorvantelReflashApp::Reflash: Stress test failed on 2 of 3.\n"),
              std::string::npos)
        << Trace();
}

TEST_F(DialogReflashTest, StressTestRunsEveryRunAndKeepsTheFirstTitle) {
    app.stressCount = 2;
    EXPECT_EQ(Reflash(), 0u);
    // The count is not used up by the first call: two calls of two runs give four writes. The last
    // title shows the number replaced, not added behind the earlier one.
    EXPECT_EQ(Reflash(), 0u);
    EXPECT_EQ(engine.calls.size(), 4u);
    EXPECT_EQ(window.titles.back(), "Korvantel Reflash - 2 of 2");
}

TEST_F(DialogReflashTest, FailedEraseIsRetriedOnceWithoutErasingAndStaysOff) {
    app.stressCount = 2;
    // 15 is the result of a failed erase. Run one erases, fails and is retried without erasing;
    // run two then starts with erasing off, which makes three writes for two runs.
    engine.results = {15, 0, 0};
    EXPECT_EQ(Reflash(), 0u);
    ASSERT_EQ(engine.calls.size(), 3u);
    EXPECT_TRUE(engine.calls[0].eraseFirst);
    EXPECT_FALSE(engine.calls[1].eraseFirst);
    EXPECT_FALSE(engine.calls[2].eraseFirst);
}

TEST_F(DialogReflashTest, RetryResultReplacesTheFirst) {
    // The caller gets the 12 of the retry, not the first 15, and no third attempt follows.
    engine.results = {15, 12};
    EXPECT_EQ(Reflash(), 12u);
    EXPECT_EQ(engine.calls.size(), 2u);
}

class NoEraseReflashTest : public DialogReflashTest {
public:
    NoEraseReflashTest() { switches = {"/N", "/I", "HID"}; }
};

TEST_F(NoEraseReflashTest, NeitherErasesNorRetries) {
    // With erasing already off there is nothing to change for a retry, so the 15 is returned after
    // one write.
    engine.results = {15};
    EXPECT_EQ(Reflash(), 15u);
    ASSERT_EQ(engine.calls.size(), 1u);
    EXPECT_FALSE(engine.calls[0].eraseFirst);
}

class BusHandOverTest : public DialogReflashTest {
public:
    // Both switches are needed: /I gives the device that is handed over, /B the SMBus device that
    // then writes.
    BusHandOverTest() { switches = {"/B", "SMB=2C", "/I", "HID"}; }
};

TEST_F(BusHandOverTest, TheSmbDeviceWritesWithForce) {
    EXPECT_EQ(Reflash(), 0u);
    ASSERT_EQ(engine.handOvers.size(), 1u);
    EXPECT_EQ(engine.handOvers[0], app.Device());
    ASSERT_EQ(engine.calls.size(), 1u);
    EXPECT_EQ(engine.calls[0].device, app.SmbBusDevice());
    // Force is set only on this path; the plain run above sends FALSE.
    EXPECT_TRUE(engine.calls[0].request.force);
    EXPECT_EQ(static_cast<FakeTransport*>(app.SmbBusDevice())->connects, 1);
}

TEST_F(BusHandOverTest, AFailedHandOverReturns1BeforeWriting) {
    engine.handOverWorks = FALSE;
    EXPECT_EQ(Reflash(), 1u);
    EXPECT_TRUE(engine.calls.empty());

    // An SMBus device that does not answer is found before the touchpad is
    // put into its bootloader for it.
    engine.handOverWorks = TRUE;
    // Cleared so that the emptiness check at the end speaks for the second attempt alone.
    engine.handOvers.clear();
    static_cast<FakeTransport*>(app.SmbBusDevice())->connectCode = 19;
    // The connect code 19 is not passed on; the caller sees 1, as for a failed hand-over.
    EXPECT_EQ(Reflash(), 1u);
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_TRUE(engine.handOvers.empty());
}

}  // namespace
}  // namespace apptest
