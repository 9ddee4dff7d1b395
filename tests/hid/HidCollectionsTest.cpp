// Raw HID devices split into one device per top-level collection: each with
// its own capabilities and lengths, and only its own input reports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <fstream>
#include <iterator>

#include "platform/HidCollectionHost.h"
#include "platform/HidReportDescriptor.h"
#include "platform/fake/VirtualClock.h"
#include "reflash/transport/hid/HIDDeviceList.h"
#include "sim/Touchpad.h"
#include "sim/hid/HidFace.h"
#include "sim/hid/HidFaceHost.h"
#include "sim/hid/HidFaceSetup.h"
#include "tests/hid/HidDescriptors.h"
#include "tests/hid/HidFakes.h"
#include "tests/support/TempDir.h"

namespace {

using hidtest::Bytes;
using hidtest::StreamBus;
using hidtest::StreamDevice;
using platform::HidReportType;
using platform::HidTransferStatus;

// A file that cannot be opened gives an empty vector, not an error, and an empty descriptor
// parses, so the tests would fail later, on lengths or counts. These iterators skip no whitespace,
// so bytes such as 0x09 and 0x20 are kept.
Bytes PrecisionTouchpad() {
    std::ifstream in(KORVANTEL_HID_FIXTURES "/precision-touchpad.hid", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CollectionShape {
    std::uint16_t usagePage;
    std::uint16_t usage;
    std::uint32_t input, output, feature;  // report byte lengths
};

TEST(HidCollectionsTest, EachTopLevelCollectionHasItsOwnCapsAndLengths) {
    platform::HidReportDescriptor d;
    const Bytes bytes = PrecisionTouchpad();
    ASSERT_TRUE(d.Parse(bytes.data(), bytes.size())) << d.Error();
    // Merged, the certification blob makes every feature report 257 bytes.
    EXPECT_EQ(d.Caps().Of(HidReportType::Feature).reportByteLength, 257u);

    // Listed in descriptor order, as the loop matches by index. Lengths include the report ID
    // byte: the mouse's 4 is an ID plus three data bytes, the touchpad's 257 an ID plus 256.
    const CollectionShape want[] = {
        {0x01, 0x02, 4, 0, 0},      // mouse: report 2
        {0x0D, 0x05, 10, 0, 257},   // touchpad: report 3, features 4 and 5
        {0xFF00, 0x01, 64, 64, 2},  // vendor: reports 9 to 15
    };
    ASSERT_EQ(d.Collections().size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const platform::HidCaps& caps = d.Collections()[i].Caps();
        EXPECT_EQ(caps.usagePage, want[i].usagePage) << i;
        EXPECT_EQ(caps.usage, want[i].usage) << i;
        EXPECT_EQ(caps.Of(HidReportType::Input).reportByteLength, want[i].input) << i;
        EXPECT_EQ(caps.Of(HidReportType::Output).reportByteLength, want[i].output) << i;
        EXPECT_EQ(caps.Of(HidReportType::Feature).reportByteLength, want[i].feature) << i;
        EXPECT_TRUE(d.Collections()[i].UsesReportIds());
    }
    // Report 3 is the touchpad's: asked of the vendor collection it has length 0, asked of its
    // owner ten bytes, ID included.
    EXPECT_EQ(d.Collections()[2].ReportByteLength(HidReportType::Input, 0x03), 0u);
    EXPECT_EQ(d.Collections()[1].ReportByteLength(HidReportType::Input, 0x03), 10u);
}

TEST(HidCollectionsTest, TooManyTopLevelCollectionsAreRefused) {
    Bytes bytes;
    // The <= gives one collection more than the limit. Each unit is a usage, an application
    // collection and its end, so every collection is closed and only their number can be refused.
    for (std::size_t i = 0; i <= platform::HidReportDescriptor::kMaxTopLevelCollections; ++i)
        bytes.insert(bytes.end(), {0x09, 0x01, 0xA1, 0x01, 0xC0});
    platform::HidReportDescriptor d;
    EXPECT_FALSE(d.Parse(bytes.data(), bytes.size()));
    EXPECT_EQ(d.Error(), "too many top-level collections");
}

// Opens ports on a collection host over a single stream node named raw. The log is declared before
// the host, so it is destroyed after the bus that points at it.
class CollectionPortTest : public ::testing::Test {
protected:
    // Each call builds a new host over the same log, so written reports and features add up across
    // the ports a test opens.
    std::unique_ptr<platform::HidPort> Open(const std::string& path,
                                            const Bytes& descriptor = PrecisionTouchpad()) {
        m_host = std::make_unique<platform::HidCollectionHost>(
            std::make_unique<StreamBus>(descriptor, m_log));
        return m_host->Open(path);
    }

    StreamDevice::Log m_log;
    std::unique_ptr<platform::HidCollectionHost> m_host;
};

TEST_F(CollectionPortTest, ListsOneDevicePerCollectionInDescriptorOrder) {
    Open("raw#0");
    std::vector<std::string> paths;
    ASSERT_TRUE(m_host->EnumerateDevices(paths));
    EXPECT_EQ(paths, (std::vector<std::string>{"raw#0", "raw#1", "raw#2"}));
    // One past the last index, no separator, no index, and an index that is not a number. The node
    // raw itself exists, so only the part after it is at fault.
    for (const char* bad : {"raw#3", "raw", "raw#", "raw#x1"}) {
        EXPECT_EQ(m_host->Open(bad), nullptr) << bad;
        EXPECT_NE(m_host->LastOpenError().error, 0) << bad;
    }
}

TEST_F(CollectionPortTest, OnlyTheCollectionsOwnInputReportsReachItsReader) {
    auto vendor = Open("raw#2");
    // Queued after Open, which would have dropped them. The mouse and touchpad reports are passed
    // over, 0x0C is delivered, and the last mouse report stays for the second read.
    m_log.input = {{0x02, 1, 2, 3}, {0x03, 9, 9, 9, 9, 9, 9, 9, 9, 9}, {0x0C, 0x42}, {0x02, 0}};
    // Filled with 0xEE so that the zeros expected after the two bytes of report 0x0C prove padding
    // up to 64.
    Bytes buffer(64, 0xEE);
    const auto read = vendor->ReadReport(buffer.data(), 64, 500);
    ASSERT_EQ(read.status, HidTransferStatus::Completed);
    EXPECT_EQ(read.bytes, 64u);
    Bytes expected(64, 0);
    expected[0] = 0x0C;
    expected[1] = 0x42;
    EXPECT_EQ(buffer, expected);
    // Only other collections' reports left: the read ends at its limit.
    const std::int64_t start = m_log.nowMs;
    EXPECT_EQ(vendor->ReadReport(buffer.data(), 64, 500).status, HidTransferStatus::TimedOut);
    // Discarding the mouse report costs 1 ms on the stream's clock, so the next raw read may get
    // only 499 ms. Passing the full 500 again would end at 501.
    EXPECT_EQ(m_log.nowMs - start, 500);
    EXPECT_TRUE(m_log.input.empty());
}

TEST_F(CollectionPortTest, ReportsWaitingAtOpenAndAtFlushAreDropped) {
    m_log.input = {{0x0B, 6}, {0x0C, 1}};
    auto vendor = Open("raw#2");
    EXPECT_TRUE(m_log.input.empty());
    m_log.input = {{0x0C, 2}};
    vendor->FlushInput();
    Bytes buffer(64);
    EXPECT_EQ(vendor->ReadReport(buffer.data(), 64, 10).status, HidTransferStatus::TimedOut);
}

TEST_F(CollectionPortTest, ReportsGoOutAtTheirLengthInTheirOwnCollectionOnly) {
    auto vendor = Open("raw#2");
    Bytes request(64, 0);
    request[0] = 0x0A;
    request[1] = 6;
    // The caller passes the collection's output length of 64 and gets 64 back, while the device
    // receives report 0x0A cut to its own four bytes.
    EXPECT_EQ(vendor->WriteReport(request.data(), 64, 500).bytes, 64u);
    EXPECT_EQ(m_log.written, (std::vector<Bytes>{{0x0A, 6, 0, 0}}));

    Bytes blob(257, 0);
    blob[0] = 0x05;  // the touchpad collection's certification blob
    // StreamDevice accepts whatever it gets, so this refusal must come from above it; the counts
    // at the end confirm that neither refused call reached the log.
    EXPECT_FALSE(vendor->SetFeature(blob.data(), 257));
    const auto refused = vendor->WriteReport(blob.data(), 64, 500);
    EXPECT_EQ(refused.status, HidTransferStatus::Failed);
    auto touchpad = Open("raw#1");
    EXPECT_TRUE(touchpad->SetFeature(blob.data(), 257));
    EXPECT_EQ(m_log.features.size(), 1u);
    EXPECT_EQ(m_log.written.size(), 1u);
}

TEST_F(CollectionPortTest, UnnumberedReportsGetIdByteZero) {
    auto mouse = Open("raw#0", hidtest::MouseDescriptor());
    // Four bytes without an ID arrive; the reader gets five, with a zero in front that must
    // overwrite the 0xEE.
    m_log.input = {{0x01, 0x05, 0xFB, 0x00}};
    Bytes buffer(5, 0xEE);
    ASSERT_EQ(mouse->ReadReport(buffer.data(), 5, 100).status, HidTransferStatus::Completed);
    EXPECT_EQ(buffer, (Bytes{0x00, 0x01, 0x05, 0xFB, 0x00}));
}

// The emulated touchpad declaring the precision touchpad's collections.
class PrecisionFaceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_face.SetDescriptor(PrecisionTouchpad())); }

    // The touchpad, face and host are each built from members above them, so this order must stay.
    platform::VirtualClock m_clock;
    sim::Touchpad m_touchpad{sim::TouchpadParams(), m_clock};
    sim::HidFace m_face{m_touchpad, m_clock};
    sim::HidFaceHost m_host{m_face};
};

TEST_F(PrecisionFaceTest, DiscoveryKeepsTheVendorCollectionAndReadsThroughTouchReports) {
    m_face.SetNoiseReports(3);
    CHIDDeviceList list(&m_host);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Current(), nullptr);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(list.Select(0));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(list.Current()->Path(), std::string(sim::HidFaceHost::kDevicePath) + "#2");

    for (int i = 0; i < 3; ++i) {
        Bytes data(6, 0);
        CHIDReport report;
        // Reads six bytes from 0xE9, so data[5] is the register at 0xEE.
        report.Init(ReadData, 0xE9, 6, data.data());
        ASSERT_TRUE(list.ReadRegisters(report, 500)) << i;
        EXPECT_EQ(data[5], 0x01) << i;  // F01 heads the table
    }
    m_face.QueueAttention(0x07);
    DWORD value = 0;
    EXPECT_TRUE(list.ReadAttention(value));
    EXPECT_EQ(value, 7u);
    // Three register reads and one attention read, each with three noise reports to pass, make 12.
    EXPECT_EQ(m_face.Counters().noiseReports, 4u * 3u);
}

TEST_F(PrecisionFaceTest, SelectDropsReportsThatCameBefore) {
    CHIDDeviceList list(&m_host);
    // Raised after the list exists but before Select, so the failed read below shows that
    // selecting clears what is waiting.
    m_face.QueueAttention(0x07);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(list.Select(0));
    ::testing::internal::GetCapturedStdout();
    DWORD value = 0;
    EXPECT_FALSE(list.ReadAttention(value));
}

TEST(HidFaceSetupTest, KeptBesideTheStateFile) {
    testsupport::TempDir dir;
    const std::string state = dir.File("touchpad.state");
    sim::HidFaceSetup setup;
    setup.descriptor = PrecisionTouchpad();
    setup.noiseReports = 5;
    ASSERT_EQ(setup.Save(state), "");
    sim::HidFaceSetup back;
    ASSERT_EQ(sim::HidFaceSetup::Load(state, back), "");
    EXPECT_EQ(back.descriptor, setup.descriptor);
    EXPECT_EQ(back.noiseReports, 5u);

    // Back to the defaults: the file goes, and a state file without one is fine.
    ASSERT_EQ(sim::HidFaceSetup().Save(state), "");
    EXPECT_FALSE(std::filesystem::exists(sim::HidFaceSetup::PathFor(state)));
    // back still holds the values loaded above, so finding it at the defaults shows that Load
    // resets its target when there is no file.
    EXPECT_EQ(sim::HidFaceSetup::Load(state, back), "");
    EXPECT_TRUE(back.IsDefault());
}

TEST(HidFaceSetupTest, BrokenFilesAreRefusedWithTheirReason) {
    testsupport::TempDir dir;
    const std::string state = dir.File("touchpad.state");
    // In the descriptor cases, 0g has a character that is no hex digit, while 05010902a101 is good
    // hex but opens a collection without ending it, so it fails as a descriptor.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"something else\n", "not a HID setup file"},
        {"korvantel-hid 2\n", "not a HID setup file"},
        {"korvantel-hid 1\nnoise-reports many\n", "bad setting noise-reports"},
        {"korvantel-hid 1\ndescriptor 0g\n", "bad setting descriptor"},
        {"korvantel-hid 1\ndescriptor 05010902a101\n", "cannot be read: collection not closed"},
        {"korvantel-hid 1\ncolour blue\n", "bad setting colour"},
    };
    for (const auto& c : cases) {
        testsupport::WriteFile(sim::HidFaceSetup::PathFor(state), c.text);
        sim::HidFaceSetup setup;
        const std::string why = sim::HidFaceSetup::Load(state, setup);
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << why;
    }
    // A FIFO would block the program at start; a folder would read as empty.
    const std::string path = sim::HidFaceSetup::PathFor(state);
    // The last case left a regular file here, and mkfifo fails on a path that exists.
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    sim::HidFaceSetup setup;
    EXPECT_EQ(sim::HidFaceSetup::Load(state, setup), path + ": not a file");
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_EQ(sim::HidFaceSetup::Load(state, setup), path + ": not a file");
}

}  // namespace
