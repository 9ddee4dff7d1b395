// The HID reflash device over the emulator's HID face: register access, the
// protocol check, the board and firmware build queries, attention.
#include "reflash/transport/hid/HIDReflashDevice.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/fake/VirtualClock.h"
#include "reflash/app/SystemControl.h"
#include "sim/hid/HidFace.h"
#include "sim/hid/HidFaceHost.h"
#include "tests/hid/HidFakes.h"
#include "tests/support/DefaultPlatformScope.h"

namespace {

using hidtest::Bytes;

// The F01 base addresses that go into the table entry; the tests place query and data bytes
// relative to them.
constexpr WORD kQuery = 0x20;
constexpr WORD kDataBase = 0x40;

// A register array with F01 alone in its page description table.
class HIDReflashDeviceTest : public ::testing::Test {
protected:
    // The body runs after the members are built but before a test creates its device, so the clock
    // and the table are in place when the device uses them.
    HIDReflashDeviceTest() {
        m_platform->clock = &m_clock;
        // One table entry: the query, command, control and data bases, the interrupt byte and,
        // last, the function number 0x01.
        const BYTE f01[6] = {kQuery, 0x30, 0x38, kDataBase, 0x01, 0x01};
        std::memcpy(&m_registers.registers[0xE9], f01, 6);  // the entry at 0xE3 ends the table
    }

    // Connects with stdout captured to keep the mode message out of the log. The capture is closed
    // before returning, because GoogleTest allows one at a time and tests start their own. EXPECT
    // is used since a function that returns a value cannot hold an ASSERT.
    std::unique_ptr<CHIDReflashDevice> Connected() {
        auto device = std::make_unique<CHIDReflashDevice>(TRUE, &m_host);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(device->Connect(), 0u);
        ::testing::internal::GetCapturedStdout();
        return device;
    }
    // Writes straight into the array, so the report counters do not move. The bytes have to fit
    // between the address and the end of the array.
    void Put(WORD address, const Bytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), m_registers.registers.begin() + address);
    }

    // The members below build on one another: the face refers to the registers and the clock, and
    // the host to the face. Their order must stay so that each is built before, and destroyed
    // after, what uses it.
    testsupport::DefaultPlatformScope m_platform;
    platform::VirtualClock m_clock;
    hidtest::RegisterArray m_registers;
    sim::HidFace m_face{m_registers, m_clock};
    sim::HidFaceHost m_host{m_face};
};

TEST_F(HIDReflashDeviceTest, ConstructionSetsTheTransportTraits) {
    // Set to 1 first so that the constructor's reset to 0 can be seen. The traits are asked for
    // without connecting.
    trayAppControl = 1;
    CHIDReflashDevice device(FALSE, &m_host);
    EXPECT_TRUE(device.BlockAccess());
    EXPECT_EQ(trayAppControl, 0);
    EXPECT_TRUE(device.SupportsAttention());
    EXPECT_TRUE(device.IsRebootRequired());
    EXPECT_EQ(device.IsDriverReflashCapable(TRUE), 0u);
    EXPECT_EQ(device.GetDeviceName(), u"");
}

TEST_F(HIDReflashDeviceTest, ConnectSwitchesRmiModeOnOrFailsWith18) {
    CHIDReflashDevice device(TRUE, &m_host);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(device.Connect(), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Set RMI Mode = 1\n");
    EXPECT_TRUE(m_face.RmiMode());

    // The host loses its touchpad before the next device is built, so no earlier discovery can
    // hide the absence.
    m_host.SetPresent(false);
    CHIDReflashDevice absent(TRUE, &m_host);
    EXPECT_EQ(absent.Connect(), 18u);
    CHIDReflashDevice noHost(TRUE, nullptr);  // the default platform has no HID host here
    EXPECT_EQ(noHost.Connect(), 18u);
}

TEST_F(HIDReflashDeviceTest, RegisterBlocksMoveInOneExchangeEach) {
    auto device = Connected();
    const BYTE data[3] = {7, 8, 9};
    // The 16-bit address travels in the report itself, so a register on a high page such as 0x1234
    // needs no page selection first.
    ASSERT_TRUE(device->WriteRegistersBlock(0x1234, data, 3, 5, FALSE));
    m_face.QueueAttention(1);  // skipped by the read
    BYTE back[3] = {};
    ASSERT_TRUE(device->ReadRegistersBlock(0x1234, back, 3, 5));
    EXPECT_EQ(Bytes(back, back + 3), Bytes(data, data + 3));
    // Three bytes in one report each way. Splitting the block would raise these counts.
    EXPECT_EQ(m_face.Counters().writeReports, 1u);
    EXPECT_EQ(m_face.Counters().readRequests, 1u);

    // Selecting a page succeeds without sending anything: the count of output reports stays the
    // same.
    const auto before = m_face.Counters().outputReports;
    EXPECT_TRUE(device->WritePageSelect(3));
    EXPECT_EQ(m_face.Counters().outputReports, before);
}

TEST_F(HIDReflashDeviceTest, FailedTransfersAreReportedNotRetried) {
    auto device = Connected();
    // The reply comes back with a length other than the 6 bytes asked for, which makes the read
    // fail.
    m_face.InjectReplyFault(sim::HidReplyFault::WrongLength);
    BYTE back[6] = {};
    EXPECT_FALSE(device->ReadRegistersBlock(0xE9, back, 6, 3));
    // A count of one shows that the failure goes straight to the caller, with no second request.
    EXPECT_EQ(m_face.Counters().readRequests, 1u);
    m_registers.failWrites = true;
    EXPECT_FALSE(device->WriteRegistersBlock(0x10, back, 1, 3, TRUE));
    // The refused write still reaches the face and is counted, once.
    EXPECT_EQ(m_face.Counters().writeReports, 1u);
}

// The host does have a touchpad, but without Connect none is current, and the calls return FALSE
// instead of using a missing device.
TEST_F(HIDReflashDeviceTest, OperationsWithoutACurrentDeviceFail) {
    CHIDReflashDevice device(TRUE, &m_host);  // not connected
    BYTE data[2] = {};
    EXPECT_FALSE(device.ReadRegistersBlock(0x10, data, 2, 0));
    EXPECT_FALSE(device.WriteRegistersBlock(0x10, data, 2, 0, FALSE));
    EXPECT_FALSE(device.SetRMIMode(1));
    EXPECT_FALSE(device.SelectDevice(1));
}

struct ProtocolCase {
    const char* name;
    BOOL accepted;
    // Empty for the accepted buses, where no "No support" message may appear.
    const char* trace;
};

class HIDProtocolTest : public HIDReflashDeviceTest,
                        public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(HIDProtocolTest, AcceptsTheHidCapableBuses) {
    const ProtocolCase& c = GetParam();
    hidtest::TraceCapture trace;
    CHIDReflashDevice device(TRUE, &m_host);
    // The name is copied without its terminator, so the zeroed rest of the block ends it. No
    // connection is needed, because the check looks only at these bytes.
    BYTE config[16] = {};
    std::memcpy(config, c.name, std::strlen(c.name));
    EXPECT_EQ(device.ReadCommunicationDetails(config), c.accepted) << c.name;
    if (*c.trace) {
        EXPECT_TRUE(trace.Has(c.trace)) << trace.Text();
    } else {
        EXPECT_FALSE(trace.Has("No support")) << trace.Text();
    }
}

// A known bus that is refused has a message of its own; an unknown name is printed back in the
// message.
INSTANTIATE_TEST_SUITE_P(
    Protocols, HIDProtocolTest,
    ::testing::Values(ProtocolCase{"I2C", TRUE, ""}, ProtocolCase{"SPB", TRUE, ""},
                      ProtocolCase{"USB", TRUE, ""},
                      ProtocolCase{"PS2", FALSE, "PS2 Protocol: No support"},
                      ProtocolCase{"SB2", FALSE, "SB2 Protocol: No support"},
                      ProtocolCase{"SPI", FALSE, "SPI Protocol: No support"},
                      ProtocolCase{"XYZ", FALSE, "Unknown Protocol XYZ: No support"}));

struct BoardIdCase {
    const char* productId;
    DWORD boardId;
};

class HIDBoardIdTest : public HIDReflashDeviceTest,
                       public ::testing::WithParamInterface<BoardIdCase> {};

TEST_P(HIDBoardIdTest, IsTheFirstRunOfDigitsInTheProductId) {
    const BoardIdCase& c = GetParam();
    // The product ID is 10 bytes. Shorter names are zero-filled, while "0123456789" takes up all
    // ten and leaves no terminator, so the digit scan has to stop at the field's end.
    Bytes product(10, 0);
    std::memcpy(product.data(), c.productId, std::strlen(c.productId));
    Put(kQuery + 11, product);
    EXPECT_EQ(Connected()->GetBoardID(), c.boardId) << c.productId;
}

// "TM1234-567" gives 1234 because the dash ends the run. A leading zero does not make the number
// octal, and an ID without digits gives 0.
INSTANTIATE_TEST_SUITE_P(ProductIds, HIDBoardIdTest,
                         ::testing::Values(BoardIdCase{"TM1234-567", 1234},
                                           BoardIdCase{"TM4417", 4417},
                                           BoardIdCase{"0123456789", 123456789},
                                           BoardIdCase{"TOUCHPAD", 0}, BoardIdCase{"", 0}));

struct VarnelCase {
    const char* label;
    // The second F01 query byte; its bits decide whether query 42 exists and where it lies.
    BYTE properties;
    WORD query42;  // offset from the query base
    BYTE ds4;
    // The second byte of query 43, which lies two past the start of query 42.
    BYTE query43Byte1;
    DWORD id;
    const char* printed;
};

class HIDVarnelIdTest : public HIDReflashDeviceTest,
                        public ::testing::WithParamInterface<VarnelCase> {};

TEST_P(HIDVarnelIdTest, WalksTheF01Queries) {
    const VarnelCase& c = GetParam();
    // Must be in place before the device reads them, so the registers are filled ahead of
    // connecting.
    Put(kQuery, {0x00, c.properties});
    Put(kQuery + 18, {0x12, 0x34, 0x56});                    // build ID, lowest byte first
    Put(kQuery + c.query42, {c.ds4, 0x00, c.query43Byte1});  // query 43 starts one further
    auto device = Connected();
    // A mark that shows whether GetVarnelID wrote to it.
    DWORD id = 0xAAAA;
    ::testing::internal::CaptureStdout();
    // TRUE even when there is no ID: a caller can tell only by the untouched variable, or by the
    // printed line.
    EXPECT_TRUE(device->GetVarnelID(&id)) << c.label;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.label;
    EXPECT_EQ(id, c.id) << c.label;
}

// Bit 7 of the properties announces query 42, and 0x0C lacks it. Bits 2 and 3 move it: 0x80 puts
// it at 21, 0x84 at 41 and 0x8C at 42. Bit 0 of query 42 then has to be set, and bit 1 of the
// second byte of query 43; 0xFD has every bit but that one. The bytes 0x12, 0x34, 0x56 read as
// 0x563412.
INSTANTIATE_TEST_SUITE_P(
    Queries, HIDVarnelIdTest,
    ::testing::Values(VarnelCase{"queries 42 and 43 at 21 and 22", 0x80, 21, 0x01, 0x02, 0x563412,
                                 ""},
                      VarnelCase{"bit 2 only: 41 and 42", 0x84, 41, 0x01, 0x02, 0x563412, ""},
                      VarnelCase{"bits 2 and 3: 42 and 43", 0x8C, 42, 0x01, 0x02, 0x563412, ""},
                      VarnelCase{"no query 42", 0x0C, 42, 0x01, 0x02, 0xAAAA, "No query42 \n"},
                      VarnelCase{"no DS4 query", 0x8C, 42, 0x00, 0x02, 0xAAAA, "No DS4 query. \n"},
                      VarnelCase{"no build ID in query 43", 0x8C, 42, 0x01, 0xFD, 0xAAAA,
                                 "No Varnel ID supported in Query43. \n"}));

struct AttentionCase {
    const char* label;
    bool attentionReport;
    BYTE interruptStatus;
    BOOL result;
    // Virtual time, so a 3000 ms wait costs the test run nothing.
    std::int64_t elapsedMs;
};

class HIDWaitForAttentionTest : public HIDReflashDeviceTest,
                                public ::testing::WithParamInterface<AttentionCase> {};

TEST_P(HIDWaitForAttentionTest, FallsBackOnTheInterruptStatus) {
    const AttentionCase& c = GetParam();
    auto device = Connected();
    RMIDeviceInfo record;
    // Fills the record from the table set up in the fixture; WaitForAttention needs it to find
    // F01's data registers.
    ASSERT_TRUE(device->ReadPageDescriptionTable(record));
    // The interrupt status is the register after the data base, 0x41 here.
    m_registers.registers[kDataBase + 1] = c.interruptStatus;
    if (c.attentionReport)
        m_face.QueueAttention(0x01);
    const std::int64_t start = m_clock.NowMilliseconds();
    EXPECT_EQ(device->WaitForAttention(record), c.result) << c.label;
    EXPECT_EQ(m_clock.NowMilliseconds() - start, c.elapsedMs) << c.label;
}

// A queued report ends the wait at once, even with a zero status. Without one, the full 3000 ms
// pass before the status register decides.
INSTANTIATE_TEST_SUITE_P(Attention, HIDWaitForAttentionTest,
                         ::testing::Values(AttentionCase{"attention report", true, 0x00, TRUE, 0},
                                           AttentionCase{"interrupt status set", false, 0x04, TRUE,
                                                         3000},
                                           AttentionCase{"neither", false, 0x00, FALSE, 3000}));

TEST_F(HIDReflashDeviceTest, RmiModeReportCarriesOneOrZero) {
    auto device = Connected();
    EXPECT_TRUE(device->SetRMIMode(0));
    EXPECT_FALSE(m_face.RmiMode());
    // Any nonzero argument such as 7 has to switch the mode on, just as 1 does.
    EXPECT_TRUE(device->SetRMIMode(7));
    EXPECT_TRUE(m_face.RmiMode());
    DeviceHandleList list;
    // Enumeration reports success but adds no handles, so an empty list is not an error.
    EXPECT_TRUE(device->EnumerateDevices(list, TRUE));
    EXPECT_TRUE(list.empty());
}

}  // namespace
