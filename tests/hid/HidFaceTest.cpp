// The emulator's HID face over the touchpad model, driven through the HID
// device list as the reflash device drives it.
#include "sim/hid/HidFace.h"

#include <gtest/gtest.h>

#include "platform/fake/VirtualClock.h"
#include "reflash/transport/hid/HIDDeviceList.h"
#include "sim/Touchpad.h"
#include "sim/hid/HidFaceHost.h"
#include "tests/hid/HidFakes.h"

namespace {

using hidtest::Bytes;
using sim::HidReplyFault;

// Every test starts with the touchpad found and selected. The list is built on the host, the host
// on the face, and the face on the touchpad and clock, so the members must keep this order.
class HidFaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(m_list.Select(0));
        ::testing::internal::GetCapturedStdout();
    }

    // The buffer gets its final size before Init takes its address; resizing it afterwards could
    // leave the report with a stale pointer.
    BOOL Read(WORD address, Bytes& data, DWORD length) {
        data.assign(length, 0);
        CHIDReport report;
        report.Init(ReadData, address, length, data.data());
        return m_list.ReadRegisters(report, 500);
    }
    // Takes the data by value so that Init gets a writable pointer even when the caller passes a
    // braced list.
    BOOL Write(WORD address, Bytes data) {
        CHIDReport report;
        report.Init(WriteData, address, static_cast<DWORD>(data.size()), data.data());
        return m_list.WriteRegisters(report, 500);
    }
    std::int64_t ElapsedMs(std::int64_t since) const { return m_clock.NowMilliseconds() - since; }

    platform::VirtualClock m_clock;
    sim::Touchpad m_touchpad{sim::TouchpadParams(), m_clock};
    sim::HidFace m_face{m_touchpad, m_clock};
    sim::HidFaceHost m_host{m_face};
    CHIDDeviceList m_list{&m_host};
};

TEST_F(HidFaceTest, SelectSwitchesTheFaceIntoRmiMode) {
    EXPECT_TRUE(m_face.RmiMode());
    EXPECT_TRUE(m_list.SetRmiMode(FALSE));
    EXPECT_FALSE(m_face.RmiMode());
}

TEST_F(HidFaceTest, RegistersReadAndWriteThroughTheVendorReports) {
    Bytes viaHid, direct(6);
    ASSERT_TRUE(Read(0xE9, viaHid, 6));
    // Goes to the model without HID, which gives the reference value and leaves readRequests
    // alone: the two counted below are both calls to Read.
    ASSERT_TRUE(m_touchpad.ReadRegisters(0xE9, direct.data(), 6));
    EXPECT_EQ(viaHid, direct);
    EXPECT_EQ(viaHid[5], 0x01);  // F01 heads the table

    ASSERT_TRUE(Write(0x80, {0x5A}));
    Bytes back;
    ASSERT_TRUE(Read(0x80, back, 1));
    EXPECT_EQ(back, Bytes{0x5A});
    EXPECT_EQ(m_face.Counters().writeReports, 1u);
    EXPECT_EQ(m_face.Counters().readRequests, 2u);
}

TEST_F(HidFaceTest, AReadTooLongForTheReplyReportGoesUnanswered) {
    Bytes data;
    const std::int64_t start = m_clock.NowMilliseconds();
    // The pair pins the limit: 62 bytes still fit one reply, 63 do not. The longer read gets no
    // answer and so uses up its whole 500 ms.
    EXPECT_FALSE(Read(0x00, data, 63));
    EXPECT_EQ(ElapsedMs(start), 500);
    EXPECT_TRUE(Read(0x00, data, 62));
}

// One fault, with what it does to the read it hits and to the read after it.
struct FaultCase {
    const char* label;
    HidReplyFault fault;
    std::uint32_t lateMs;
    BOOL result;
    std::int64_t elapsedMs;  // at least
    std::uint64_t attentionReports;
    // A reply that comes past the limit is still on its way and is what the
    // next read receives, as on a real bus.
    BOOL nextRead;
};

class HidFaceFaultTest : public HidFaceTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(HidFaceFaultTest, ReplyFaultsReachTheReader) {
    const FaultCase& c = GetParam();
    hidtest::TraceCapture trace;
    m_face.SetLateReplyDelayMs(c.lateMs);
    m_face.InjectReplyFault(c.fault);
    Bytes data;
    const std::int64_t start = m_clock.NowMilliseconds();
    EXPECT_EQ(Read(0xE9, data, 6), c.result) << c.label;
    EXPECT_GE(ElapsedMs(start), c.elapsedMs) << c.label;
    EXPECT_EQ(m_face.Counters().attentionReports, c.attentionReports) << c.label;
    // Asks for another address and length than the first read, so a reply left over from that one
    // does not fit this request.
    EXPECT_EQ(Read(0x8A, data, 2), c.nextRead) << c.label;
    // Only the one request was hit.
    EXPECT_TRUE(Read(0x8A, data, 2)) << c.label;
}

// With a 600 ms delay the first read gives up at 500, and its reply turns up about 100 ms into the
// second read, which fails on it; the third works again. An elapsedMs of 0 sets no real lower
// bound.
INSTANTIATE_TEST_SUITE_P(
    Faults, HidFaceFaultTest,
    ::testing::Values(
        FaultCase{"late within the limit", HidReplyFault::LateReply, 200, TRUE, 200, 0, TRUE},
        FaultCase{"late past the limit", HidReplyFault::LateReply, 600, FALSE, 500, 0, FALSE},
        FaultCase{"wrong length", HidReplyFault::WrongLength, 0, FALSE, 0, 0, TRUE},
        FaultCase{"dropped", HidReplyFault::DroppedReply, 0, FALSE, 500, 0, TRUE},
        FaultCase{"stray attention", HidReplyFault::StrayAttention, 0, TRUE, 0, 1, TRUE}));

TEST_F(HidFaceTest, FaultsHitTheRequestsTheyAreScheduledFor) {
    // Lets one request pass, then drops the replies to the next two, so of four reads the second
    // and third fail.
    m_face.InjectReplyFault(HidReplyFault::DroppedReply, 1, 2);
    Bytes data;
    EXPECT_TRUE(Read(0xE9, data, 6));
    EXPECT_FALSE(Read(0xE9, data, 6));
    EXPECT_FALSE(Read(0xE9, data, 6));
    EXPECT_TRUE(Read(0xE9, data, 6));
}

TEST_F(HidFaceTest, AttentionReportsCarryTheirValue) {
    m_face.QueueAttention(0x42);
    DWORD value = 0;
    EXPECT_TRUE(m_list.ReadAttention(value));
    EXPECT_EQ(value, 0x42u);
    // Nothing raised: the wait costs its whole three seconds of device time.
    const std::int64_t start = m_clock.NowMilliseconds();
    // The clock is virtual, so the test can demand exactly 3000 ms without waiting for them.
    EXPECT_FALSE(m_list.ReadAttention(value));
    EXPECT_EQ(ElapsedMs(start), 3000);
}

TEST_F(HidFaceTest, ReportsTheDeviceDoesNotKnowAreRefused) {
    Bytes report(64, 0);
    report[0] = 0x02;  // an input report ID sent as output
    // Sent straight to the face rather than through the list, so the test can choose the report ID
    // freely.
    const auto transfer = m_face.WriteOutput(report.data(), 64, 500);
    EXPECT_EQ(transfer.status, platform::HidTransferStatus::Failed);
    EXPECT_EQ(transfer.error, sim::HidFace::kDeviceError);
    const Bytes feature = {0x0E, 1};
    EXPECT_FALSE(m_face.SetFeature(feature.data(), 2));
}

TEST_F(HidFaceTest, AnAbsentTouchpadIsNotFound) {
    m_host.SetPresent(false);
    // A new list is needed, as m_list was built while the touchpad was still present.
    EXPECT_EQ(CHIDDeviceList(&m_host).Count(), 0u);
}

}  // namespace
