/*
 * Runs the driver-based reflash device against fake driver objects that a fake loader hands out. A
 * test fills a table of properties per device handle, calls the device, and checks the result, the
 * driver calls the fakes recorded and the exact trace text. Register failures are scripted as
 * lists of flags used up one per attempt, which makes the retry rules visible. Most tests start
 * from a device that is already connected and attached, with the records cleared. The rest cover
 * enumeration, a driver without its component, and the wrappers that hold references to the driver
 * objects.
 */
#include "reflash/transport/api/APIReflashDevice.h"

#include <gtest/gtest.h>

#include <thread>

#include "Lib/Trace.h"
#include "platform/TextConvert.h"
#include "platform/fake/VirtualClock.h"
#include "reflash/transport/api/KorAPI.h"
#include "tests/api/FakeKorCom.h"
#include "tests/support/DefaultPlatformScope.h"
#include "tests/support/TempDir.h"

namespace {

using namespace testsupport;
namespace korprop = platform::korprop;

constexpr DWORD kHandle = 7;

// A message written through one of the device's scopes at depth 1.
std::string Scoped(const std::string& method, const std::string& text) {
    return " CAPIReflashDevice::" + method + ": " + text;
}

// A driver API device over the fakes, its trace written to a temporary file.
class APIReflashDeviceTest : public ::testing::Test {
protected:
    // Two platforms are wired: the trace takes its clock from m_default, while m_platform is
    // handed to the device under test. Both share one clock. Stamps are off, so the expected texts
    // do not depend on time.
    void SetUp() override {
        m_default->clock = &m_clock;
        m_platform.clock = &m_clock;
        m_platform.components = &m_loader;
        m_loader.api = &m_api;
        m_loader.device = &m_device;
        TraceOutput::Reopen(kortext::Utf8ToUtf16(m_dir.File("trace.log")).c_str(), 0, 0);
    }
    void TearDown() override { TraceOutput::Reopen(nullptr, 0, 0); }

    std::string Trace() const { return ReadFile(m_dir.File("trace.log")); }

    // A device the driver lists under kHandle, attached as the current one.
    std::unique_ptr<CAPIReflashDevice> MakeAttached(DWORD driverVersion, bool blockAccess) {
        // The properties are stored before Connect and SelectDevice so that both calls find them.
        // The driver's own version is kept under the handle 0xFFFFFFFF, not under the device's.
        m_device.devices[0xFFFFFFFF][korprop::kDriverVersion] = driverVersion;
        m_device.devices[kHandle][korprop::kBlockWriteOffered] = blockAccess ? 1 : 0;
        auto device = std::make_unique<CAPIReflashDevice>(FALSE, m_platform);
        device->Connect();
        // A non-fatal check, because ASSERT_TRUE returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(device->SelectDevice(kHandle));
        // Connecting and attaching leave records of their own; without them a test counts only the
        // driver calls it causes.
        m_device.propertyReads.clear();
        m_device.writes.clear();
        return device;
    }

    TempDir m_dir;
    DefaultPlatformScope m_default;
    platform::VirtualClock m_clock;
    FakeKorDevice m_device;
    FakeKorAPI m_api;
    FakeComponentLoader m_loader;
    platform::Platform m_platform;
};

// --- Connecting and the driver version. ------------------------------------

TEST_F(APIReflashDeviceTest, ConnectReadsTheDriverVersionAndAttachesTheDefaultDevice) {
    m_device.devices[0xFFFFFFFF][korprop::kDriverVersion] = 0x0F020A00;
    m_device.devices[0xFFFFFFFE][korprop::kBlockWriteOffered] = 1;
    CAPIReflashDevice device(FALSE, m_platform);
    EXPECT_EQ(device.Connect(), 0u);
    EXPECT_EQ(device.DriverVersion(), 0x0F020A00u);
    // Connecting attaches the driver's default device by the handle 0xFFFFFFFE, before a caller
    // selects one.
    EXPECT_EQ(m_device.attachCalls, std::vector<DWORD>{0xFFFFFFFE});
    EXPECT_TRUE(device.BlockAccess());
}

TEST_F(APIReflashDeviceTest, ConnectWithoutDriverVersionReturnsTwo) {
    CAPIReflashDevice device(FALSE, m_platform);
    EXPECT_EQ(device.Connect(), 2u);
    // Result 2 means that no driver version could be read. The message has no scope prefix, and no
    // device is attached after it.
    EXPECT_EQ(Trace(), "Cannot connect to Korvantel Driver\n");
    EXPECT_TRUE(m_device.attachCalls.empty());
}

struct DriverVersionCase {
    const char* label;
    DWORD version;
    bool blockAccess;
    BOOL strict;
    DWORD expected;
    const char* required;  // version named in the message, null when it passes
};

class DriverVersionTest : public APIReflashDeviceTest,
                          public ::testing::WithParamInterface<DriverVersionCase> {};

TEST_P(DriverVersionTest, RefusesOldDriversNamingTheVersionNeeded) {
    const DriverVersionCase& c = GetParam();
    auto device = MakeAttached(c.version, c.blockAccess);
    EXPECT_EQ(device->IsDriverReflashCapable(c.strict), c.expected);
    if (c.required) {
        EXPECT_EQ(Trace(), Scoped("IsDriverReflashCapable",
                                  std::string("This driver version does not support RMI firmware "
                                              "reflash\nPlease install driver version >= ") +
                                      c.required + "\n"));
    } else {
        EXPECT_EQ(Trace(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, DriverVersionTest,
    ::testing::Values(
        DriverVersionCase{"v15_1_5", 0x0F010500, false, TRUE, 3, "v15.1.6.0"},
        DriverVersionCase{"v15_1_6", 0x0F010600, false, TRUE, 0, nullptr},
        DriverVersionCase{"v15_2_strictBlock", 0x0F020000, true, TRUE, 3, "v16.0.0.0"},
        DriverVersionCase{"v15_2_notStrictBlock", 0x0F020000, true, FALSE, 0, nullptr},
        DriverVersionCase{"v15_1_5_block", 0x0F010500, true, FALSE, 3, "v16.0.0.0"},
        DriverVersionCase{"v16_strictBlock", 0x10000000, true, TRUE, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Identity of the device. ----------------------------------------------

struct VarnelCase {
    const char* label;
    bool present;
    DWORD packed;
    DWORD expected;
};

class VarnelIdTest : public APIReflashDeviceTest,
                     public ::testing::WithParamInterface<VarnelCase> {};

TEST_P(VarnelIdTest, UnpacksTheDriversBuildId) {
    const VarnelCase& c = GetParam();
    auto device = MakeAttached(0x10000000, false);
    if (c.present)
        m_device.devices[kHandle][korprop::kPackedBuildId] = c.packed;
    // Starts nonzero, so the failing cases show that the output is set to 0 and not left alone.
    // The return value is true exactly when the ID is nonzero.
    DWORD id = 99;
    EXPECT_EQ(device->GetVarnelID(&id), c.expected != 0);
    EXPECT_EQ(id, c.expected);
}

// In the packed example the digits ABC move to the low end and 34, the lowest byte, to the top:
// 0x0ABC1234 gives 0x342ABC. All ones counts as no ID, like 0.
INSTANTIATE_TEST_SUITE_P(Ids, VarnelIdTest,
                         ::testing::Values(VarnelCase{"packed", true, 0x0ABC1234, 0x342ABC},
                                           VarnelCase{"allOnes", true, 0xFFFFFFFF, 0},
                                           VarnelCase{"zero", true, 0, 0},
                                           VarnelCase{"readFails", false, 0, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

struct BoardIdCase {
    const char* label;
    DWORD version;
    bool blockAccess;
    DWORD boardIdVersion;
    DWORD expected;
};

class BoardIdTest : public APIReflashDeviceTest,
                    public ::testing::WithParamInterface<BoardIdCase> {};

TEST_P(BoardIdTest, NeedsARecentDriverAndABoardIdVersion) {
    const BoardIdCase& c = GetParam();
    auto device = MakeAttached(c.version, c.blockAccess);
    m_device.devices[kHandle][korprop::kBoardIdVersion] = c.boardIdVersion;
    m_device.devices[kHandle][korprop::kBoardId] = 1234;
    EXPECT_EQ(device->GetBoardID(), c.expected);
}

// Two conditions must hold. The driver must be new enough: 0x0F020900 is refused and 0x0F020A00
// accepted. Then either block access or a board ID version above 0x08000000 is needed, and the
// limit itself is not enough.
INSTANTIATE_TEST_SUITE_P(
    Boards, BoardIdTest,
    ::testing::Values(BoardIdCase{"oldDriver", 0x0F020900, true, 0x09000000, 0},
                      BoardIdCase{"blockAccess", 0x0F020A00, true, 0, 1234},
                      BoardIdCase{"newBoardVersion", 0x0F020A00, false, 0x08000001, 1234},
                      BoardIdCase{"boardVersionAtLimit", 0x0F020A00, false, 0x08000000, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(APIReflashDeviceTest, BoardIdOfAnOldDriverReadsNoProperty) {
    auto device = MakeAttached(0x0F020900, true);
    EXPECT_EQ(device->GetBoardID(), 0u);
    // An old driver is turned away before the properties are asked for, not after.
    EXPECT_TRUE(m_device.propertyReads.empty());
}

struct CapabilityCase {
    const char* label;
    bool blockAccess;
    bool buildIdKnown;
    DWORD capabilities;
    // 0 is not capable, 1 is capable and 2 is cannot tell. Since 2 is nonzero, a plain truth test
    // takes an unknown device as capable.
    BOOL expected;
    std::vector<std::string> messages;
};

class DeviceCapabilityTest : public APIReflashDeviceTest,
                             public ::testing::WithParamInterface<CapabilityCase> {};

TEST_P(DeviceCapabilityTest, AnswersCapableNotCapableOrCannotTell) {
    const CapabilityCase& c = GetParam();
    auto device = MakeAttached(0x10000000, c.blockAccess);
    if (c.buildIdKnown)
        m_device.devices[kHandle][korprop::kPackedBuildId] = 0x0ABC1234;
    m_device.devices[kHandle][korprop::kCapabilities] = c.capabilities;
    EXPECT_EQ(device->IsDeviceReflashCapable(), c.expected);
    std::string expected;
    for (const std::string& message : c.messages)
        expected += Scoped("IsDeviceReflashCapable", message);
    EXPECT_EQ(Trace(), expected);
}

const std::string kNoFirmwareId = "Fail to get firmware Id for this device\n";

// Bit 0x1000 decides: 0x0FFF sets all the bits below it and is still not capable. Without the bit,
// a known build ID gives 0 and an unknown one 2. Block access gives 1 with no message, even with
// the build ID unknown.
INSTANTIATE_TEST_SUITE_P(
    Capabilities, DeviceCapabilityTest,
    ::testing::Values(CapabilityCase{"blockAccess", true, false, 0, 1, {}},
                      CapabilityCase{"backdoorBit", false, true, 0x1000, 1, {}},
                      CapabilityCase{"backdoorBitNoId", false, false, 0x1000, 1, {kNoFirmwareId}},
                      CapabilityCase{"noBackdoor",
                                     false,
                                     true,
                                     0x0FFF,
                                     0,
                                     {"This device does not have RMI backdoor capability\n"}},
                      CapabilityCase{
                          "cannotTell",
                          false,
                          false,
                          0,
                          2,
                          {kNoFirmwareId,
                           "Cannot get RMI Backdoor Capability for this device, continue\n"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(APIReflashDeviceTest, DeviceNameComesFromTheTextProperty) {
    auto device = MakeAttached(0x10000000, false);
    // The UTF-8 bytes C3 A9 are U+00E9 and come back as one UTF-16 unit. The name is set after
    // attaching, so it must be read on request.
    m_device.name = "Pav\xC3\xA9 TouchPad";
    EXPECT_EQ(device->GetDeviceName(), u"Pav\u00E9 TouchPad");
}

// --- Backdoor mode. --------------------------------------------------------

TEST_F(APIReflashDeviceTest, BackdoorFlagFollowsTheDriversAnswers) {
    auto device = MakeAttached(0x10000000, false);
    EXPECT_TRUE(device->BeginRMIBackdoor());
    EXPECT_TRUE(device->IsRMIBackdoorActive());

    // A refused end leaves the mode on, and a refused begin further down leaves it off: the flag
    // changes only when the driver accepts the write.
    m_device.refusedWrites.insert(korprop::kEndRmiBackdoor);
    EXPECT_FALSE(device->EndRMIBackdoor());
    EXPECT_TRUE(device->IsRMIBackdoorActive());

    m_device.refusedWrites.clear();
    EXPECT_TRUE(device->EndRMIBackdoor());
    EXPECT_FALSE(device->IsRMIBackdoorActive());

    m_device.refusedWrites.insert(korprop::kBeginRmiBackdoor);
    EXPECT_FALSE(device->BeginRMIBackdoor());
    EXPECT_FALSE(device->IsRMIBackdoorActive());

    using W = FakeKorDevice::Write;
    EXPECT_EQ(m_device.writes, (std::vector<W>{{korprop::kBeginRmiBackdoor, 1},
                                               {korprop::kEndRmiBackdoor, 1},
                                               {korprop::kEndRmiBackdoor, 1},
                                               {korprop::kBeginRmiBackdoor, 1}}));
}

TEST_F(APIReflashDeviceTest, FlashEnabledWritesZeroToItsProperty) {
    auto device = MakeAttached(0x10000000, false);
    device->OnFlashEnabled();
    EXPECT_EQ(m_device.writes, (std::vector<FakeKorDevice::Write>{{korprop::kFlashEnabled, 0}}));
}

// --- Register access. ------------------------------------------------------

TEST_F(APIReflashDeviceTest, ReadsByteByByteAndLogsTheLine) {
    auto device = MakeAttached(0x10000000, true);
    m_device.registers[0xE9] = 0x0A;
    m_device.registers[0xEA] = 0xB2;
    // One entry is used up per read attempt: E9 succeeds, EA fails, EA succeeds. Reads go byte by
    // byte even with block access, and a retry count of 0 still allows one repeat.
    m_device.registerReadFailures = {false, true, false};
    BYTE data[2] = {};
    EXPECT_TRUE(device->ReadRegistersBlock(0xE9, data, 2, 0));
    EXPECT_EQ(data[0], 0x0A);
    EXPECT_EQ(data[1], 0xB2);
    // A value is printed in a field of two after a blank, so 0x0A appears as "  A". The
    // exclamation mark stands for a failed attempt and comes before the value that followed it.
    EXPECT_EQ(Trace(), "R E9 =  A! B2\n");
}

TEST_F(APIReflashDeviceTest, ReadWithoutRetriesTriesAByteTwice) {
    auto device = MakeAttached(0x10000000, false);
    m_device.registerReadFailures = {false, true, true, false};
    BYTE data[2] = {};
    EXPECT_FALSE(device->ReadRegistersBlock(0x10, data, 2, 0));
    // One read for the first byte and two for the second, which ends the block, so the fourth
    // entry is never used.
    EXPECT_EQ(m_device.propertyReads.size(), 3u);
    EXPECT_EQ(Trace(), "R 10 =  0!!\n" + Scoped("ReadRegistersBlock",
                                                "Failed to read register at address 0x11\n"));
}

TEST_F(APIReflashDeviceTest, ReadRetriesCountPerByte) {
    auto device = MakeAttached(0x10000000, false);
    // Each byte fails twice, within retries 1, so the block still succeeds.
    m_device.registerReadFailures = {true, true, false, true, true, false};
    BYTE data[2] = {};
    // A byte gets retries + 2 attempts, here three. The count starts anew for the second byte;
    // shared, it would be used up by the first.
    EXPECT_TRUE(device->ReadRegistersBlock(0x20, data, 2, 1));
    EXPECT_EQ(Trace(), "R 20 =!!  0!!  0\n");
}

TEST_F(APIReflashDeviceTest, WriteRetriesShareOneCountForTheBlock) {
    auto device = MakeAttached(0x10000000, false);
    // First byte fails once, third byte twice: the block gives up there.
    m_device.registerWriteFailures = {true, false, false, true, true};
    const BYTE data[3] = {0x11, 0x22, 0x33};
    // Here the count is for the whole block, and retries 1 allows two repeats. The first byte uses
    // one, the third byte the other, and its second failure ends the write. That makes five
    // attempts for three bytes and a pause of 50 before each repeat, with none after the last
    // failure.
    EXPECT_FALSE(device->WriteRegistersBlock(0x40, data, 3, 1, FALSE));
    EXPECT_EQ(m_device.writes.size(), 5u);
    EXPECT_EQ(m_clock.Sleeps(), (std::vector<std::uint32_t>{50, 50}));
    EXPECT_EQ(Trace(),
              "W 40 = 11 22 33\n"
              "Error writing address 0x40 data 0x11\n!"
              "Error writing address 0x42 data 0x33\n!"
              "Error writing address 0x42 data 0x33\n"
              "Fail to write address 0x42 data 0x33\n");
    // Bytes written before the failure stay written; nothing is rolled back.
    EXPECT_EQ(m_device.registers[0x40], 0x11);
    EXPECT_EQ(m_device.registers[0x41], 0x22);
}

TEST_F(APIReflashDeviceTest, CommandWritesGoToTheCommandProperty) {
    auto device = MakeAttached(0x10000000, false);
    const BYTE erase = 0x03;
    EXPECT_TRUE(device->WriteRegistersBlock(0x12, &erase, 1, 0, TRUE));
    // The address sits above the low 16 bits and the data below: 0x12 and 0x03 make 0x120003. The
    // last argument TRUE picks the command property instead of the plain register one.
    EXPECT_EQ(m_device.writes,
              (std::vector<FakeKorDevice::Write>{{korprop::kRmiCommandRegister, 0x120003}}));
}

TEST_F(APIReflashDeviceTest, PageSelectWritesThePageToRegisterFF) {
    auto device = MakeAttached(0x10000000, false);
    EXPECT_TRUE(device->WritePageSelect(3));
    EXPECT_EQ(m_device.writes,
              (std::vector<FakeKorDevice::Write>{{korprop::kRmiRegister, 0xFF0003}}));
}

TEST_F(APIReflashDeviceTest, BlockAccessWritesTheWholeBlockOnce) {
    auto device = MakeAttached(0x10000000, true);
    const BYTE data[3] = {1, 2, 3};
    // The whole block goes to the driver in one call and a failure is final: the retry count of 5
    // has no effect, so two calls leave two block writes in the record.
    EXPECT_TRUE(device->WriteRegistersBlock(0x0102, data, 3, 5, FALSE));
    ASSERT_EQ(m_device.blockWrites.size(), 1u);
    EXPECT_EQ(m_device.blockWrites[0].id, korprop::kRmiRegisterBlock);
    EXPECT_EQ(m_device.blockWrites[0].address, 0x0102);
    EXPECT_EQ(m_device.blockWrites[0].data, (std::vector<BYTE>{1, 2, 3}));
    EXPECT_TRUE(m_device.writes.empty());

    m_device.blockWriteFails = true;
    EXPECT_FALSE(device->WriteRegistersBlock(0x0102, data, 3, 5, FALSE));
    EXPECT_EQ(m_device.blockWrites.size(), 2u);
    EXPECT_EQ(Trace(),
              "W 102 =  1  2  3\nW 102 =  1  2  3\n" +
                  Scoped("WriteRegistersBlock", "Fail to write address 0x102, length = 3\n"));
}

struct ProtocolCase {
    const char* config;
    BOOL expected;
};

class ProtocolTest : public APIReflashDeviceTest,
                     public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(ProtocolTest, AcceptsTheDriversProtocols) {
    auto device = MakeAttached(0x10000000, false);
    BYTE config[16] = {};
    std::string(GetParam().config).copy(reinterpret_cast<char*>(config), 16);
    EXPECT_EQ(device->ReadCommunicationDetails(config), GetParam().expected);
    // The message quotes the first three characters and ends without a newline. SB2v1 is accepted,
    // so what follows SB2 there does not get in the way.
    std::string expected =
        GetParam().expected
            ? ""
            : Scoped("ReadCommunicationDetails",
                     "Unknown Protocol " + std::string(GetParam().config, 3) + ": No support");
    EXPECT_EQ(Trace(), expected);
}

INSTANTIATE_TEST_SUITE_P(Protocols, ProtocolTest,
                         ::testing::Values(ProtocolCase{"PS2", TRUE}, ProtocolCase{"SB2v1", TRUE},
                                           ProtocolCase{"SPB", TRUE}, ProtocolCase{"I2C", FALSE},
                                           ProtocolCase{"USB", FALSE}));

// --- Enumeration. ----------------------------------------------------------

struct ListedCase {
    const char* label;
    DWORD type;
    DWORD flags;
    DWORD deviceFlags;
    DWORD capabilities;
    bool listed;
};

class EnumerationFilterTest : public APIReflashDeviceTest,
                              public ::testing::WithParamInterface<ListedCase> {};

TEST_P(EnumerationFilterTest, ListsOnlyReflashableTouchpads) {
    const ListedCase& c = GetParam();
    auto device = MakeAttached(0x10000000, false);
    m_api.handles = {kHandle};
    auto& props = m_device.devices[kHandle];
    props[korprop::kDeviceType] = c.type;
    props[korprop::kConnectionFlags] = c.flags;
    props[korprop::kDeviceFlags] = c.deviceFlags;
    props[korprop::kCapabilities] = c.capabilities;
    // A stale entry, which must be gone afterwards: the list is replaced, not added to.
    DeviceHandleList list{42};
    EXPECT_TRUE(device->EnumerateDevices(list, FALSE));
    EXPECT_EQ(list, c.listed ? DeviceHandleList{kHandle} : DeviceHandleList{});
}

// Types 2 and 10 need only a fitting connection class; type 5 also needs bit 0 of the device
// flags, and type 3 is left out even with that bit. Flags 0x20005 reduce to no accepted class. The
// first row has neither the capability bit nor a build ID, and a device whose capability cannot be
// told is still listed.
INSTANTIATE_TEST_SUITE_P(
    Filters, EnumerationFilterTest,
    ::testing::Values(ListedCase{"type2Flags20003CannotTell", 2, 0x20003, 0, 0, true},
                      ListedCase{"type10Flags80000", 10, 0x80042, 0, 0x1000, true},
                      ListedCase{"flags180000", 2, 0x180000, 0, 0x1000, true},
                      ListedCase{"flags100000", 2, 0x100000, 0, 0x1000, true},
                      ListedCase{"flags200000", 2, 0x200000, 0, 0x1000, true},
                      ListedCase{"flagsExactly20000", 2, 0x20000, 0, 0x1000, true},
                      ListedCase{"flags20005", 2, 0x20005, 0, 0x1000, false},
                      ListedCase{"flagsZero", 2, 0, 0, 0x1000, false},
                      ListedCase{"type5WithBit0", 5, 0x20001, 1, 0x1000, true},
                      ListedCase{"type5WithoutBit0", 5, 0x20001, 2, 0x1000, false},
                      ListedCase{"type3", 3, 0x20001, 1, 0x1000, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(APIReflashDeviceTest, EnumerationNotCapableDeviceIsLeftOut) {
    auto device = MakeAttached(0x10000000, false);
    m_api.handles = {1, 2, 3};
    for (DWORD h : m_api.handles) {
        m_device.devices[h][korprop::kDeviceType] = 2;
        m_device.devices[h][korprop::kConnectionFlags] = 0x20002;
        m_device.devices[h][korprop::kCapabilities] = 0x1000;
    }
    // Device 2 has a build ID but no backdoor: not capable. Device 3 cannot be attached.
    m_device.devices[2][korprop::kCapabilities] = 0;
    // Without the build ID the answer would be 2, cannot tell, and the device would be listed.
    m_device.devices[2][korprop::kPackedBuildId] = 0x0ABC1234;
    // A device that refuses to attach is skipped and does not fail the whole walk: the call still
    // returns TRUE.
    m_device.refusedHandles.insert(3);
    DeviceHandleList list;
    EXPECT_TRUE(device->EnumerateDevices(list, TRUE));
    EXPECT_EQ(list, DeviceHandleList{1});
    EXPECT_EQ(m_api.refreshCalls, std::vector<LONG>{1});
    // The wrapper made for the walk is gone again.
    EXPECT_EQ(m_api.refs, 0);
}

TEST_F(APIReflashDeviceTest, EnumerationFailsWhenTheDriverDoesNotConnect) {
    auto device = MakeAttached(0x10000000, false);
    m_api.handles = {kHandle};
    // Set after attaching: the walk connects anew, and the failure stops it before the refresh
    // that TRUE asks for.
    m_api.connectFails = true;
    DeviceHandleList list;
    EXPECT_FALSE(device->EnumerateDevices(list, TRUE));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(m_api.refreshCalls.empty());
}

TEST(ConnectionClassTest, ReducesFlagsToOneClass) {
    struct Case {
        DWORD flags, expected;
    };
    // The lower bit wins when two of the high ones are set: 0x180000 gives 0x80000 and 0x300000
    // gives 0x100000. Class 0x20000 takes the low bits 1 or 4 alone but not together: 0x20005
    // comes back unchanged, which is why enumeration drops it.
    for (Case c :
         {Case{0x80005, 0x80000}, Case{0x180000, 0x80000}, Case{0x300000, 0x100000},
          Case{0x20001, 0x20000}, Case{0x20004, 0x20000}, Case{0x20005, 0x20005}, Case{0, 0}})
        EXPECT_EQ(CAPIReflashDevice::ConnectionClass(c.flags), c.expected) << std::hex << c.flags;
}

// --- Without the driver's component. ---------------------------------------

TEST_F(APIReflashDeviceTest, WithoutComponentEveryCallFailsQuietly) {
    // The loader is there but has no objects to give, so the calls must answer with plain
    // failures: 2, FALSE, an empty name, type 0 and an ID reset from 5 to 0.
    m_loader.device = nullptr;
    m_loader.api = nullptr;
    CAPIReflashDevice device(FALSE, m_platform);
    EXPECT_EQ(device.Connect(), 2u);
    EXPECT_FALSE(device.SelectDevice(kHandle));
    DWORD id = 5;
    EXPECT_FALSE(device.GetVarnelID(&id));
    EXPECT_EQ(id, 0u);
    EXPECT_FALSE(device.BeginRMIBackdoor());
    EXPECT_EQ(device.GetDeviceName(), u"");
    EXPECT_EQ(device.GetDeviceType(), 0);
    BYTE byte = 0;
    EXPECT_FALSE(device.ReadRegistersBlock(0, &byte, 1, 0));
    DeviceHandleList list;
    EXPECT_FALSE(device.EnumerateDevices(list, FALSE));
}

TEST(APIReflashDeviceNoLoaderTest, ConnectReturnsTwoWithoutALoader) {
    platform::Platform empty;
    CAPIReflashDevice device(FALSE, empty);
    EXPECT_EQ(device.Connect(), 2u);
}

TEST(DummyKorObjectsTest, AnswerUnexpectedExceptReferenceCounting) {
    CDummyKorDevice device;
    CDummyKorAPI api;
    // AddRef and Release both answer 1 and keep no count, so these objects can live on the stack
    // as they do here.
    EXPECT_EQ(device.AddRef(), 1u);
    EXPECT_EQ(device.Release(), 1u);
    EXPECT_EQ(api.AddRef(), 1u);
    EXPECT_EQ(api.Release(), 1u);
    DWORD value = 0;
    // Starts non-null to show that a failed QueryInterface clears the output, as COM requires.
    void* object = &value;
    EXPECT_EQ(device.QueryInterface(platform::IID_IKorDevice, &object), platform::E_UNEXPECTED);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(device.ReadProperty(1, &value), platform::E_UNEXPECTED);
    EXPECT_EQ(device.Reserved17(), platform::E_UNEXPECTED);
    EXPECT_EQ(api.ConnectDriver(), platform::E_UNEXPECTED);
    EXPECT_EQ(api.Reserved13(), platform::E_UNEXPECTED);
}

// --- Wrappers. -------------------------------------------------------------

TEST_F(APIReflashDeviceTest, WrappersHoldOneReferenceForTheirLife) {
    {
        KorAPI api(&m_loader);
        KorDevice device(&m_loader);
        EXPECT_EQ(api.Raw(), static_cast<platform::IKorAPI*>(&m_api));
        EXPECT_EQ(m_api.refs, 1);
        EXPECT_EQ(m_device.refs, 1);
    }
    EXPECT_EQ(m_api.refs, 0);
    EXPECT_EQ(m_device.refs, 0);
}

TEST_F(APIReflashDeviceTest, EachThreadIsInitialisedOnItsFirstCreation) {
    auto createTwice = [this] {
        KorDevice first(&m_loader);
        KorDevice second(&m_loader);
    };
    // New threads are used because the thread that runs the tests may have been initialised by an
    // earlier test. Two creations on one thread count once, and the join makes the counter ready
    // to read.
    std::thread(createTwice).join();
    EXPECT_EQ(m_loader.threadInitializations, 1);
    std::thread(createTwice).join();
    EXPECT_EQ(m_loader.threadInitializations, 2);
}

}  // namespace
