/*
 * Checks how CSMBReflashDevice turns register accesses into SMB block transfers, and how it
 * connects, retries and traces. A request goes from the device through m_driver, which records it,
 * to m_face, which serves it from m_registers, so tests can compare both the traffic and the
 * registers. A block write to command 0x80 + n maps window n; command n then moves the data.
 * Connect() takes window 0 and later mappings count on from there, so expected commands depend on
 * the accesses made before. FailNext() is called after Connected(), or the faults would hit the
 * connect instead.
 */
#include "reflash/transport/smb/SMBReflashDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Lib/Trace.h"
#include "platform/TextConvert.h"
#include "platform/fake/MemoryRegistry.h"
#include "platform/fake/VirtualClock.h"
#include "sim/smb/SmbFace.h"
#include "tests/smb/MemoryRegisterDevice.h"
#include "tests/smb/RecordingSmbDriver.h"
#include "tests/support/DefaultPlatformScope.h"
#include "tests/support/TempDir.h"

namespace {

using smbtest::MemoryRegisterDevice;
using smbtest::RecordingSmbDriver;

constexpr const char16_t* kParameters = u"SYSTEM\\CurrentControlSet\\Services\\KorTP\\Parameters";
constexpr BYTE kAddress = sim::SmbFace::kDefaultBusAddress;

// "W81" for a block write to command 0x81, "R1" for a block read of command 1.
std::vector<std::string> Commands(const std::vector<platform::SmbRequest>& sent) {
    std::vector<std::string> out;
    for (const platform::SmbRequest& r : sent) {
        char text[8];
        std::snprintf(text, sizeof text, "%c%X",
                      r.operation == platform::kSmbBlockWrite ? 'W' : 'R', r.command);
        out.emplace_back(text);
    }
    return out;
}

class SmbDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_platform->registry = &m_registry;
        m_platform->clock = &m_clock;
        // No platform driver by default: a test that wants one found there has to set it, as the
        // others hand m_driver to the constructor.
        m_platform->smb = nullptr;
        TraceOutput::Reopen(kortext::Utf8ToUtf16(m_log).c_str(), 0, 0);
    }
    void TearDown() override {
        // TearDown() runs before the fixture's members are destroyed, so the trace leaves the log
        // file while m_dir still exists.
        TraceOutput::Reopen(nullptr, 0, 0);
        // The mask is global, and some tests raise it to 7; without this the extra lines would
        // carry over into later tests.
        ulTraceMask = 3;
    }

    // Connected at the face's address; the connect's test read holds window 0.
    std::unique_ptr<CSMBReflashDevice> Connected(DWORD rebootRequired = 1) {
        auto device =
            std::make_unique<CSMBReflashDevice>(kAddress, rebootRequired, TRUE, &m_driver);
        // EXPECT rather than ASSERT, because a fatal assertion can only return from a function
        // that returns void.
        EXPECT_EQ(device->Connect(), 0u);
        // Drops the connect's map record and test read, so that sent begins with the test's own
        // traffic. The window they set up stays mapped.
        m_driver.sent.clear();
        return device;
    }

    std::string Log() const { return testsupport::ReadFile(m_log); }

    testsupport::DefaultPlatformScope m_platform;
    platform::MemoryRegistry m_registry;
    platform::VirtualClock m_clock;
    // Members are built in this order: the face needs the registers, the driver needs the face,
    // and further down m_log needs m_dir. Reordering them would hand out references to objects not
    // yet built.
    MemoryRegisterDevice m_registers;
    sim::SmbFace m_face{m_registers};
    RecordingSmbDriver m_driver{m_face};
    testsupport::TempDir m_dir;
    std::string m_log = m_dir.File("trace.log");
};

// --- The window cache --------------------------------------------------------

struct Access {
    char op;  // 'R' or 'W'
    WORD address;
    WORD length;
};

// The expected commands start after the connect, so the first new window in a case is number 1.
struct WindowCase {
    const char* name;
    std::vector<Access> accesses;
    std::vector<std::string> expected;
};

class SmbWindowCacheTest : public SmbDeviceTest,
                           public ::testing::WithParamInterface<WindowCase> {};

TEST_P(SmbWindowCacheTest, MapsOnlyWhatNoWindowCovers) {
    auto device = Connected();
    BYTE buffer[32] = {};
    for (const Access& a : GetParam().accesses) {
        const BOOL ok = a.op == 'R'
                            ? device->ReadRegistersBlock(a.address, buffer, a.length, 0)
                            : device->WriteRegistersBlock(a.address, buffer, a.length, 0, FALSE);
        // Fatal, because a failed access would shift the windows of those after it and make the
        // command list meaningless.
        ASSERT_TRUE(ok);
    }
    EXPECT_EQ(Commands(m_driver.sent), GetParam().expected);
}

std::vector<Access> EightWindowsThenTheTestRegister() {
    std::vector<Access> accesses;
    // With window 0 taken by the connect, 0x20 to 0x26 go into windows 1 to 7 and 0x27 into window
    // 0. That pushes out the test register, so the read of 0xEF below has to be mapped again, into
    // window 1, where 0x20 was.
    for (WORD a = 0x20; a < 0x28; ++a)
        accesses.push_back({'R', a, 1});
    accesses.push_back({'R', 0xEF, 1});
    return accesses;
}

// A window is matched by address and length together: 16 bytes at 0x10 and then 8 bytes at 0x10
// take windows 1 and 2, although the first covers the second. Direction does not matter, so a
// write goes out through the window a read has mapped. Reading 0xEF with length 1 sends just R0,
// since the connect mapped exactly that.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmbWindowCacheTest,
    ::testing::Values(
        WindowCase{"RepeatedReadMapsOnce", {{'R', 0x10, 16}, {'R', 0x10, 16}}, {"W81", "R1", "R1"}},
        WindowCase{"OtherLengthIsANewWindow",
                   {{'R', 0x10, 16}, {'R', 0x10, 8}},
                   {"W81", "R1", "W82", "R2"}},
        WindowCase{
            "WriteUsesTheReadsWindow", {{'R', 0x10, 16}, {'W', 0x10, 16}}, {"W81", "R1", "W1"}},
        WindowCase{"TestRegisterStaysMapped", {{'R', 0xEF, 1}}, {"R0"}},
        // With the connect's window that makes nine: the ninth goes back into
        // window 0 and the test register, evicted, needs a new map record.
        WindowCase{"NinthWindowReplacesWindowZero",
                   EightWindowsThenTheTestRegister(),
                   {"W81", "R1", "W82", "R2", "W83", "R3", "W84", "R4", "W85", "R5", "W86", "R6",
                    "W87", "R7", "W80", "R0", "W81", "R1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmbDeviceTest, PageIsTheHighByteOfTheMappedAddressAndTheTracedOne) {
    auto device = Connected();
    m_registers.registers[0x0105] = 0x0A;
    m_registers.registers[0x0106] = 0xBC;
    // The trace stamps its lines with the clock in hexadecimal, hence the 00001234 looked for
    // below.
    m_clock.AdvanceMilliseconds(0x1234);
    ASSERT_TRUE(device->WritePageSelect(1));
    // Selecting a page sends nothing; the page travels later, inside the map record.
    EXPECT_TRUE(m_driver.sent.empty());

    BYTE read[2] = {};
    ASSERT_TRUE(device->ReadRegistersBlock(0x05, read, 2, 0));
    ASSERT_EQ(m_driver.sent.size(), 2u);
    // This refers into the recorded vector, which may move its elements when the next request is
    // added. Use it before the write below, not after.
    const platform::SmbRequest& map = m_driver.sent[0];
    EXPECT_EQ(map.count, 4);
    // The map record holds the address low byte first, then the length and a zero: page 1 and
    // register 0x05 make 0x0105, sent as 05 01.
    EXPECT_EQ(std::vector<BYTE>(map.data, map.data + 4), (std::vector<BYTE>{0x05, 0x01, 2, 0}));
    EXPECT_EQ(read[0], 0x0A);
    EXPECT_EQ(read[1], 0xBC);

    const BYTE written[2] = {0x01, 0xFE};
    ASSERT_TRUE(device->WriteRegistersBlock(0x05, written, 2, 0, FALSE));
    EXPECT_EQ(m_registers.registers[0x0105], 0x01);
    EXPECT_EQ(m_registers.registers[0x0106], 0xFE);

    const std::string log = Log();
    // Reads pad a byte to two places with a space and writes with a zero, so 0x0A is traced as "
    // A" but 0x01 as "01".
    EXPECT_NE(log.find("00001234: R 105 =  A BC\n"), std::string::npos) << log;
    EXPECT_NE(log.find("00001234: W 105 = 01 FE\n"), std::string::npos) << log;
}

TEST_F(SmbDeviceTest, BlockLongerThanOneTransferIsRefusedWithoutTouchingTheBus) {
    // The write failure is a detail line that the usual mask leaves out.
    ulTraceMask = 7;
    auto device = Connected();
    // One byte more than a block can carry. The two retries asked for below must not lead to any
    // transfer either.
    std::vector<BYTE> data(33, 0xAB);
    EXPECT_FALSE(device->WriteRegistersBlock(0x0200, data.data(), 33, 2, FALSE));
    EXPECT_FALSE(device->ReadRegistersBlock(0x0200, data.data(), 33, 2));
    EXPECT_TRUE(m_driver.sent.empty());
    EXPECT_NE(Log().find("Fail to write address 0x200, length = 33\n"), std::string::npos);
    EXPECT_NE(Log().find("Fail to read address 0x200, length = 33\n"), std::string::npos);

    std::vector<BYTE> full(32, 0xCD);
    EXPECT_TRUE(device->WriteRegistersBlock(0x0200, full.data(), 32, 0, FALSE));
    // The last of the 32 bytes, 0x0200 + 31, shows that a block of exactly the limit arrives
    // whole.
    EXPECT_EQ(m_registers.registers[0x021F], 0xCD);
}

// --- Retries -----------------------------------------------------------------

struct RetryCase {
    const char* name;
    char op;
    // Tries after the first, so 2 means three tries. A negative count still gives one.
    LONG retries;
    sim::SmbFault fault;
    // How many transfers in a row fail before the face answers again; 100 outlasts every case that
    // expects failure.
    std::uint64_t faultCount;
    // Transfers seen by the driver for this one access, without the map record, which the test
    // sends beforehand.
    std::size_t expectedCalls;
    BOOL expectedResult;
};

class SmbRetryTest : public SmbDeviceTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(SmbRetryTest, ThreeSendsPerTryAndRetriesMoreTries) {
    const RetryCase& c = GetParam();
    auto device = Connected();
    m_registers.registers[0x10] = 0x5A;
    BYTE buffer[16] = {};
    ASSERT_TRUE(device->ReadRegistersBlock(0x10, buffer, 16, 0));  // maps the window
    m_driver.sent.clear();
    // The mapping read has already put 0x5A here. Clearing it makes the last check prove that the
    // retried read delivered the data.
    buffer[0] = 0;

    // Armed only now that the window is mapped, so the faults hit the data block and not the map
    // record.
    m_face.FailNext(c.faultCount, c.fault);
    const BOOL ok = c.op == 'R' ? device->ReadRegistersBlock(0x10, buffer, 16, c.retries)
                                : device->WriteRegistersBlock(0x10, buffer, 16, c.retries, FALSE);
    EXPECT_EQ(ok, c.expectedResult);
    EXPECT_EQ(m_driver.sent.size(), c.expectedCalls);
    for (const platform::SmbRequest& r : m_driver.sent) {
        // The recorder copies a request before it is transferred, so a status left over from a
        // failed send would show up here.
        EXPECT_EQ(r.status, 0) << "every send goes out as a fresh request";
        // Still window 1 each time: failed block transfers do not cause a new mapping.
        EXPECT_EQ(r.command, 1);
        if (c.op == 'R') {
            // A read goes out with a count of zero; a count kept from an earlier answer would mean
            // the request was reused.
            EXPECT_EQ(r.count, 0);
        }
    }
    if (c.op == 'R' && ok) {
        EXPECT_EQ(buffer[0], 0x5A);
    }
}

// A bad status or a failed call is sent again up to three times within a try, so 2 retries give 3
// x 3 = 9 calls. With three faults and one retry, the first try is used up and the fourth call
// succeeds. A short answer is not sent again within its try: it ends the try after one call, and
// only a retry helps, which makes two calls.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmbRetryTest,
    ::testing::Values(
        RetryCase{"ReadFailsAfterNineCalls", 'R', 2, sim::SmbFault::Status, 100, 9, FALSE},
        RetryCase{"WriteFailsAfterNineCalls", 'W', 2, sim::SmbFault::Status, 100, 9, FALSE},
        RetryCase{"ReadWithoutRetriesFailsAfterThree", 'R', 0, sim::SmbFault::Status, 100, 3,
                  FALSE},
        RetryCase{"NegativeRetriesStillTryOnce", 'R', -1, sim::SmbFault::Status, 100, 3, FALSE},
        RetryCase{"ThirdSendSavesTheTry", 'R', 0, sim::SmbFault::Status, 2, 3, TRUE},
        RetryCase{"FailedCallIsSentAgain", 'W', 0, sim::SmbFault::CallFails, 2, 3, TRUE},
        RetryCase{"RetrySavesTheAccess", 'R', 1, sim::SmbFault::Status, 3, 4, TRUE},
        RetryCase{"ShortAnswerFailsTheTry", 'R', 0, sim::SmbFault::Short, 1, 1, FALSE},
        RetryCase{"ShortAnswerIsRetried", 'R', 1, sim::SmbFault::Short, 1, 2, TRUE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmbDeviceTest, FailedAccessesTraceTheirAddressAndLength) {
    ulTraceMask = 7;  // the write failure is a detail line
    auto device = Connected();
    // Neither block has a window yet, so both accesses fail at their map record. The trace must
    // still give the address and length of the access itself.
    m_face.FailNext(1000, sim::SmbFault::Status);
    BYTE buffer[4] = {};
    EXPECT_FALSE(device->ReadRegistersBlock(0x34, buffer, 4, 1));
    EXPECT_FALSE(device->WriteRegistersBlock(0x134, buffer, 3, 1, FALSE));
    const std::string log = Log();
    EXPECT_NE(log.find("ReadRegistersBlock: Fail to read address 0x34, length = 4\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("WriteRegistersBlock: Fail to write address 0x134, length = 3\n"),
              std::string::npos)
        << log;
}

TEST_F(SmbDeviceTest, FailedMapRecordLeavesTheWindowUnmapped) {
    auto device = Connected();
    BYTE buffer[4] = {};
    // Exactly the three sends of one map record. Were the record repeated for the two retries, the
    // fourth send would get through and the read would succeed.
    m_face.FailNext(3, sim::SmbFault::Status);
    EXPECT_FALSE(device->ReadRegistersBlock(0x30, buffer, 4, 2));
    EXPECT_EQ(Commands(m_driver.sent), (std::vector<std::string>{"W81", "W81", "W81"}))
        << "a failed map record sends no block and is not retried by the access's retries";

    m_driver.sent.clear();
    EXPECT_TRUE(device->ReadRegistersBlock(0x30, buffer, 4, 0));
    // The failed attempt has used up its turn: the next mapping goes to window 2, not back to
    // window 1.
    EXPECT_EQ(Commands(m_driver.sent), (std::vector<std::string>{"W82", "R2"}));
}

TEST_F(SmbDeviceTest, WindowWhoseRemapFailedIsNotTrustedAgain) {
    auto device = Connected();
    BYTE buffer[1] = {};
    ASSERT_TRUE(device->ReadRegistersBlock(0x40, buffer, 1, 0));  // window 1
    // 0x41 to 0x46 fill windows 2 to 7 and 0x47 replaces the connect's window 0, so window 1,
    // holding 0x40, is next to be reused.
    for (WORD a = 0x41; a < 0x48; ++a)                            // windows 2..7, then 0
        ASSERT_TRUE(device->ReadRegistersBlock(a, buffer, 1, 0));
    m_face.FailNext(3, sim::SmbFault::Status);
    EXPECT_FALSE(device->ReadRegistersBlock(0x50, buffer, 1, 0));  // window 1 again: fails
    m_driver.sent.clear();
    ASSERT_TRUE(device->ReadRegistersBlock(0x40, buffer, 1, 0));
    // The failed remap must also have dropped the old entry for 0x40. Had it been kept, this read
    // would send a lone R1 through a window whose mapping is in doubt.
    EXPECT_EQ(Commands(m_driver.sent), (std::vector<std::string>{"W82", "R2"}));
}

// --- Connect -----------------------------------------------------------------

struct ConnectCase {
    const char* name;
    bool driverOpens;
    bool keyExists;
    // Empty means no value is stored, which is a different case from a stored zero.
    std::optional<DWORD> registryAddress;
    // Zero makes the device look in the registry; any other address here is used as it is.
    BYTE constructorAddress;
    DWORD expectedCode;
    // Two for a good connect, the map record and the test read; three when the map record gets no
    // answer and is sent three times; zero when the connect stops before using the bus.
    std::size_t expectedTransfers;
    BYTE expectedBusAddress;
};

class SmbConnectTest : public SmbDeviceTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(SmbConnectTest, FindsTheAddressAndProvesTheTouchpadAnswers) {
    const ConnectCase& c = GetParam();
    m_face.SetOpenFails(!c.driverOpens);
    if (c.keyExists)
        m_registry.AddKey(platform::RegistryRoot::LocalMachine, kParameters);
    // Tests whether the optional is filled, not its value, so the ValueZero case does write a
    // zero.
    if (c.registryAddress)
        m_registry.SetValue(platform::RegistryRoot::LocalMachine, kParameters, u"RMIBusAddress",
                            platform::MakeDwordValue(*c.registryAddress));
    CSMBReflashDevice device(c.constructorAddress, 1, TRUE, &m_driver);
    EXPECT_EQ(device.Connect(), c.expectedCode);
    EXPECT_EQ(m_driver.sent.size(), c.expectedTransfers);
    EXPECT_EQ(device.BusAddress(), c.expectedBusAddress);
    // The bus address sits in the low bits of the flags, so 0x33 gives 0x80033. It is there even
    // when the connect failed.
    EXPECT_EQ(device.GetConnectionFlags(), 0x80000u | c.expectedBusAddress);
    EXPECT_EQ(device.IsConnected(), c.expectedCode == 0 ? TRUE : FALSE);
}

// Code 19 means the driver did not open; 18 covers both a missing or zero address and a touchpad
// that does not answer. DriverMissing has a good registry value but expects bus address 0, so that
// value is not taken over when the open fails. Only the low byte of the value counts: 0x100 |
// kAddress connects at kAddress. After NobodyAtTheAddress the address tried, 0x33, stays readable.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmbConnectTest,
    ::testing::Values(
        ConnectCase{"DriverMissing", false, true, kAddress, 0, 19, 0, 0},
        ConnectCase{"KeyMissing", true, false, std::nullopt, 0, 18, 0, 0},
        ConnectCase{"ValueMissing", true, true, std::nullopt, 0, 18, 0, 0},
        ConnectCase{"ValueZero", true, true, 0, 0, 18, 0, 0},
        ConnectCase{"LowByteOfTheValue", true, true, 0x100u | kAddress, 0, 0, 2, kAddress},
        ConnectCase{"ConstructorAddressWins", true, true, 0x33, kAddress, 0, 2, kAddress},
        ConnectCase{"ConstructorAddressNeedsNoKey", true, false, std::nullopt, kAddress, 0, 2,
                    kAddress},
        ConnectCase{"NobodyAtTheAddress", true, true, 0x33, 0, 18, 3, 0x33}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmbDeviceTest, FailedTestReadIsTraced) {
    // Nothing answers at 0x33. The line is expected under the usual mask, unlike that of a failed
    // write.
    CSMBReflashDevice device(0x33, 1, TRUE, &m_driver);
    EXPECT_EQ(device.Connect(), 18u);
    EXPECT_NE(Log().find("Fail to read address 0xEF, length = 1\n"), std::string::npos) << Log();
}

TEST_F(SmbDeviceTest, DefaultPlatformDriverServesWhenNoneIsGiven) {
    // Set before the device is built, and the constructor's driver argument is left out below.
    m_platform->smb = &m_driver;
    CSMBReflashDevice device(kAddress, 1, TRUE);
    EXPECT_EQ(device.Connect(), 0u);
    EXPECT_EQ(m_driver.opens, 1);
    EXPECT_EQ(device.Connect(), 0u);
    EXPECT_EQ(m_driver.opens, 1) << "an open driver is kept";
}

TEST_F(SmbDeviceTest, DriverIsClosedWithTheDevice) {
    {
        // The device has to die inside this scope. Its recording channel owns the face's channel,
        // so both go together and the face sees the close.
        auto device = Connected();
        EXPECT_TRUE(m_face.IsOpen());
    }
    EXPECT_FALSE(m_face.IsOpen());
}

TEST_F(SmbDeviceTest, EnumerateKeepsTheListAndAddsTheDeviceOnceConnected) {
    CSMBReflashDevice device(kAddress, 1, TRUE, &m_driver);
    DeviceHandleList list{7};
    // Before the connect the call succeeds but adds nothing, and the entry already in the list
    // stays.
    EXPECT_TRUE(device.EnumerateDevices(list, FALSE));
    EXPECT_EQ(list, DeviceHandleList{7});
    ASSERT_EQ(device.Connect(), 0u);
    EXPECT_TRUE(device.EnumerateDevices(list, TRUE));
    // The device's handle is 0, added behind what the caller had.
    EXPECT_EQ(list, (DeviceHandleList{7, 0}));
}

// --- What the device says about itself ---------------------------------------

TEST_F(SmbDeviceTest, OnlyTheSmbusProtocolIsSpokenAndARefusalIsSilent) {
    CSMBReflashDevice device(kAddress, 1, TRUE, &m_driver);
    // Only the first three characters decide, and case matters: any tail after SB2 is accepted,
    // while SB3 and sb2 are refused.
    struct {
        const char* config;
        BOOL expected;
    } cases[] = {{"SB2\0\0\0\0\0\0\0\0\0\0\0\0", TRUE},
                 {"SB2-anything-els", TRUE},
                 {"I2C\0\0\0\0\0\0\0\0\0\0\0\0", FALSE},
                 {"SB3\0\0\0\0\0\0\0\0\0\0\0\0", FALSE},
                 {"sb2\0\0\0\0\0\0\0\0\0\0\0\0", FALSE}};
    // Taken after the device is built, so that just the calls in the loop are held to silence.
    const std::string before = Log();
    for (const auto& c : cases)
        EXPECT_EQ(device.ReadCommunicationDetails(reinterpret_cast<const BYTE*>(c.config)),
                  c.expected)
            << c.config;
    EXPECT_EQ(Log(), before);
}

TEST_F(SmbDeviceTest, RebootRequirementIsTheConstructorsAndBlocksMoveWhole) {
    // Neither device is connected, and this one has no address either: the answers below need no
    // bus.
    CSMBReflashDevice withReboot(0, 1, TRUE, &m_driver);
    CSMBReflashDevice withoutReboot(kAddress, 0, TRUE, &m_driver);
    EXPECT_TRUE(withReboot.IsRebootRequired());
    EXPECT_FALSE(withoutReboot.IsRebootRequired());
    EXPECT_TRUE(withReboot.BlockAccess());
    // Starts at a value that cannot be mistaken for the answer, so the zero below proves that the
    // call wrote it.
    DWORD id = 99;
    EXPECT_TRUE(withReboot.GetVarnelID(&id));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(withReboot.GetDeviceName(), u"Korvantel TouchPad on SMB Port");
    EXPECT_EQ(withReboot.GetDeviceType(), 2);
}

}  // namespace
