// The Windows HID backend on a stand-in for the system's HID class and set-up
// services: the same fixture descriptors as the Linux tests, each top-level
// collection listed as a device of its own, and the same discovery, open,
// report and time-out expectations.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "platform/HidCollectionHost.h"
#include "platform/HidReportDescriptor.h"
#include "platform/win32/hid/Win32HidHost.h"
#include "reflash/transport/hid/HIDDevice.h"
#include "reflash/transport/hid/HIDDeviceList.h"
#include "reflash/transport/hid/HIDReflashDevice.h"
#include "sim/Touchpad.h"
#include "sim/hid/HidFace.h"
#include "sim/hid/HidFaceHost.h"
#include "sim/hid/TouchpadHidDescriptor.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/hid/HidDescriptors.h"
#include "tests/hid/HidFakes.h"
#include "tests/win/FakeHidSystem.h"

namespace {

using hidtest::Bytes;
using hidtest::StreamBus;
using hidtest::StreamDevice;
using platform::HidReportType;
using platform::HidTransferStatus;
using wintest::FakeHidSystem;

Bytes PrecisionTouchpad() {
    // Binary mode matters on Windows, where text mode would turn 0D 0A into one byte and stop at
    // 0x1A, both of which may occur in a descriptor.
    std::ifstream in(KORVANTEL_HID_FIXTURES "/precision-touchpad.hid", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes EmulatorDescriptor() {
    return Bytes(sim::kTouchpadHidDescriptor,
                 sim::kTouchpadHidDescriptor + sim::kTouchpadHidDescriptorSize);
}

// Device paths as Windows names them, before the collection's number.
const std::string kKeyboard = "\\\\?\\hid#vid_046d&pid_c31c";
const std::string kMouse = "\\\\?\\hid#vid_046d&pid_c077";
const std::string kPrecision = "\\\\?\\hid#vid_06cb&pid_7e7e";
const std::string kTouchpad = "\\\\?\\hid#vid_06cb&pid_0001";
const std::string kSecondTouchpad = "\\\\?\\hid#vid_06cb&pid_0002";

// The names come from the same function that the collection host offers, so the expected paths
// follow its numbering. Indexes count from 0.
std::string Collection(const std::string& device, std::size_t index) {
    return platform::HidCollectionHost::CollectionPath(device, index);
}

// Four layers are stacked here: a bus of scripted devices, a host that splits each device into its
// collections, a fake system that offers those collections through Windows-style calls, and the
// backend under test on top. Tests script the bottom through the device logs and watch the calls
// in the fake system's log.
class Win32HidTest : public ::testing::Test {
protected:
    // Each log has its own allocation, so the returned reference stays good when m_logs grows with
    // further devices. The order of the calls is the order in which devices are listed.
    StreamDevice::Log& Add(const std::string& node, const Bytes& descriptor) {
        m_logs.push_back(std::make_unique<StreamDevice::Log>());
        m_bus->Add(node, descriptor, *m_logs.back());
        return *m_logs.back();
    }
    // Nothing the backend was given is still held.
    void ExpectAllGivenBack() {
        // Call this only once every port and device list of the test is gone, because anything
        // still open counts as held.
        EXPECT_EQ(m_system.log.liveSets, 0);
        EXPECT_EQ(m_system.log.liveHandles, 0);
        EXPECT_EQ(m_system.log.liveEvents, 0);
        EXPECT_EQ(m_system.log.livePreparsed, 0);
        EXPECT_EQ(m_system.log.abandonedTransfers, 0);
        EXPECT_EQ(m_system.log.waitsForever, 0);
    }

    // The raw pointer is kept for adding devices later; the collection host on the next line takes
    // ownership. The order of these members matters: each layer is built from the one before it,
    // and destruction in reverse takes the backend down before the system it calls.
    StreamBus* m_bus = new StreamBus();
    platform::HidCollectionHost m_collections{std::unique_ptr<platform::HidRawBus>(m_bus)};
    FakeHidSystem m_system{m_collections};
    platform::Win32HidHost m_host{m_system.Api()};
    std::vector<std::unique_ptr<StreamDevice::Log>> m_logs;
};

TEST_F(Win32HidTest, ListsEachTopLevelCollectionOfThePresentHidInterfaces) {
    Add(kKeyboard, hidtest::KeyboardDescriptor());
    Add(kPrecision, PrecisionTouchpad());
    std::vector<std::string> paths;
    ASSERT_TRUE(m_host.EnumerateDevices(paths));
    // The keyboard has one top-level collection and the precision touchpad three, so two devices
    // make four paths, in the order the devices were added.
    EXPECT_EQ(paths,
              (std::vector<std::string>{Collection(kKeyboard, 0), Collection(kPrecision, 0),
                                        Collection(kPrecision, 1), Collection(kPrecision, 2)}));
    EXPECT_TRUE(m_system.log.listedHidClass);
    // 0x12 joins DIGCF_PRESENT (0x02) and DIGCF_DEVICEINTERFACE (0x10): only devices now present,
    // listed by interface.
    EXPECT_EQ(m_system.log.classFlags, 0x12u);
    // This is a vector of four elements that are all 8: one detail request for each collection,
    // with the size field that a 64-bit build needs. SetupAPI wants the size of the fixed part
    // there, not of the whole buffer.
    EXPECT_EQ(m_system.log.detailSizeFields, std::vector<std::uint32_t>(4, 8));
    ExpectAllGivenBack();
}

// One machine to search: the devices in listing order, the opens that are refused, and the path
// that discovery should settle on.
struct DiscoveryCase {
    const char* label;
    std::vector<std::pair<std::string, Bytes>> devices;
    std::vector<std::string> keptBySystem;  // collections the system does not let us open
    std::string found;                      // the collection kept, "" for none
};

// GoogleTest finds this overload by the type of its argument and prints the label; without it a
// failure would show the raw bytes of the structure.
void PrintTo(const DiscoveryCase& c, std::ostream* os) {
    *os << c.label;
}

class Win32HidDiscoveryTest : public Win32HidTest,
                              public ::testing::WithParamInterface<DiscoveryCase> {};

TEST_P(Win32HidDiscoveryTest, KeepsTheFirstTouchpadCollection) {
    const DiscoveryCase& c = GetParam();
    for (const auto& [node, descriptor] : c.devices)
        Add(node, descriptor);
    for (const std::string& path : c.keptBySystem)
        m_system.faults.refusedOpens[path] = wintest::kErrorAccessDenied;
    {
        // The list lives in a block of its own so that its devices are closed before the counts
        // are checked at the end.
        CHIDDeviceList list(&m_host);
        // Discovery stops at one device, so two touchpads still give a count of 1.
        ASSERT_EQ(list.Count(), c.found.empty() ? 0u : 1u);
        // A device the system keeps for itself is no fault to tell the user of.
        EXPECT_TRUE(list.Unopened().empty());
        // Selecting a device may print to standard output, which is captured and dropped to keep
        // the test's own output readable.
        if (!c.found.empty()) {
            ::testing::internal::CaptureStdout();
            EXPECT_TRUE(list.Select(0));
            ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(list.Current()->Path(), c.found);
        }
    }
    // At least one open was tried, so an empty list comes from looking at the devices and not from
    // skipping them.
    EXPECT_FALSE(m_system.log.opened.empty());
    EXPECT_EQ(m_system.log.opensWithOtherModes, 0);
    ExpectAllGivenBack();
}

// The collection to be found differs by descriptor: index 2 on the precision touchpad, index 1 on
// the emulator's. The last case keeps the precision path but gives it a descriptor without a
// matching collection, so the path alone must not be enough. Tests are named by index because the
// labels contain spaces, which GoogleTest does not allow in names.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Win32HidDiscoveryTest,
    ::testing::Values(DiscoveryCase{"the vendor collection of a precision touchpad",
                                    {{kKeyboard, hidtest::KeyboardDescriptor()},
                                     {kMouse, hidtest::MouseDescriptor()},
                                     {kPrecision, PrecisionTouchpad()}},
                                    {},
                                    Collection(kPrecision, 2)},
                      DiscoveryCase{"the first of two touchpads",
                                    {{kTouchpad, EmulatorDescriptor()},
                                     {kSecondTouchpad, EmulatorDescriptor()}},
                                    {},
                                    Collection(kTouchpad, 1)},
                      DiscoveryCase{"past the keyboard and mouse the system keeps",
                                    {{kKeyboard, hidtest::KeyboardDescriptor()},
                                     {kPrecision, PrecisionTouchpad()}},
                                    {Collection(kKeyboard, 0), Collection(kPrecision, 0)},
                                    Collection(kPrecision, 2)},
                      DiscoveryCase{"no touchpad among ordinary devices",
                                    {{kKeyboard, hidtest::KeyboardDescriptor()},
                                     {kPrecision, hidtest::MultitouchTouchpadDescriptor()}},
                                    {},
                                    ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The capabilities read through the system's records are the collection's own.
TEST_F(Win32HidTest, CapabilitiesAreThoseOfTheCollection) {
    // Each descriptor gets a stack of its own instead of the fixture's. The log is declared first
    // because the bus refers to it and must be destroyed before it.
    for (const Bytes& descriptor : {PrecisionTouchpad(), EmulatorDescriptor()}) {
        StreamDevice::Log log;
        auto bus = std::make_unique<StreamBus>(descriptor, log);
        platform::HidCollectionHost collections{std::move(bus)};
        FakeHidSystem system{collections};
        platform::Win32HidHost host{system.Api()};
        platform::HidReportDescriptor parsed;
        // The descriptor parsed directly is the reference; the backend has to arrive at the same
        // values by way of the system's records.
        ASSERT_TRUE(parsed.Parse(descriptor.data(), descriptor.size()));
        for (std::size_t i = 0; i < parsed.Collections().size(); ++i) {
            const platform::HidCaps& want = parsed.Collections()[i].Caps();
            // "raw" must match the name that the bus gives its device when it is built from a
            // single descriptor.
            auto port = host.Open(Collection("raw", i));
            ASSERT_TRUE(port) << i;
            platform::HidCaps got;
            ASSERT_TRUE(port->GetCaps(got));
            EXPECT_EQ(got.usagePage, want.usagePage) << i;
            EXPECT_EQ(got.usage, want.usage) << i;
            for (std::size_t t = 0; t < platform::kHidReportTypeCount; ++t) {
                const auto& g = got.types[t];
                const auto& w = want.types[t];
                EXPECT_EQ(g.reportByteLength, w.reportByteLength) << i << "/" << t;
                // The counts are asserted, not just expected, because the loop below indexes both
                // lists and would run past the end of the shorter one.
                ASSERT_EQ(g.buttonCaps.size(), w.buttonCaps.size()) << i << "/" << t;
                for (std::size_t b = 0; b < g.buttonCaps.size(); ++b) {
                    EXPECT_EQ(g.buttonCaps[b].reportId, w.buttonCaps[b].reportId);
                    EXPECT_EQ(g.buttonCaps[b].usagePage, w.buttonCaps[b].usagePage);
                    EXPECT_EQ(g.buttonCaps[b].usageMin, w.buttonCaps[b].usageMin);
                    EXPECT_EQ(g.buttonCaps[b].usageMax, w.buttonCaps[b].usageMax);
                }
                ASSERT_EQ(g.valueCaps.size(), w.valueCaps.size()) << i << "/" << t;
                for (std::size_t v = 0; v < g.valueCaps.size(); ++v) {
                    EXPECT_EQ(g.valueCaps[v].reportId, w.valueCaps[v].reportId);
                    EXPECT_EQ(g.valueCaps[v].usagePage, w.valueCaps[v].usagePage);
                    EXPECT_EQ(g.valueCaps[v].usageMin, w.valueCaps[v].usageMin);
                    EXPECT_EQ(g.valueCaps[v].usageMax, w.valueCaps[v].usageMax);
                    EXPECT_EQ(g.valueCaps[v].bitSize, w.valueCaps[v].bitSize);
                    EXPECT_EQ(g.valueCaps[v].reportCount, w.valueCaps[v].reportCount);
                    EXPECT_EQ(g.valueCaps[v].logicalMin, w.valueCaps[v].logicalMin);
                    EXPECT_EQ(g.valueCaps[v].logicalMax, w.valueCaps[v].logicalMax);
                }
            }
        }
    }
}

TEST_F(Win32HidTest, AnOpenThatFailsAtAnyStepLeavesNothingOpen) {
    Add(kPrecision, PrecisionTouchpad());
    // The mouse collection declares button and value capabilities of its input report.
    const std::string mouse = Collection(kPrecision, 0);
    // Each case breaks one step of opening a collection, from the open itself to reading the value
    // capabilities, so that every exit after the handle or the parsed data was obtained is checked
    // for giving them back.
    const struct {
        const char* label;
        std::function<void(wintest::FakeHidFaults&)> fault;
    } cases[] = {
        {"refused", [&](auto& f) { f.refusedOpens[mouse] = wintest::kErrorSharingViolation; }},
        {"no parsed descriptor", [](auto& f) { f.noPreparsedData = true; }},
        {"no attributes", [](auto& f) { f.noAttributes = true; }},
        {"no capabilities", [](auto& f) { f.capsStatus = wintest::kHidpInvalidPreparsedData; }},
        {"no button caps", [](auto& f) { f.buttonCapsStatus = wintest::kHidpInvalidReportType; }},
        {"no value caps", [](auto& f) { f.valueCapsStatus = wintest::kHidpInvalidReportType; }},
    };
    for (const auto& c : cases) {
        // The faults start clean in each round, so a failure can only come from the one step named
        // by the label.
        m_system.faults = wintest::FakeHidFaults();
        c.fault(m_system.faults);
        EXPECT_EQ(m_host.Open(mouse), nullptr) << c.label;
        EXPECT_EQ(m_system.log.liveHandles, 0) << c.label;
        EXPECT_EQ(m_system.log.livePreparsed, 0) << c.label;
    }
    m_system.faults = wintest::FakeHidFaults();
    // With the faults cleared the same path opens, which shows that the null results above came
    // from the faults and not from a bad path.
    EXPECT_NE(m_host.Open(mouse), nullptr);
}

TEST_F(Win32HidTest, ListingFaults) {
    Add(kKeyboard, hidtest::KeyboardDescriptor());
    Add(kPrecision, PrecisionTouchpad());
    std::vector<std::string> paths;

    // Without a device set the backend reports failure, while the device list built on it is
    // simply empty.
    m_system.faults.noDeviceSet = true;
    EXPECT_FALSE(m_host.EnumerateDevices(paths));
    EXPECT_EQ(CHIDDeviceList(&m_host).Count(), 0u);

    // Another failure than the end skips that interface only.
    m_system.faults = wintest::FakeHidFaults();
    // Index 1 counts interfaces across devices: 0 is the keyboard and 1 to 3 are the touchpad's
    // collections. Only the touchpad's first one drops out, and the listing goes on to the end.
    m_system.faults.enumErrors[1] = wintest::kErrorInvalidData;
    ASSERT_TRUE(m_host.EnumerateDevices(paths));
    EXPECT_EQ(paths, (std::vector<std::string>{Collection(kKeyboard, 0), Collection(kPrecision, 1),
                                               Collection(kPrecision, 2)}));

    // A detail that cannot be had ends the listing; the touchpad behind it is not reached.
    m_system.faults = wintest::FakeHidFaults();
    // Index 2 is the touchpad's second collection, so the two paths before it are kept. The vendor
    // collection at index 3 is never reached, and that is why discovery finds nothing. The same
    // vector is used for every listing, and the exact comparisons show that its old contents are
    // replaced.
    m_system.faults.detailFails = {2};
    ASSERT_TRUE(m_host.EnumerateDevices(paths));
    EXPECT_EQ(paths,
              (std::vector<std::string>{Collection(kKeyboard, 0), Collection(kPrecision, 0)}));
    EXPECT_EQ(CHIDDeviceList(&m_host).Count(), 0u);
    ExpectAllGivenBack();
}

// The vendor collection of the precision touchpad, opened on its own.
class Win32HidTransferTest : public Win32HidTest {
protected:
    // If the open fails here, GoogleTest skips the test body, so the tests can use m_port without
    // checking it.
    void SetUp() override {
        m_log = &Add(kPrecision, PrecisionTouchpad());
        m_port = m_host.Open(Collection(kPrecision, 2));
        ASSERT_TRUE(m_port);
    }
    // The port has to be released before the counts are read; left to the member's destructor, its
    // handle would still be counted. This check follows every transfer test, including those where
    // transfers fail.
    void TearDown() override {
        m_port.reset();
        ExpectAllGivenBack();
    }

    StreamDevice::Log* m_log = nullptr;
    std::unique_ptr<platform::HidPort> m_port;
};

TEST_F(Win32HidTransferTest, AReadThatTimesOutIsCancelledAndTheNextStartsAfresh) {
    // The filler makes leftover bytes visible: the second read must overwrite all 64 of them.
    Bytes buffer(64, 0xEE);
    const auto timedOut = m_port->ReadReport(buffer.data(), 64, 500);
    EXPECT_EQ(timedOut.status, HidTransferStatus::TimedOut);
    EXPECT_EQ(m_system.log.waits, std::vector<std::uint32_t>{500});
    // The pending read has to be cancelled before the call returns, since the system could
    // otherwise still write into the caller's buffer.
    EXPECT_EQ(m_system.log.cancels, 1);
    EXPECT_EQ(m_system.log.abandonedTransfers, 0);
    EXPECT_EQ(m_log->nowMs, 500);  // the device's clock, not the test's

    // Another collection's report never reaches this one's reader.
    m_log->input = {{0x03, 9, 9, 9, 9, 9, 9, 9, 9, 9}, {0x0B, 6, 1, 2, 3, 4, 5, 6}};
    const auto read = m_port->ReadReport(buffer.data(), 64, 500);
    ASSERT_EQ(read.status, HidTransferStatus::Completed);
    // The report has 8 bytes but the read returns the collection's full input length of 64. The
    // rest is filled with zeros, which also replaces the 0xEE left from before.
    EXPECT_EQ(read.bytes, 64u);
    Bytes expected(64, 0);
    const Bytes reply = {0x0B, 6, 1, 2, 3, 4, 5, 6};
    std::copy(reply.begin(), reply.end(), expected.begin());
    EXPECT_EQ(buffer, expected);
    // The count is still the 1 from the first read, so a read that completes is not cancelled.
    EXPECT_EQ(m_system.log.cancels, 1);
}

TEST_F(Win32HidTransferTest, AttentionWaitsThreeSecondsAndTracesTheTimeOut) {
    hidtest::TraceCapture trace;
    // This device opens the collection a second time, next to the fixture's port, and closes it
    // when the test body ends.
    CHIDDevice device(m_host);
    ASSERT_TRUE(device.Open(Collection(kPrecision, 2)));
    DWORD value = 0;
    EXPECT_FALSE(device.ReadAttention(value));
    EXPECT_EQ(m_system.log.waits.back(), 3000u);
    EXPECT_TRUE(trace.Has("ReadFile Timed Out\n")) << trace.Text();
    // After the time-out the same device must still work: the next report arrives, and the byte
    // after its report id becomes the value, here 7.
    m_log->input = {{0x0C, 0x07}};
    EXPECT_TRUE(device.ReadAttention(value));
    EXPECT_EQ(value, 7u);
}

// One fault and the outcome expected of a read and a write alike. The cancel count covers both
// transfers together, and the error is 0 where no system code is handed on.
struct TransferFaultCase {
    const char* label;
    std::function<void(wintest::FakeHidFaults&)> fault;
    HidTransferStatus status;
    DWORD error;
    int cancels;
};

void PrintTo(const TransferFaultCase& c, std::ostream* os) {
    *os << c.label;
}

class Win32HidTransferFaultTest : public Win32HidTransferTest,
                                  public ::testing::WithParamInterface<TransferFaultCase> {};

TEST_P(Win32HidTransferFaultTest, ReadsAndWritesEndAsTheSystemSays) {
    const TransferFaultCase& c = GetParam();
    // The port is already open from SetUp, so the fault touches only the transfers.
    c.fault(m_system.faults);
    // A report is waiting from the start, so the read cannot end in a time-out of its own and the
    // fault alone decides the result.
    m_log->input = {{0x0B, 1, 0x42}};
    Bytes buffer(64, 0);
    const auto read = m_port->ReadReport(buffer.data(), 64, 500);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.error, c.error);
    Bytes request(64, 0);
    // The first byte of the buffer is the report id, as Windows expects it in every HID write.
    request[0] = 0x0A;
    const auto written = m_port->WriteReport(request.data(), 64, 500);
    EXPECT_EQ(written.status, c.status);
    EXPECT_EQ(written.error, c.error);
    if (c.status == HidTransferStatus::Completed) {
        // The queued report has three bytes, yet 64 are returned, and the payload sits at index 2
        // behind the id and the byte after it.
        EXPECT_EQ(read.bytes, 64u);
        EXPECT_EQ(buffer[2], 0x42);
        EXPECT_EQ(written.bytes, 64u);
        EXPECT_EQ(m_log->written.size(), 1u);
    }
    // A failed wait leaves the transfer pending, so the read and the write each need a cancel,
    // which makes 2. A transfer that never started, or that the system has already ended, needs
    // none.
    EXPECT_EQ(m_system.log.cancels, c.cancels);
    // Events belong to a single transfer and are gone by now, although the port itself is still
    // open.
    EXPECT_EQ(m_system.log.liveEvents, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Win32HidTransferFaultTest,
    ::testing::Values(
        TransferFaultCase{"none", [](auto&) {}, HidTransferStatus::Completed, 0, 0},
        TransferFaultCase{"completed before the call returns",
                          [](auto& f) { f.completeAtOnce = true; }, HidTransferStatus::Completed, 0,
                          0},
        TransferFaultCase{"no event", [](auto& f) { f.noEvent = true; },
                          HidTransferStatus::EventFailed, wintest::kErrorNotEnoughMemory, 0},
        TransferFaultCase{"refused at the start",
                          [](auto& f) { f.startError = wintest::kErrorDeviceNotConnected; },
                          HidTransferStatus::Failed, wintest::kErrorDeviceNotConnected, 0},
        TransferFaultCase{"the wait fails", [](auto& f) { f.waitFails = true; },
                          HidTransferStatus::WaitFailed, 0, 2},
        TransferFaultCase{"ended with an error",
                          [](auto& f) { f.completionError = wintest::kErrorCrc; },
                          HidTransferStatus::Failed, wintest::kErrorCrc, 0}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(Win32HidTransferTest, FeatureReportsAndTheInputQueue) {
    const Bytes mode = {0x0F, 0x01};
    EXPECT_TRUE(m_port->SetFeature(mode.data(), 2));
    // The device gets the report exactly as passed, with the id as its first byte.
    EXPECT_EQ(m_log->features, std::vector<Bytes>{mode});
    m_system.faults.featureRefused = true;
    EXPECT_FALSE(m_port->SetFeature(mode.data(), 2));

    m_log->input = {{0x0C, 1}};
    m_port->FlushInput();
    EXPECT_EQ(m_system.log.flushes, 1);
    Bytes buffer(64);
    // The report queued above would have completed this read, so the time-out shows that the flush
    // discarded it.
    EXPECT_EQ(m_port->ReadReport(buffer.data(), 64, 10).status, HidTransferStatus::TimedOut);
}

// The emulated touchpad behind the system's calls, declaring the precision
// touchpad's collections and sending touch reports in between.
class Win32HidReflashTest : public enginetest::VirtualTimeTest {
protected:
    // A small device keeps the reflash short: ten blocks of 16 bytes are 160 bytes in all. Its
    // build id of 1000 differs from the 2000 of the image below.
    Win32HidReflashTest() {
        params.blockSize = 16;
        params.firmwareBlockCount = 8;
        params.configBlockCount = 2;
        params.buildId = 1000;
    }

    // The simulated touchpad, the image and the expected firmware are all derived from these
    // values, so they have to be set before any of the three is made.
    sim::TouchpadParams params;
};

TEST_F(Win32HidReflashTest, WholeReflashThroughTheSystemsCalls) {
    // The touchpad and its HID side run on the fixture's shared clock, and each object below
    // refers to the one before it, so the order of declaration is also the order they depend on.
    sim::Touchpad touchpad(params, clock);
    sim::HidFace face(touchpad, clock);
    ASSERT_TRUE(face.SetDescriptor(PrecisionTouchpad()));
    face.SetNoiseReports(2);
    sim::HidFaceHost collections(face);
    FakeHidSystem system(collections);
    platform::Win32HidHost host(system.Api());
    {
        // The block closes the device, and with it every handle, before the counts at the end are
        // read.
        CHIDReflashDevice device(TRUE, &host);
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(device.Connect(), 0u);
        // Connecting prints this one line and nothing else, so any extra output fails the test.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Set RMI Mode = 1\n");
        EXPECT_TRUE(face.RmiMode());

        std::vector<BYTE> image = ImageBuilder::Build(enginetest::SpecFor(params, 2000));
        DWORD newId = 0;
        ::testing::internal::CaptureStdout();
        const DWORD result =
            device.Reflash(u"", &newId, image.data(), static_cast<DWORD>(image.size()),
                           u"VR2000.img", u"08/13/13", FALSE);
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(result, 0u) << Trace();
    }
    sim::TouchpadCore& core = touchpad.Core(0);
    // A result of 0 is not taken as proof: the firmware now in the simulated device is compared
    // with what build 2000 should hold.
    EXPECT_EQ(core.Firmware(), enginetest::FirmwareFor(params, 2000));
    // Touch reports really were sent during the run, so the reflash had to get past them; with
    // none sent, the test would say nothing about that.
    EXPECT_GT(face.Counters().noiseReports, 0u);
    EXPECT_EQ(system.log.liveHandles, 0);
    EXPECT_EQ(system.log.liveEvents, 0);
    EXPECT_EQ(system.log.livePreparsed, 0);
    EXPECT_EQ(system.log.abandonedTransfers, 0);
}

}  // namespace
