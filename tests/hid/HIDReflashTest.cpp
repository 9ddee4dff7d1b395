// Whole reflashes through the HID reflash device on the emulator's HID face,
// in virtual time.
#include <gtest/gtest.h>

#include "platform/StopSignal.h"
#include "reflash/transport/hid/HIDReflashDevice.h"
#include "sim/Touchpad.h"
#include "sim/TouchpadState.h"
#include "sim/hid/EmulatedHidHost.h"
#include "sim/hid/HidFace.h"
#include "sim/hid/HidFaceHost.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

// Holds a whole emulated touchpad, the HID layers above it and the reflash device. A test adjusts
// params, calls Build, then Run, and last compares the flash with what the image should have left
// there.
class HIDReflashTest : public enginetest::VirtualTimeTest {
protected:
    // Kept small for short runs: 8 firmware blocks of 16 bytes are 128 bytes, and 2 configuration
    // blocks are 32. The touchpad starts on build 1000, so a new build is easy to tell apart.
    HIDReflashTest() {
        params.blockSize = 16;
        params.firmwareBlockCount = 8;
        params.configBlockCount = 2;
        params.buildId = 1000;
    }

    // Kept out of the constructor so that a test can change params first; later changes do not
    // reach a touchpad already built. Each object is made from the one before it, so the order is
    // fixed.
    void Build() {
        touchpad = std::make_unique<sim::Touchpad>(params, clock);
        face = std::make_unique<sim::HidFace>(*touchpad, clock);
        host = std::make_unique<sim::HidFaceHost>(*face);
        device = std::make_unique<CHIDReflashDevice>(TRUE, host.get());
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(device->Connect(), 0u);
        ::testing::internal::GetCapturedStdout();
    }
    // Builds an image that matches the params as they stand at the time of the call.
    DWORD Run(std::uint32_t buildId) {
        return Run(ImageBuilder::Build(enginetest::SpecFor(params, buildId)));
    }
    DWORD Run(std::vector<BYTE> bytes) {
        // Kept in a member so that the bytes stay valid while Reflash works through the pointer.
        image = std::move(bytes);
        // A value that cannot be mistaken for a result: a 0 afterwards proves that Reflash wrote
        // to it.
        newId = 0xDEADBEEF;
        ::testing::internal::CaptureStdout();
        const DWORD result =
            device->Reflash(u"", &newId, image.data(), static_cast<DWORD>(image.size()),
                            u"VR2000.img", u"08/13/13", FALSE);
        ::testing::internal::GetCapturedStdout();
        return result;
    }
    // The device, restarted, runs the firmware just written.
    void ExpectRunsBuild(std::uint32_t buildId) {
        sim::TouchpadCore& core = touchpad->Core(0);
        // Compared before the boot, so the flash contents are checked as the reflash left them.
        EXPECT_EQ(core.Firmware(), enginetest::FirmwareFor(params, buildId));
        core.Boot();
        EXPECT_FALSE(core.InBootloader());
        EXPECT_EQ(core.RunningBuildId(), buildId);
    }

    // Destruction runs upwards from the bottom, so the device goes before the host, face and
    // touchpad it works through.
    sim::TouchpadParams params;
    std::unique_ptr<sim::Touchpad> touchpad;
    std::unique_ptr<sim::HidFace> face;
    std::unique_ptr<sim::HidFaceHost> host;
    std::unique_ptr<CHIDReflashDevice> device;
    std::vector<BYTE> image;
    DWORD newId = 0;
};

struct LayoutCase {
    const char* label;
    sim::F34Layout layout;
    bool unlocked;
};

class HIDReflashLayoutTest : public HIDReflashTest,
                             public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(HIDReflashLayoutTest, WritesFirmwareAndConfiguration) {
    const LayoutCase& c = GetParam();
    // Both settings must come before Build, which hands params to the touchpad.
    params.layout = c.layout;
    params.unlocked = c.unlocked;
    Build();
    ASSERT_EQ(Run(2000), 0u) << c.label << "\n" << Trace();
    // The transport needs a restart to come back: no new ID is read.
    EXPECT_EQ(newId, 0u);
    // The ID read before flashing, so still the old build.
    EXPECT_EQ(device->FirmwareId(), 1000u);
    ExpectRunsBuild(2000);
    EXPECT_FALSE(touchpad->Core(0).Unlocked()) << c.label;
    // The message must appear in the unlocked case and be absent in the other three.
    EXPECT_EQ(TraceHas("Device was unlocked, now it has been locked\n"), c.unlocked) << c.label;
    // One write report carries each block with its command; its attention
    // report ends the wait.
    EXPECT_GE(face->Counters().writeReports, params.firmwareBlockCount);
    // At least one per firmware block, 8 here. The exact number is left open because other steps
    // of the reflash send reports too.
    EXPECT_GE(face->Counters().attentionReports, params.firmwareBlockCount);
}

// The three register layouts on a locked device, then the plain one unlocked, which has to end up
// locked like the rest.
INSTANTIATE_TEST_SUITE_P(
    Layouts, HIDReflashLayoutTest,
    ::testing::Values(LayoutCase{"packet registers", sim::F34Layout::Packet, false},
                      LayoutCase{"control after the data", sim::F34Layout::PropertiesBit0, false},
                      LayoutCase{"control at the data base", sim::F34Layout::Plain, false},
                      LayoutCase{"unlocked, locked down first", sim::F34Layout::Plain, true}));

// The sub-devices behind the bus select register are reached with the same
// reports: the select register is written like any other.
TEST_F(HIDReflashTest, TwoSubDevicesAreFlashedFromTheirOwnImages) {
    params.subDeviceCount = 2;
    Build();
    // The two images carry different builds, so writing one to the wrong sub-device would show in
    // the comparisons below.
    ASSERT_EQ(Run(ImageBuilder::BuildContainer(
                  {enginetest::SpecFor(params, 2001), enginetest::SpecFor(params, 2002)}, "PKG")),
              0u)
        << Trace();
    EXPECT_EQ(touchpad->Core(0).Firmware(), enginetest::FirmwareFor(params, 2001));
    EXPECT_EQ(touchpad->Core(1).Firmware(), enginetest::FirmwareFor(params, 2002));
    // The closing reset of a multi-device reflash brings sub-device 0 back.
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 2001u);
}

TEST_F(HIDReflashTest, StrayAttentionAndLateRepliesDoNotDisturbIt) {
    Build();
    face->SetLateReplyDelayMs(100);
    // The faults start at 5 and 9 and are spaced 17 and 23 apart, so they fall on different steps
    // of the reflash.
    for (std::uint32_t at = 5; at < 200; at += 17)
        face->InjectReplyFault(sim::HidReplyFault::StrayAttention, at);
    for (std::uint32_t at = 9; at < 200; at += 23)
        face->InjectReplyFault(sim::HidReplyFault::LateReply, at);
    ASSERT_EQ(Run(2000), 0u) << Trace();
    ExpectRunsBuild(2000);
}

// The image is built once, up front, from the starting params, so each run flashes the same
// fitting image. The callbacks use the fixture's members at the time they are called.
TEST_F(HIDReflashTest, ADeviceClaimingMoreFlashThanTheImageFillsIsLeftUntouched) {
    const std::vector<BYTE> fitting = ImageBuilder::Build(enginetest::SpecFor(params, 2000));
    ExpectOversizedTouchpadsRefused(
        params, touchpad, [&] { Build(); }, [&] { return Run(fitting); });
}

TEST_F(HIDReflashTest, AnUnansweredDeviceFailsTheReflash) {
    Build();
    // Injected after Build, because Connect has to succeed first. It begins at 0 with a count of
    // 100000, so that retries do not run into an answered request.
    face->InjectReplyFault(sim::HidReplyFault::DroppedReply, 0, 100000);
    EXPECT_NE(Run(2000), 0u);
    EXPECT_TRUE(TraceHas("ReadFile Timed Out\n"));
    // The failed reflash leaves the touchpad running its old build.
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 1000u);
}

// Emulation mode's host, reached the way the application reaches it: through
// the default platform.
TEST_F(HIDReflashTest, TheDefaultPlatformsHostIsTheOneUsed) {
    // Built directly on a touchpad with the fixture's params, without a state file.
    sim::EmulatedHidHost emulated(std::make_unique<sim::Touchpad>(params, clock), clock);
    testsupport::DefaultPlatformScope platform;
    // Has to be set before the device is created, since the device is given no host and takes the
    // platform's.
    platform->hid = &emulated;
    device = std::make_unique<CHIDReflashDevice>(TRUE);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(device->Connect(), 0u);
    ::testing::internal::GetCapturedStdout();
    // The board and build numbers match the emulated touchpad's, which shows that the requests
    // reached this host.
    EXPECT_EQ(device->GetBoardID(), params.boardId);
    DWORD id = 0;
    EXPECT_TRUE(device->GetVarnelID(&id));
    EXPECT_EQ(id, params.buildId);
    EXPECT_TRUE(emulated.Face().RmiMode());
}

TEST_F(HIDReflashTest, EmulationModeKeepsTheNewFirmwareInTheStateFile) {
    const std::string path = File("touchpad.state");
    // The state file has to exist before the host is created from it. Save and Load return an
    // empty string on success.
    ASSERT_EQ(sim::TouchpadState::New(params).Save(path), "");
    // Starts non-empty so that the check below proves a successful creation clears it.
    std::string error = "unset";
    {
        auto emulated = sim::CreateEmulatedHidHost(path, clock, error);
        ASSERT_NE(emulated, nullptr) << error;
        EXPECT_EQ(error, "");
        device = std::make_unique<CHIDReflashDevice>(TRUE, emulated.get());
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(device->Connect(), 0u);
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(Run(3000), 0u);
        // The device works through a pointer to the host, so it must be gone before the host is
        // destroyed at the end of the block.
        device.reset();
    }
    sim::TouchpadState saved;
    // Read after the host is gone, so the new firmware has to come from the file and not from
    // memory.
    ASSERT_EQ(sim::TouchpadState::Load(path, saved), "");
    EXPECT_EQ(saved.devices.at(0).firmware, enginetest::FirmwareFor(params, 3000));

    // A missing file yields no host and fills in the error, instead of starting with a default
    // touchpad.
    EXPECT_EQ(sim::CreateEmulatedHidHost(File("missing.state"), clock, error), nullptr);
    EXPECT_NE(error, "");
}

// Suspend or the end of the session stops a running reflash: from then on every
// transfer fails at once, so the reflash thread unwinds without touching the device.
TEST_F(HIDReflashTest, StopSignalEndsTheReflashAtOnce) {
    // More blocks than the fixture's 8, so the signal comes while most of the image is still to be
    // written.
    params.firmwareBlockCount = 64;
    Build();
    struct Stopper {
        int calls = 0;
        // Static because the callback is a plain function; the object comes back through the void
        // pointer.
        static void OnProgress(int percent, void* self) {
            auto* stopper = static_cast<Stopper*>(self);
            ++stopper->calls;
            // Lets the reflash get going before it is stopped. Later calls raise the signal again,
            // which changes nothing.
            if (percent >= 10)
                platform::StopSignal::Raise();
        }
    } stopper;
    device->SetProgressCallback(&Stopper::OnProgress, &stopper);
    // Taken before the run so that reports already counted do not enter the comparison.
    const std::uint64_t writesBefore = face->Counters().writeReports;
    const DWORD stopped = Run(2000);
    // The signal is global: left raised, it would make the transfers of the second run, and of
    // later tests, fail as well.
    platform::StopSignal::Clear();
    EXPECT_NE(stopped, 0u);
    // Far fewer transfers than a whole reflash: the rest failed without reaching the device.
    EXPECT_LT(face->Counters().writeReports - writesBefore, 64u);
    EXPECT_LT(stopper.calls, 64);

    // The callback has to be removed before the next run: it would raise the signal again at 10
    // percent.
    device->SetProgressCallback(nullptr, nullptr);
    // The same device object completes a reflash after the interrupted one, so the stop leaves
    // nothing that blocks a new try.
    EXPECT_EQ(Run(2000), 0u) << Trace();
    ExpectRunsBuild(2000);
}

}  // namespace
