// The Windows SMBus driver backend on a stand-in for the system's calls: the
// driver's device opened by its name, each request handed over byte for byte
// with the driver's control code, and a missing driver told as such.
#include <gtest/gtest.h>

#include <vector>

#include "platform/fake/VirtualClock.h"
#include "platform/win32/smb/Win32SmbDriver.h"
#include "reflash/transport/smb/SMBReflashDevice.h"
#include "sim/Touchpad.h"
#include "sim/smb/SmbFace.h"
#include "tests/support/DefaultPlatformScope.h"
#include "tests/win/FakeSmbSystem.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr BYTE kAddress = sim::SmbFace::kDefaultBusAddress;

// A request as the driver receives it: the header, then 32 data bytes.
Bytes Request(std::uint8_t operation, std::uint8_t command, const Bytes& data = {}) {
    Bytes request(37, 0);
    request[1] = operation;
    request[2] = kAddress;
    request[3] = command;
    request[4] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), request.begin() + 5);
    return request;
}

class Win32SmbTest : public ::testing::Test {
protected:
    testsupport::DefaultPlatformScope m_platform;
    platform::VirtualClock m_clock;
    sim::Touchpad m_touchpad{sim::TouchpadParams(), m_clock};
    sim::SmbFace m_face{m_touchpad};
};

TEST_F(Win32SmbTest, AMissingDriverGivesResult19AndNothingElse) {
    wintest::FakeSmbSystem system(nullptr);
    platform::Win32SmbDriver driver(system.Api());
    CSMBReflashDevice device(kAddress, 0, TRUE, &driver);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(device.Connect(), 19u);
    // The reasons the Linux adapters give (modules, udev) have no place here.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(system.log.opened, std::vector<std::string>{"\\\\.\\SmbDriver"});
    EXPECT_EQ(system.log.opensWithOtherModes, 0);
    EXPECT_TRUE(system.log.calls.empty());
}

TEST_F(Win32SmbTest, RequestsGoOutByteForByteWithTheDriversControlCode) {
    wintest::FakeSmbSystem system(&m_face);
    {
        platform::Win32SmbDriver driver(system.Api());
        CSMBReflashDevice device(kAddress, 0, TRUE, &driver);
        ASSERT_EQ(device.Connect(), 0u);
        EXPECT_EQ(system.log.opensWithOtherModes, 0);
        EXPECT_EQ(system.log.liveHandles, 1);
        // The test read of register 0xEF: its window's map record, then the window.
        ASSERT_EQ(system.log.calls.size(), 2u);
        EXPECT_EQ(system.log.calls[0].request, Request(8, 0x80, {0xEF, 0x00, 1, 0}));
        EXPECT_EQ(system.log.calls[1].request, Request(9, 0));
        for (const auto& call : system.log.calls) {
            EXPECT_EQ(call.code, 0x4B4F2004u);
            EXPECT_EQ(call.inSize, 37u);
            EXPECT_EQ(call.outSize, 37u);
            EXPECT_TRUE(call.oneBuffer);
        }
        // The answer reaches the caller: F01 heads the page description table.
        BYTE table[6] = {};
        ASSERT_TRUE(device.ReadRegistersBlock(0xE9, table, 6, 0));
        EXPECT_EQ(table[5], 0x01);
    }
    EXPECT_EQ(system.log.liveHandles, 0);
}

TEST_F(Win32SmbTest, AFailedDeviceControlRequestIsSentThreeTimesThenConnectGives18) {
    wintest::FakeSmbSystem system(&m_face);
    system.callsFail = true;
    platform::Win32SmbDriver driver(system.Api());
    CSMBReflashDevice device(kAddress, 0, TRUE, &driver);
    EXPECT_EQ(device.Connect(), 18u);
    ASSERT_EQ(system.log.calls.size(), 3u);
    for (const auto& call : system.log.calls)
        EXPECT_EQ(call.request, Request(8, 0x80, {0xEF, 0x00, 1, 0}));
}

}  // namespace
