// The window in which a request to end the program waits: it opens before the
// first write into the flash and closes only after the device left the
// bootloader, on every way out of the reflash.
#include <gtest/gtest.h>

#include "platform/InterruptGate.h"
#include "platform/Platform.h"
#include "tests/engine/ReflashFixture.h"

namespace enginetest {
namespace {

// Notes what the touchpad looked like when the window opened and closed.
class RecordingGate : public platform::InterruptGate {
public:
    explicit RecordingGate(const std::unique_ptr<sim::Touchpad>& touchpad) : m_touchpad(touchpad) {}
    void Hold() override {
        ++holds;
        ++depth;
        firmwareAtHold = m_touchpad->Core(0).Firmware();
    }
    void Release() override {
        --depth;
        inBootloaderAtRelease = m_touchpad->Core(0).InBootloader();
        buildAtRelease = m_touchpad->Core(0).RunningBuildId();
    }

    int holds = 0;
    int depth = 0;
    std::vector<std::uint8_t> firmwareAtHold;
    bool inBootloaderAtRelease = true;
    std::uint32_t buildAtRelease = 0;

private:
    const std::unique_ptr<sim::Touchpad>& m_touchpad;
};

class UninterruptibleWindowTest : public ReflashFixture {
protected:
    void SetUp() override {
        ReflashFixture::SetUp();
        platform::DefaultPlatform().interrupts = &gate;
    }
    RecordingGate gate{touchpad};
};

TEST_F(UninterruptibleWindowTest, OpensBeforeTheEraseAndClosesOnceTheNewFirmwareRuns) {
    Build();
    const std::vector<std::uint8_t> before = touchpad->Core(0).Firmware();
    ASSERT_EQ(Run(Image(2000)), 0u);
    EXPECT_EQ(gate.holds, 1);
    EXPECT_EQ(gate.depth, 0);
    EXPECT_EQ(gate.firmwareAtHold, before);
    EXPECT_FALSE(gate.inBootloaderAtRelease);
    EXPECT_EQ(gate.buildAtRelease, 2000u);
}

TEST_F(UninterruptibleWindowTest, RefusalBeforeAnyWriteHoldsNothing) {
    Build();
    EXPECT_EQ(Run(std::vector<BYTE>(255, 0)), 6u);
    EXPECT_EQ(gate.holds, 0);
}

TEST_F(UninterruptibleWindowTest, FailureInsideTheWindowStillClosesIt) {
    Build();
    sim::TouchpadFaults faults;
    faults.failBlock = 1;
    faults.failBlockTimes = 3;
    touchpad->SetFaults(faults);
    EXPECT_EQ(Run(Image(2000)), 16u);
    EXPECT_EQ(gate.holds, 1);
    EXPECT_EQ(gate.depth, 0);
}

TEST_F(UninterruptibleWindowTest, TwoSubDevicesShareOneWindow) {
    params.subDeviceCount = 2;
    Build();
    const std::vector<BYTE> image =
        ImageBuilder::BuildContainer({SpecFor(params, 2001), SpecFor(params, 2002)}, "PKG");
    ASSERT_EQ(Run(image), 0u);
    EXPECT_EQ(gate.holds, 1);
    EXPECT_EQ(gate.depth, 0);
}

}  // namespace
}  // namespace enginetest
