// Opening, recognising, discovering and selecting the touchpad, and single
// reports with their time limits and failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "reflash/transport/hid/HIDDevice.h"
#include "reflash/transport/hid/HIDDeviceList.h"
#include "sim/hid/TouchpadHidDescriptor.h"
#include "tests/hid/HidFakes.h"

namespace {

using hidtest::Bytes;
using platform::HidTransferStatus;

// Returns a fresh vector each time, so EmulatorWith can alter its copy without touching the
// emulator's own descriptor.
Bytes EmulatorDescriptor() {
    return Bytes(sim::kTouchpadHidDescriptor,
                 sim::kTouchpadHidDescriptor + sim::kTouchpadHidDescriptorSize);
}

// The emulator's descriptor with one byte run replaced.
Bytes EmulatorWith(const Bytes& from, const Bytes& to) {
    Bytes d = EmulatorDescriptor();
    // Finds the first match only, so the run has to be long enough to pick out the intended item.
    auto at = std::search(d.begin(), d.end(), from.begin(), from.end());
    EXPECT_NE(at, d.end());
    // Overwrites in place: both runs must have the same length, since the descriptor neither grows
    // nor shrinks.
    std::copy(to.begin(), to.end(), at);
    return d;
}

struct RecognitionCase {
    const char* label;
    Bytes descriptor;
    bool opens;
    // Looked at only when the device opens; for a descriptor that Open refuses it stays false.
    bool recognised;
};

class HIDRecognitionTest : public ::testing::TestWithParam<RecognitionCase> {};

// Runs in two stages: Open refuses reports that are too long to stage, then IsKorvantel judges the
// reports of a device that did open.
TEST_P(HIDRecognitionTest, NeedsAllFiveVendorReportsOnTheVendorPage) {
    const RecognitionCase& c = GetParam();
    hidtest::ScriptedHidHost host;
    host.Add("dev", c.descriptor);
    CHIDDevice device(host);
    // ASSERT rather than EXPECT, so IsKorvantel is not asked about a device whose opening went
    // wrong.
    ASSERT_EQ(device.Open("dev"), c.opens ? TRUE : FALSE) << c.label;
    if (c.opens) {
        EXPECT_EQ(device.IsKorvantel(), c.recognised ? TRUE : FALSE) << c.label;
    }
}

// In a HID descriptor 0x95 sets the report count and 0x85 the report id. Raising the count from
// 0x3F to 0xFF makes the write report 255 bytes plus its id, 256 in all, which just fits the
// staging buffer. The last five cases rename one id each, so four of the five vendor reports
// remain and the device is not recognised.
INSTANTIATE_TEST_SUITE_P(
    Devices, HIDRecognitionTest,
    ::testing::Values(
        RecognitionCase{"emulated touchpad", EmulatorDescriptor(), true, true},
        RecognitionCase{"keyboard", hidtest::KeyboardDescriptor(), true, false},
        RecognitionCase{"mouse", hidtest::MouseDescriptor(), true, false},
        // Its 257-byte feature report is longer than any report the codec stages.
        RecognitionCase{"multitouch touchpad", hidtest::MultitouchTouchpadDescriptor(), false,
                        false},
        RecognitionCase{"256-byte write report",
                        EmulatorWith({0x95, 0x3F, 0x91}, {0x95, 0xFF, 0x91}), true, true},
        RecognitionCase{"vendor page 0xFF01", EmulatorWith({0x06, 0x00, 0xFF}, {0x06, 0x01, 0xFF}),
                        true, false},
        RecognitionCase{"no read request", EmulatorWith({0x85, 0x0A}, {0x85, 0x0D}), true, false},
        RecognitionCase{"no write report", EmulatorWith({0x85, 0x09}, {0x85, 0x0E}), true, false},
        RecognitionCase{"no attention", EmulatorWith({0x85, 0x0C}, {0x85, 0x0D}), true, false},
        RecognitionCase{"no read reply", EmulatorWith({0x85, 0x0B}, {0x85, 0x0E}), true, false},
        RecognitionCase{"no mode report", EmulatorWith({0x85, 0x0F}, {0x85, 0x0E}), true, false}));

// Traces pile up in one capture, so the mouse has to be queried, and the absence of "found it"
// checked, before the touchpad is asked.
TEST(HIDRecognitionTrace, FoundItAndTheUsagePageOutcome) {
    hidtest::TraceCapture trace;
    hidtest::ScriptedHidHost host;
    host.Add("a", hidtest::MouseDescriptor());
    host.Add("b", EmulatorDescriptor());
    CHIDDevice mouse(host), touchpad(host);
    // Both are opened before either is queried, so the check after the mouse also shows that
    // opening alone does not print the message.
    ASSERT_TRUE(mouse.Open("a") && touchpad.Open("b"));
    mouse.IsKorvantel();
    EXPECT_FALSE(trace.Has("found it\n"));
    touchpad.IsKorvantel();
    EXPECT_TRUE(trace.Has("USAGE PAGE = 0x0"));
    EXPECT_TRUE(trace.Has("USAGE PAGE = 0x1"));
    EXPECT_TRUE(trace.Has("found it\n"));
}

// Discovery happens in the constructor. A keyboard, a port that won't open and a touchpad that
// Open refuses are passed over without ending the search.
TEST(HIDDeviceListTest, KeepsTheFirstTouchpadOnly) {
    hidtest::ScriptedHidHost host;
    host.Add("/dev/hidraw0", hidtest::KeyboardDescriptor());
    host.AddUnopenable("/dev/hidraw1");
    host.Add("/dev/hidraw2", hidtest::MultitouchTouchpadDescriptor());
    host.Add("/dev/hidraw3", EmulatorDescriptor());
    host.Add("/dev/hidraw4", EmulatorDescriptor());
    CHIDDeviceList list(&host);
    EXPECT_EQ(list.Count(), 1u);
    // Finding a touchpad does not select it: there is no current device until Select is called.
    EXPECT_EQ(list.Current(), nullptr);
    // Failed attempts are logged as well. The last port is absent because the search ends at the
    // first touchpad.
    EXPECT_EQ(host.opened, (std::vector<std::string>{"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2",
                                                     "/dev/hidraw3"}));
}

TEST(HIDDeviceListTest, FindsNothingWithoutDevicesOrHost) {
    hidtest::ScriptedHidHost host;
    host.Add("/dev/hidraw0", EmulatorDescriptor());
    // The touchpad is there, but the host cannot list its devices, so the constructor finds
    // nothing.
    host.SetListable(false);
    EXPECT_EQ(CHIDDeviceList(&host).Count(), 0u);
    EXPECT_EQ(CHIDDeviceList(nullptr).Count(), 0u);
    DWORD value = 0;
    // A list built without a host can still be called: its operations return FALSE.
    CHIDDeviceList empty(nullptr);
    EXPECT_FALSE(empty.SetRmiMode(TRUE));
    EXPECT_FALSE(empty.ReadAttention(value));
}

struct SelectCase {
    const char* label;
    DWORD index;
    bool featureAccepted;
    BOOL result;
    // Compared with the whole captured output, so an empty string means that nothing was printed.
    const char* printed;
    bool current;
};

class HIDSelectTest : public ::testing::TestWithParam<SelectCase> {};

TEST_P(HIDSelectTest, SwitchesRmiModeOnAndPrintsTheOutcome) {
    const SelectCase& c = GetParam();
    hidtest::ScriptedHidHost host;
    auto log = host.Add("/dev/hidraw0", EmulatorDescriptor());
    // Set through the shared log, so the port behind the list refuses the feature report that
    // Select sends.
    log->featureAccepted = c.featureAccepted;
    // Built before the capture starts, so the captured text comes from Select alone.
    CHIDDeviceList list(&host);
    ::testing::internal::CaptureStdout();
    // The result follows the mode switch and not the choice of device: a refused feature report
    // gives FALSE and prints 0.
    EXPECT_EQ(list.Select(c.index), c.result) << c.label;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << c.label;
    EXPECT_EQ(list.Current() != nullptr, c.current) << c.label;
}

// With one touchpad in the list the valid index is 0. Index 1 is turned away before a mode report
// is tried, so nothing is printed and nothing becomes current.
INSTANTIATE_TEST_SUITE_P(
    Select, HIDSelectTest,
    ::testing::Values(SelectCase{"accepted", 0, true, TRUE, "Set RMI Mode = 1\n", true},
                      // Refused, yet the device stays current.
                      SelectCase{"refused", 0, false, FALSE, "Set RMI Mode = 0\n", true},
                      SelectCase{"index equal to count", 1, true, FALSE, "", false}));

// An open touchpad whose input reports come from a script.
class HIDTransferTest : public ::testing::Test {
protected:
    // The log has to be taken when the port is added, before Open, because the scripts and the
    // recorded time limits go through it.
    void SetUp() override {
        m_log = m_host.Add("/dev/hidraw0", EmulatorDescriptor());
        ASSERT_TRUE(m_device.Open("/dev/hidraw0"));
    }
    // Appends one outcome; reads use them up in the order queued. Outcomes without data need only
    // the status, and the error matters where a message prints it.
    void Script(HidTransferStatus status, Bytes report = {}, std::uint32_t error = 0) {
        m_log->reads.push_back({status, std::move(report), error});
    }
    // Zeroes the four bytes first, so data left from an earlier read cannot pass for a new reply.
    // The report writes through this pointer, so the vector must not be resized before the read
    // ends.
    BOOL ReadFour(Bytes& into) {
        into.assign(4, 0);
        CHIDReport report;
        report.Init(ReadData, 0x10, 4, into.data());
        return m_device.ReadExpectedReport(report, 500);
    }

    // Must stay above m_device, which is built from it and so has to be destroyed before it.
    hidtest::ScriptedHidHost m_host;
    std::shared_ptr<hidtest::PortLog> m_log;
    CHIDDevice m_device{m_host};
};

struct ReadFailureCase {
    const char* label;
    HidTransferStatus status;
    Bytes report;
    // Printed in hexadecimal: 0x1F appears as 0x1f in the message.
    std::uint32_t error;
    const char* trace;  // empty: fails without a message
};

class HIDReadFailureTest : public HIDTransferTest,
                           public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(HIDReadFailureTest, FailsWithItsTrace) {
    const ReadFailureCase& c = GetParam();
    // Starts before the read, since the messages come out while it runs.
    hidtest::TraceCapture trace;
    Script(c.status, c.report, c.error);
    Bytes data;
    EXPECT_FALSE(ReadFour(data)) << c.label;
    if (*c.trace) {
        EXPECT_TRUE(trace.Has(c.trace)) << c.label << "\n" << trace.Text();
    } else {
        // Any text at all fails here, while the branch above accepts other messages beside the
        // expected one.
        EXPECT_EQ(trace.Text(), "") << c.label;
    }
}

// The 65 bytes in the last case are one more than the declared input length of 64. The transfer
// itself completes, so it is the length check that makes the read fail.
INSTANTIATE_TEST_SUITE_P(
    Reads, HIDReadFailureTest,
    ::testing::Values(
        ReadFailureCase{"time-out", HidTransferStatus::TimedOut, {}, 0, "ReadFile Timed Out\n"},
        ReadFailureCase{
            "transfer failed", HidTransferStatus::Failed, {}, 0x1F, "Failed to ReadFile: 0x1f\n"},
        ReadFailureCase{"no event",
                        HidTransferStatus::EventFailed,
                        {},
                        8,
                        "Failed to Create Event: error = 0x8\n"},
        ReadFailureCase{"wait failed", HidTransferStatus::WaitFailed, {}, 0, ""},
        ReadFailureCase{"report longer than declared", HidTransferStatus::Completed,
                        Bytes(65, 0x0B), 0, "Bytes Read less then InputReportLength\n"}));

// ReadExpectedReport goes on reading while attention reports arrive. The limit applies to each
// read and not to the whole call, so two skipped reports and the reply may take up to 3 times 500
// ms.
TEST_F(HIDTransferTest, AttentionReportsBeforeTheReplyAreSkippedWithTheFullLimitEach) {
    Script(HidTransferStatus::Completed, {0x0C, 1});
    Script(HidTransferStatus::Completed, {0x0C, 2});
    Script(HidTransferStatus::Completed, {0x0B, 4, 0xDE, 0xAD, 0xBE, 0xEF});
    Bytes data;
    EXPECT_TRUE(ReadFour(data));
    EXPECT_EQ(data, (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(m_log->readTimeouts, (std::vector<std::uint32_t>{500, 500, 500}));
}

// A time-out leaves nothing behind in the device: the next call reads the next scripted report and
// succeeds.
TEST_F(HIDTransferTest, TheReadAfterATimeOutStartsAfresh) {
    Script(HidTransferStatus::TimedOut);
    Script(HidTransferStatus::Completed, {0x0B, 4, 1, 2, 3, 4});
    Bytes data;
    EXPECT_FALSE(ReadFour(data));
    EXPECT_TRUE(ReadFour(data));
    EXPECT_EQ(data, (Bytes{1, 2, 3, 4}));
}

struct AttentionCase {
    const char* label;
    std::vector<Bytes> reports;
    BOOL result;
    // Stays at the starting 0xFFFF when no attention report was read.
    DWORD value;
};

class HIDAttentionTest : public HIDTransferTest,
                         public ::testing::WithParamInterface<AttentionCase> {};

TEST_P(HIDAttentionTest, WaitsThreeSecondsForAnAttentionReport) {
    const AttentionCase& c = GetParam();
    for (const Bytes& report : c.reports)
        Script(HidTransferStatus::Completed, report);
    // A starting value that no case delivers, so a failed call that wrote to it would show.
    DWORD value = 0xFFFF;
    EXPECT_EQ(m_device.ReadAttention(value), c.result) << c.label;
    EXPECT_EQ(value, c.value) << c.label;
    // Exactly one read is made, with a 3000 ms limit. A register reply in its place is not
    // skipped, unlike attention reports in ReadExpectedReport: it ends the call with FALSE.
    EXPECT_EQ(m_log->readTimeouts, std::vector<std::uint32_t>{3000}) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Attention, HIDAttentionTest,
    ::testing::Values(AttentionCase{"attention", {{0x0C, 0x42}}, TRUE, 0x42},
                      AttentionCase{"register reply instead", {{0x0B, 1, 0x42}}, FALSE, 0xFFFF},
                      AttentionCase{"nothing comes", {}, FALSE, 0xFFFF}));

struct WriteFailureCase {
    const char* label;
    HidTransferStatus status;
    std::uint32_t error;
    // The transfer completes but takes fewer bytes than the report has.
    bool writeShort;
    const char* trace;
};

class HIDWriteFailureTest : public HIDTransferTest,
                            public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(HIDWriteFailureTest, FailsWithItsTrace) {
    const WriteFailureCase& c = GetParam();
    hidtest::TraceCapture trace;
    // Writes have one standing outcome and no queue like the reads, so it is set before the report
    // is sent.
    m_log->writeOutcome = {c.status, 0, c.error};
    m_log->writeShort = c.writeShort;
    Bytes data = {1};
    CHIDReport report;
    // A well-formed write of one byte, so that only the scripted port can make it fail.
    report.Init(WriteData, 0x10, 1, data.data());
    EXPECT_FALSE(m_device.SendReport(report, 500)) << c.label;
    if (*c.trace) {
        EXPECT_TRUE(trace.Has(c.trace)) << c.label << "\n" << trace.Text();
    } else {
        EXPECT_EQ(trace.Text(), "") << c.label;
    }
}

// The short write completes as far as the port is concerned; SendReport has to compare the byte
// counts to notice it, and it fails without a message.
INSTANTIATE_TEST_SUITE_P(
    Writes, HIDWriteFailureTest,
    ::testing::Values(WriteFailureCase{"time-out", HidTransferStatus::TimedOut, 0, false,
                                       "WriteFile Timed Out\n"},
                      WriteFailureCase{"transfer failed", HidTransferStatus::Failed, 0x1F, false,
                                       "Failed to WriteFile: 0x1f\n"},
                      WriteFailureCase{"no event", HidTransferStatus::EventFailed, 8, false,
                                       "Failed to Create Event: error = 0x8\n"},
                      WriteFailureCase{"short write", HidTransferStatus::Completed, 0, true, ""}));

}  // namespace
