// The vendor reports byte by byte, through the report and the device buffers.
#include <gtest/gtest.h>

#include "reflash/transport/hid/HIDDevice.h"
#include "sim/hid/TouchpadHidDescriptor.h"
#include "tests/hid/HidFakes.h"

namespace {

using hidtest::Bytes;

// Copies the emulator's static descriptor through its pointer and size, so each caller gets a
// vector of its own to hand to the fake host.
Bytes EmulatorDescriptor() {
    return Bytes(sim::kTouchpadHidDescriptor,
                 sim::kTouchpadHidDescriptor + sim::kTouchpadHidDescriptorSize);
}

// Takes the vector by value, so the caller's bytes stay unpadded. resize also cuts, so a head
// longer than length would lose its tail; the heads passed here are at most 64 bytes.
Bytes Padded(Bytes head, std::size_t length) {
    head.resize(length, 0);
    return head;
}

// One open device with the emulated touchpad's report lengths (64, 64, 2).
class HIDCodecTest : public ::testing::Test {
protected:
    // The port has to be added before Open asks for its path. A failed ASSERT here keeps the test
    // body from running on a closed device.
    void SetUp() override {
        m_log = m_host.Add("/dev/hidraw0", EmulatorDescriptor());
        ASSERT_TRUE(m_device.Open("/dev/hidraw0"));
    }

    // Members are built in the order declared, so the host must stay above m_device, which is
    // constructed from it.
    hidtest::ScriptedHidHost m_host;
    // Shared with the fake port: tests queue replies in it before a read and find the sent reports
    // in it afterwards.
    std::shared_ptr<hidtest::PortLog> m_log;
    CHIDDevice m_device{m_host};
};

struct SentCase {
    const char* label;
    HIDReportKind kind;
    // The register address for both kinds used in the cases below; it goes out low byte first.
    DWORD value;
    Bytes data;
    Bytes expected;  // before zero padding to the output length
};

class HIDSentReportTest : public HIDCodecTest, public ::testing::WithParamInterface<SentCase> {};

TEST_P(HIDSentReportTest, FillsTheWholeOutputReport) {
    const SentCase& c = GetParam();
    Bytes data = c.data;
    CHIDReport report;
    // A read request has no data of its own, so the length is given as 6, the number of bytes
    // asked for. It comes out as the second byte of the report.
    report.Init(c.kind, c.value, static_cast<DWORD>(c.kind == ReadRequest ? 6 : data.size()),
                data.data());
    ASSERT_TRUE(m_device.SendReport(report, 500)) << c.label;
    ASSERT_EQ(m_log->written.size(), 1u);
    // Comparing whole vectors checks the length and the zero tail too: the first case is 7 bytes
    // followed by 57 zeros.
    EXPECT_EQ(m_log->written[0], Padded(c.expected, 64)) << c.label;
}

// Each expected report is the id, the byte count, the address low byte first, then the data.
// 0x1234 gives 0x34, 0x12; 0x5ABCD gives 0xCD, 0xAB and loses the 5.
INSTANTIATE_TEST_SUITE_P(
    Reports, HIDSentReportTest,
    ::testing::Values(
        SentCase{"write",
                 WriteData,
                 0x1234,
                 {0xA1, 0xB2, 0xC3},
                 {0x09, 0x03, 0x34, 0x12, 0xA1, 0xB2, 0xC3}},
        // Only the low 16 bits of the address reach the wire.
        SentCase{"write high address", WriteData, 0x5ABCD, {0x07}, {0x09, 0x01, 0xCD, 0xAB, 0x07}},
        SentCase{"largest write", WriteData, 0x0001, Bytes(60, 0x5A),
                 [] {
                     // Four header bytes and 60 data bytes make exactly 64, so this case leaves no
                     // room for padding.
                     Bytes b = {0x09, 60, 0x01, 0x00};
                     b.insert(b.end(), 60, 0x5A);
                     return b;
                 }()},
        SentCase{"read request", ReadRequest, 0x00E9, {}, {0x0A, 0x06, 0xE9, 0x00}}));

// Feature reports are two bytes, the id 0x0F and then 1 or 0, logged in the order sent.
TEST_F(HIDCodecTest, RmiModeFeatureFillsTheFeatureLength) {
    ASSERT_TRUE(m_device.SetRmiMode(TRUE));
    ASSERT_TRUE(m_device.SetRmiMode(FALSE));
    EXPECT_EQ(m_log->features, (std::vector<Bytes>{{0x0F, 0x01}, {0x0F, 0x00}}));
}

// The value 0x77 handed to Init must not turn up in the packed bytes.
TEST_F(HIDCodecTest, AttentionPacksToItsIdAlone) {
    CHIDReport report;
    report.Init(Attention, 0x77, 0, nullptr);
    ASSERT_TRUE(m_device.PackReport(report));
    // The input buffer now holds the packed report; reading it back shows it.
    CHIDReport back;
    // Set up with value 0 and no data pointer; UnpackReport then takes the byte after the id as
    // the value, which is 0 because nothing but the id was packed.
    back.Init(Attention, 0, 0, nullptr);
    ASSERT_TRUE(m_device.UnpackReport(back));
    EXPECT_EQ(back.GetReportId(), 0x0C);
    EXPECT_EQ(back.GetValue(), 0u);
    // 63 is the input length of 64 less the id byte, which is not part of the payload.
    for (DWORD i = 0; i < 63; ++i)
        EXPECT_EQ(report.GetPayload()[i], 0) << i;
}

struct RefusedWriteCase {
    const char* label;
    DWORD length;
    // The message tells which of the two limits refused the write.
    const char* trace;
};

class HIDRefusedWriteTest : public HIDCodecTest,
                            public ::testing::WithParamInterface<RefusedWriteCase> {};

// Data the report cannot carry would leave registers unwritten while the
// write reports success: it is refused before anything is sent.
TEST_P(HIDRefusedWriteTest, SendsNothing) {
    const RefusedWriteCase& c = GetParam();
    hidtest::TraceCapture trace;
    Bytes data(c.length, 0x11);
    CHIDReport report;
    // The data really has the stated length, so the refusal can only come from the size.
    report.Init(WriteData, 0x10, c.length, data.data());
    EXPECT_FALSE(m_device.SendReport(report, 500)) << c.label;
    EXPECT_TRUE(m_log->written.empty()) << c.label;
    EXPECT_TRUE(trace.Has(c.trace)) << c.label << trace.Text();
}

// With the 4 header bytes, 61 makes 65, one past the 64-byte output report, and 253 makes 257, one
// past the 256-byte staging buffer. The second is too long for both, and its message shows that
// the staging limit is checked first.
INSTANTIATE_TEST_SUITE_P(TooLong, HIDRefusedWriteTest,
                         ::testing::Values(RefusedWriteCase{"one past the output report", 61,
                                                            "Out of range\n"},
                                           RefusedWriteCase{"past the staging buffer", 253,
                                                            "unpack memcpy range error\n"}));

TEST_F(HIDCodecTest, WriteWithoutDataIsRefused) {
    hidtest::TraceCapture trace;
    CHIDReport report;
    // Four bytes would fit, so the null pointer alone causes the refusal, with a message different
    // from the one for a bad length.
    report.Init(WriteData, 0x10, 4, nullptr);
    EXPECT_FALSE(m_device.SendReport(report, 500));
    EXPECT_TRUE(trace.Has("unpack memcpy invalid value\n"));
}

struct ReplyCase {
    const char* label;
    // As the port delivers it: the id, the count the device claims, then the data.
    Bytes reply;
    BOOL expected;
    Bytes buffer;  // the caller's 4 bytes and 4 guard bytes after the read
};

class HIDReplyTest : public HIDCodecTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(HIDReplyTest, CopiesNoMoreThanAsked) {
    const ReplyCase& c = GetParam();
    // Has to be queued before the read, which takes its report from this script.
    m_log->reads.push_back({platform::HidTransferStatus::Completed, c.reply, 0});
    Bytes buffer(8, 0xCC);
    CHIDReport report;
    // The report is told of 4 of the 8 bytes, so a copy that runs on overwrites the 0xCC guard
    // bytes.
    report.Init(ReadData, 0x20, 4, buffer.data());
    EXPECT_EQ(m_device.ReadExpectedReport(report, 500), c.expected) << c.label;
    EXPECT_EQ(buffer, c.buffer) << c.label;
}

// Only a count equal to the 4 bytes asked for succeeds. A count of 3 still copies its three bytes
// before failing, a count of 200 is cut to 4 and fails, and a wrong id copies nothing.
INSTANTIATE_TEST_SUITE_P(
    Replies, HIDReplyTest,
    ::testing::Values(
        ReplyCase{"exact", {0x0B, 4, 1, 2, 3, 4, 5}, TRUE, {1, 2, 3, 4, 0xCC, 0xCC, 0xCC, 0xCC}},
        ReplyCase{"empty reply copies nothing", {0x0B, 0, 1, 2}, FALSE, Bytes(8, 0xCC)},
        ReplyCase{
            "short reply", {0x0B, 3, 7, 8, 9}, FALSE, {7, 8, 9, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}},
        ReplyCase{"reply claiming more than asked",
                  Padded({0x0B, 200, 1, 2, 3, 4, 5, 6}, 64),
                  FALSE,
                  {1, 2, 3, 4, 0xCC, 0xCC, 0xCC, 0xCC}},
        ReplyCase{"another report", {0x02, 4, 1, 2, 3, 4}, FALSE, Bytes(8, 0xCC)}));

// ReadReport accepts whatever report arrives: one set up as ReadData comes back with the attention
// id and its value. The data pointer may be null because an attention report copies no data.
TEST_F(HIDCodecTest, AttentionUnpackSetsValueAndKeepsLength) {
    m_log->reads.push_back({platform::HidTransferStatus::Completed, {0x0C, 0x5A}, 0});
    CHIDReport report;
    report.Init(ReadData, 0x20, 4, nullptr);
    ASSERT_TRUE(m_device.ReadReport(report, TRUE, 500));
    EXPECT_EQ(report.GetReportId(), 0x0C);
    EXPECT_EQ(report.GetValue(), 0x5Au);
    EXPECT_EQ(report.GetLength(), 4u);
}

// Unpacking reads the byte after the id as the value. In a write report that byte is the count, so
// the value turns from 0x0102 into 2 while the address stays.
TEST(HIDReportTest, WriteReportUnpacksItsLengthAsValue) {
    Bytes data = {1, 2};
    CHIDReport report;
    report.Init(WriteData, 0x0102, 2, data.data());
    ASSERT_TRUE(report.PackReport());
    ASSERT_TRUE(report.UnpackReport());
    EXPECT_EQ(report.GetValue(), 2u);
    EXPECT_EQ(report.GetLength(), 2u);
    EXPECT_EQ(report.GetAddress(), 0x0102u);
}

TEST(HIDReportTest, SettingUpAgainStartsFromAClearedReport) {
    Bytes data = {9, 9, 9};
    CHIDReport report;
    report.Init(WriteData, 0x40, 3, data.data());
    // Fills the staging bytes with an id, a count and 9s, so leftovers would show after the next
    // Init.
    report.PackReport();
    report.Init(RmiMode, 1, 0, nullptr);
    EXPECT_EQ(report.GetReportType(), static_cast<DWORD>(HIDReportFeature));
    EXPECT_EQ(report.GetReportId(), 0x0F);
    EXPECT_EQ(report.GetAddress(), 0u);
    // The value is held in the report only; the payload below stays zero because PackReport has
    // not run again.
    EXPECT_EQ(report.GetValue(), 1u);
    EXPECT_EQ(report.GetStagingSize(), 256u);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(report.GetPayload()[i], 0) << i;
    // Clear goes further than a new Init: the payload pointer is gone too, so GetPayload must not
    // be dereferenced afterwards.
    report.Clear();
    EXPECT_FALSE(report.IsInitialized());
    EXPECT_EQ(report.GetPayload(), nullptr);
}

// Init alone settles type, id and address, without packing. The value 0x33 becomes the address for
// the three register kinds, while Attention and RmiMode leave the address at 0.
TEST(HIDReportTest, KindsChooseTypeAndId) {
    struct {
        HIDReportKind kind;
        DWORD type;
        BYTE id;
        DWORD address;
    } cases[] = {{ReadRequest, HIDReportOutput, 0x0A, 0x33},
                 {ReadData, HIDReportInput, 0x0B, 0x33},
                 {WriteData, HIDReportOutput, 0x09, 0x33},
                 {Attention, HIDReportInput, 0x0C, 0},
                 {RmiMode, HIDReportFeature, 0x0F, 0}};
    for (const auto& c : cases) {
        CHIDReport report;
        report.Init(c.kind, 0x33, 0, nullptr);
        EXPECT_EQ(report.GetReportType(), c.type) << c.kind;
        EXPECT_EQ(report.GetReportId(), c.id) << c.kind;
        EXPECT_EQ(report.GetAddress(), c.address) << c.kind;
    }
}

}  // namespace
