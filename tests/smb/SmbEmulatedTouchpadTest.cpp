// The SMB transport against the emulated touchpad, through the emulator's SMB face.
#include <gtest/gtest.h>

#include <string>

#include "Lib/Trace.h"
#include "platform/fake/MemoryRegistry.h"
#include "platform/fake/VirtualClock.h"
#include "reflash/transport/smb/SMBReflashDevice.h"
#include "sim/Touchpad.h"
#include "sim/smb/SmbFace.h"
#include "tests/support/DefaultPlatformScope.h"

namespace {

constexpr BYTE kAddress = sim::SmbFace::kDefaultBusAddress;

class SmbEmulatedTouchpadTest : public ::testing::Test {
protected:
    // The tests pass m_face to the device directly, so the platform needs just a clock and a
    // registry here.
    SmbEmulatedTouchpadTest() {
        m_platform->clock = &m_clock;
        m_platform->registry = &m_registry;
    }

    testsupport::DefaultPlatformScope m_platform;
    platform::VirtualClock m_clock;
    platform::MemoryRegistry m_registry;
    sim::TouchpadParams m_params;
    // Built after the parameters and the clock it takes, and before the face that refers to it;
    // keep this order.
    sim::Touchpad m_touchpad{m_params, m_clock};
    sim::SmbFace m_face{m_touchpad};
};

TEST_F(SmbEmulatedTouchpadTest, ConnectsAndReadsTheProductIdThroughAWindow) {
    CSMBReflashDevice device(kAddress, 1, TRUE, &m_face);
    ASSERT_EQ(device.Connect(), 0u);
    BYTE product[6] = {};
    ASSERT_TRUE(device.WritePageSelect(0));
    ASSERT_TRUE(device.ReadRegistersBlock(sim::TouchpadCore::kF01Query + 11, product, 6, 0));
    // The six bytes carry no terminator, so the string is built with an explicit length.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(product), 6), "TM4417");
}

TEST_F(SmbEmulatedTouchpadTest, TouchpadThatStopsAnsweringFailsTheAccess) {
    CSMBReflashDevice device(kAddress, 1, TRUE, &m_face);
    ASSERT_EQ(device.Connect(), 0u);
    sim::TouchpadFaults faults;
    faults.failAccessAt = 1;
    // Far more than the six sends expected below, so no send gets through by outlasting the fault.
    faults.failAccessCount = 1000;
    m_touchpad.SetFaults(faults);
    BYTE value = 0;
    // Connect() has already mapped 0xEF with length 1, so no map record is needed and the failures
    // fall on the block read. One retry makes two tries.
    EXPECT_FALSE(device.ReadRegistersBlock(0xEF, &value, 1, 1));
    EXPECT_EQ(m_face.Counts().failures, 6u) << "two tries of three sends each";
}

}  // namespace
