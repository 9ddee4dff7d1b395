// Whole reflashes through the HID reflash device on the emulator's HID face,
// in virtual time.
#include <gtest/gtest.h>

#include "reflash/transport/hid/HIDReflashDevice.h"
#include "sim/Touchpad.h"
#include "sim/hid/HidFace.h"
#include "sim/hid/HidFaceHost.h"
#include "tests/engine/EngineTestSupport.h"

namespace {

class HIDReflashTest : public enginetest::VirtualTimeTest {
protected:
    HIDReflashTest() {
        params.blockSize = 16;
        params.firmwareBlockCount = 8;
        params.configBlockCount = 2;
        params.buildId = 1000;
    }

    void Build() {
        touchpad = std::make_unique<sim::Touchpad>(params, clock);
        face = std::make_unique<sim::HidFace>(*touchpad, clock);
        host = std::make_unique<sim::HidFaceHost>(*face);
        device = std::make_unique<CHIDReflashDevice>(TRUE, host.get());
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(device->Connect(), 0u);
        ::testing::internal::GetCapturedStdout();
    }
    DWORD Run(std::uint32_t buildId) {
        image = ImageBuilder::Build(enginetest::SpecFor(params, buildId));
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
        EXPECT_EQ(core.Firmware(), enginetest::FirmwareFor(params, buildId));
        core.Boot();
        EXPECT_FALSE(core.InBootloader());
        EXPECT_EQ(core.RunningBuildId(), buildId);
    }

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
    params.layout = c.layout;
    params.unlocked = c.unlocked;
    Build();
    ASSERT_EQ(Run(2000), 0u) << c.label << "\n" << Trace();
    // The transport needs a restart to come back: no new ID is read.
    EXPECT_EQ(newId, 0u);
    EXPECT_EQ(device->FirmwareId(), 1000u);
    ExpectRunsBuild(2000);
    EXPECT_FALSE(touchpad->Core(0).Unlocked()) << c.label;
    EXPECT_EQ(TraceHas("Device was unlocked, now it has been locked\n"), c.unlocked) << c.label;
    // One write report carries each block with its command; its attention
    // report ends the wait.
    EXPECT_GE(face->Counters().writeReports, params.firmwareBlockCount);
    EXPECT_GE(face->Counters().attentionReports, params.firmwareBlockCount);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, HIDReflashLayoutTest,
    ::testing::Values(LayoutCase{"packet registers", sim::F34Layout::Packet, false},
                      LayoutCase{"control after the data", sim::F34Layout::PropertiesBit0, false},
                      LayoutCase{"control at the data base", sim::F34Layout::Plain, false},
                      LayoutCase{"unlocked, locked down first", sim::F34Layout::Plain, true}));

TEST_F(HIDReflashTest, StrayAttentionAndLateRepliesDoNotDisturbIt) {
    Build();
    face->SetLateReplyDelayMs(100);
    for (std::uint32_t at = 5; at < 200; at += 17)
        face->InjectReplyFault(sim::HidReplyFault::StrayAttention, at);
    for (std::uint32_t at = 9; at < 200; at += 23)
        face->InjectReplyFault(sim::HidReplyFault::LateReply, at);
    ASSERT_EQ(Run(2000), 0u) << Trace();
    ExpectRunsBuild(2000);
}

TEST_F(HIDReflashTest, AnUnansweredDeviceFailsTheReflash) {
    Build();
    face->InjectReplyFault(sim::HidReplyFault::DroppedReply, 0, 100000);
    EXPECT_NE(Run(2000), 0u);
    EXPECT_TRUE(TraceHas("ReadFile Timed Out\n"));
    EXPECT_EQ(touchpad->Core(0).RunningBuildId(), 1000u);
}

}  // namespace
