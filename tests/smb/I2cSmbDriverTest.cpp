/*
 * Checks the Linux SMBus driver from the choice of an adapter up to the messages a user sees. The
 * fixture builds a fake sysfs tree in a temporary folder, keeps the registry in memory and puts
 * FakeI2cIo in place of the system calls. A driver picks an adapter by registry value or name,
 * opens its device node and returns a channel; Transfer on that channel turns a request into ioctl
 * calls, which the fake records and answers from a queue. The last suite runs the SMB reflash
 * device on top and compares its console text.
 */
#include "platform/posix/smb/I2cSmbDriver.h"

#include <gtest/gtest.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Lib/Localizer.h"
#include "platform/ResourceTable.h"
#include "platform/fake/MemoryRegistry.h"
#include "platform/posix/smb/I2cAdapters.h"
#include "reflash/res/ProgramResources.h"
#include "reflash/transport/smb/SMBReflashDevice.h"
#include "tests/support/DefaultPlatformScope.h"
#include "tests/support/TempDir.h"

namespace {

using platform::I2cAdapter;
using platform::RegistryValue;
using platform::SmbRequest;

// Records every call as the kernel would see it and answers from a script.
class FakeI2cIo : public platform::I2cIo {
public:
    struct Call {
        unsigned long request = 0;
        unsigned long slave = 0;  // I2C_SLAVE's argument
        std::uint8_t readWrite = 0;
        std::uint8_t command = 0;
        std::uint32_t size = 0;
        std::vector<std::uint8_t> block;  // block[0] is the count, as sent
    };
    struct Answer {
        int error = 0;                    // errno of a failed call, 0 for success
        std::vector<std::uint8_t> block;  // for a read: count then data
    };

    int Open(const std::string& path) override {
        opened.push_back(path);
        return openError ? (errno = openError, -1) : kFd;
    }
    void Close(int fd) override { closed.push_back(fd); }
    int Ioctl(int fd, unsigned long request, void* argument) override {
        EXPECT_EQ(fd, kFd);
        // Asked once at open; not part of the transfers the tests follow.
        if (request == I2C_FUNCS) {
            *static_cast<unsigned long*>(argument) = functions;
            // Returns before calls and answers are touched, so a script starts with the answer to
            // I2C_SLAVE.
            return 0;
        }
        Call call;
        call.request = request;
        if (request == I2C_SLAVE) {
            // This ioctl passes the address itself in place of a pointer.
            call.slave = reinterpret_cast<unsigned long>(argument);
        } else if (request == I2C_SMBUS) {
            auto* data = static_cast<i2c_smbus_ioctl_data*>(argument);
            call.readWrite = data->read_write;
            call.command = data->command;
            call.size = data->size;
            // Copies the count byte and as many bytes as it states. On a read the count is
            // whatever the caller left there, so the tests do not compare the block of a read.
            call.block.assign(data->data->block, data->data->block + 1 + data->data->block[0]);
        }
        calls.push_back(call);
        Answer answer;
        // Each recorded call takes one answer, I2C_SLAVE included; once the queue is empty, calls
        // succeed.
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (answer.error) {
            errno = answer.error;
            return -1;
        }
        // The answer is copied as scripted, count first, even when the count claims more data than
        // follows, which lets a test send the count 33 alone.
        if (request == I2C_SMBUS && !answer.block.empty())
            std::memcpy(static_cast<i2c_smbus_ioctl_data*>(argument)->data->block,
                        answer.block.data(), answer.block.size());
        return 0;
    }

    static constexpr int kFd = 5;
    int openError = 0;
    unsigned long functions = I2C_FUNC_I2C | I2C_FUNC_SMBUS_BLOCK_DATA;
    std::vector<std::string> opened;
    std::vector<int> closed;
    std::vector<Call> calls;
    std::deque<Answer> answers;
};

constexpr const char16_t* kParameters = u"SYSTEM\\CurrentControlSet\\Services\\KorTP\\Parameters";

class I2cSmbDriverTest : public ::testing::Test {
protected:
    // The newline is there because sysfs ends the name file with one; the listing has to strip it.
    void AddAdapter(int number, const std::string& name) {
        const std::string folder =
            m_dir.Path() + "/sys/class/i2c-dev/i2c-" + std::to_string(number);
        std::filesystem::create_directories(folder);
        testsupport::WriteFile(folder + "/name", name + "\n");
    }
    void Configure(RegistryValue value) {
        m_registry.SetValue(platform::RegistryRoot::LocalMachine, kParameters, u"SmbAdapter",
                            std::move(value));
    }
    platform::I2cSmbDriver Driver() {
        return platform::I2cSmbDriver(m_registry, m_io,
                                      {m_dir.Path() + "/sys", m_dir.Path() + "/dev"});
    }
    // The name starts with SMBus, so the adapter is chosen without a registry value. The driver is
    // a temporary and is gone when this returns, so the channel must work without it.
    std::unique_ptr<platform::SmbChannel> OpenChannel() {
        AddAdapter(0, "SMBus I801 adapter at efa0");
        auto channel = Driver().Open();
        EXPECT_TRUE(channel);
        return channel;
    }

    testsupport::TempDir m_dir;
    platform::MemoryRegistry m_registry;
    FakeI2cIo m_io;
};

// --- Choosing the adapter ----------------------------------------------------

struct ChoiceCase {
    // Becomes the end of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::optional<RegistryValue> configured;
    std::optional<int> expected;
};

class SmbAdapterChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// Adapters 2 and 5 both count as SMBus by name, and the first one wins. A configured value
// overrides this choice, even with a number missing from the list, such as 7, or an adapter whose
// name lacks SMBus, such as 9. A value that matches nothing chooses none: the text SMBus is part
// of two names but equals neither, and there is no return to the automatic choice.
TEST_P(SmbAdapterChoiceTest, RegistryNamesTheAdapterElseTheFirstSmbusOne) {
    const std::vector<I2cAdapter> adapters = {{0, "i915 gmbus dpc"},
                                              {2, "SMBus I801 adapter at efa0"},
                                              {5, "SMBus PIIX4 adapter port 0 at 0b00"},
                                              {9, "Synopsys DesignWare I2C adapter"}};
    EXPECT_EQ(platform::ChooseSmbAdapter(adapters, GetParam().configured), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmbAdapterChoiceTest,
    ::testing::Values(
        ChoiceCase{"NothingConfigured", std::nullopt, 2},
        ChoiceCase{"Number", platform::MakeDwordValue(5), 5},
        ChoiceCase{"NumberWithoutSysfsEntry", platform::MakeDwordValue(7), 7},
        ChoiceCase{"NumberAsText", platform::MakeStringValue(u"9"), 9},
        ChoiceCase{"DeviceName", platform::MakeStringValue(u"i2c-5"), 5},
        ChoiceCase{"AdapterName", platform::MakeStringValue(u"Synopsys DesignWare I2C adapter"), 9},
        ChoiceCase{"ExpandableText", platform::MakeStringValue(u"i2c-0", platform::kRegExpandSz),
                   0},
        ChoiceCase{"UnknownNameChoosesNone", platform::MakeStringValue(u"SMBus"), std::nullopt},
        ChoiceCase{"UnusableTypeChoosesNone", platform::MakeBinaryValue({1, 2}), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmbAdapterChoiceNoSmbusTest, NoSmbusAdapterChoosesNone) {
    EXPECT_EQ(platform::ChooseSmbAdapter({{0, "i915 gmbus dpc"}}, std::nullopt), std::nullopt);
    EXPECT_EQ(platform::ChooseSmbAdapter({}, std::nullopt), std::nullopt);
}

TEST_F(I2cSmbDriverTest, AdaptersAreListedFromSysfsInNumberOrder) {
    // Added in the wrong order; sorting by text would also put i2c-10 before i2c-2.
    AddAdapter(10, "ten");
    AddAdapter(2, "SMBus two");
    std::filesystem::create_directories(m_dir.Path() + "/sys/class/i2c-dev/not-an-adapter");
    const std::vector<I2cAdapter> adapters = platform::ListI2cAdapters(m_dir.Path() + "/sys");
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].number, 2);
    EXPECT_EQ(adapters[0].name, "SMBus two");
    EXPECT_EQ(adapters[1].number, 10);
    EXPECT_TRUE(platform::ListI2cAdapters(m_dir.Path() + "/missing").empty());
}

TEST_F(I2cSmbDriverTest, OpensTheChosenAdaptersDeviceNode) {
    AddAdapter(0, "i915 gmbus dpc");
    AddAdapter(3, "SMBus I801 adapter at efa0");
    {
        auto channel = Driver().Open();
        ASSERT_TRUE(channel);
        EXPECT_EQ(m_io.opened, std::vector<std::string>{m_dir.Path() + "/dev/i2c-3"});
    }
    EXPECT_EQ(m_io.closed, std::vector<int>{FakeI2cIo::kFd}) << "the channel closes its node";

    // The configured 0 wins over the SMBus adapter 3 that was chosen before.
    Configure(platform::MakeDwordValue(0));
    ASSERT_TRUE(Driver().Open());
    EXPECT_EQ(m_io.opened.back(), m_dir.Path() + "/dev/i2c-0");
}

TEST_F(I2cSmbDriverTest, NoAdapterOrANodeThatWillNotOpenGivesNoChannel) {
    AddAdapter(0, "i915 gmbus dpc");
    EXPECT_FALSE(Driver().Open());
    EXPECT_TRUE(m_io.opened.empty());

    AddAdapter(1, "SMBus I801 adapter at efa0");
    m_io.openError = EACCES;
    EXPECT_FALSE(Driver().Open());
    EXPECT_EQ(m_io.opened.size(), 1u);
}

// --- Encoding the requests ---------------------------------------------------

TEST_F(I2cSmbDriverTest, BlockWriteSelectsTheDeviceOnceAndSendsCountThenData) {
    auto channel = OpenChannel();
    SmbRequest request;
    request.operation = platform::kSmbBlockWrite;
    request.address = 0x2C;
    request.command = 0x81;
    request.count = 4;
    const std::uint8_t record[4] = {0x05, 0x01, 0x10, 0x00};
    std::memcpy(request.data, record, 4);
    ASSERT_TRUE(channel->Transfer(request));
    EXPECT_EQ(request.status, 0);
    request.command = 1;
    ASSERT_TRUE(channel->Transfer(request));

    ASSERT_EQ(m_io.calls.size(), 3u) << "the device address is set once";
    EXPECT_EQ(m_io.calls[0].request, static_cast<unsigned long>(I2C_SLAVE));
    EXPECT_EQ(m_io.calls[0].slave, 0x2Cu);
    const FakeI2cIo::Call& write = m_io.calls[1];
    EXPECT_EQ(write.request, static_cast<unsigned long>(I2C_SMBUS));
    EXPECT_EQ(write.readWrite, I2C_SMBUS_WRITE);
    EXPECT_EQ(write.command, 0x81);
    EXPECT_EQ(write.size, static_cast<std::uint32_t>(I2C_SMBUS_BLOCK_DATA));
    EXPECT_EQ(write.block, (std::vector<std::uint8_t>{4, 0x05, 0x01, 0x10, 0x00}));
    EXPECT_EQ(m_io.calls[2].command, 1);
}

TEST_F(I2cSmbDriverTest, BlockReadAnswersTheBytesAndTheirCount) {
    auto channel = OpenChannel();
    // The empty first answer goes to I2C_SLAVE; the second is for the read, with its count in
    // front.
    m_io.answers = {{}, {0, {3, 0xAA, 0xBB, 0xCC}}};
    SmbRequest request;
    request.operation = platform::kSmbBlockRead;
    request.address = 0x2C;
    request.command = 2;
    ASSERT_TRUE(channel->Transfer(request));
    EXPECT_EQ(request.status, 0);
    EXPECT_EQ(request.count, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(request.data, request.data + 3),
              (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC}));
    ASSERT_EQ(m_io.calls.size(), 2u);
    EXPECT_EQ(m_io.calls[1].readWrite, I2C_SMBUS_READ);
    EXPECT_EQ(m_io.calls[1].command, 2);
    EXPECT_EQ(m_io.calls[1].size, static_cast<std::uint32_t>(I2C_SMBUS_BLOCK_DATA));
}

struct FailureCase {
    const char* name;
    std::uint8_t operation;
    std::uint8_t count;
    std::deque<FakeI2cIo::Answer> answers;
    // 1 means the transfer stopped after I2C_SLAVE, before a block was sent or read.
    std::size_t expectedCalls;
};

class I2cSmbFailureTest : public I2cSmbDriverTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(I2cSmbFailureTest, FailureIsANonzeroStatusAndNoData) {
    auto channel = OpenChannel();
    m_io.answers = GetParam().answers;
    SmbRequest request;
    request.operation = GetParam().operation;
    request.address = 0x2C;
    request.count = GetParam().count;
    // Transfer returns true even so: the failure is told through status, and for reads also
    // through a count of 0.
    EXPECT_TRUE(channel->Transfer(request));
    EXPECT_NE(request.status, 0);
    if (request.operation == platform::kSmbBlockRead) {
        EXPECT_EQ(request.count, 0);
    }
    EXPECT_EQ(m_io.calls.size(), GetParam().expectedCalls);
}

// An SMBus block holds at most 32 bytes, so 33 is the first count that must fail. In a request to
// write it is refused before the block ioctl; in an answer it is found after the read, hence 1
// call against 2. Operation 3 is neither a block read nor a block write and also stops after
// I2C_SLAVE.
INSTANTIATE_TEST_SUITE_P(
    Cases, I2cSmbFailureTest,
    ::testing::Values(
        FailureCase{"DeviceBusy", platform::kSmbBlockRead, 0, {{EBUSY, {}}}, 1},
        FailureCase{"ReadFails", platform::kSmbBlockRead, 0, {{}, {EIO, {}}}, 2},
        FailureCase{"WriteFails", platform::kSmbBlockWrite, 1, {{}, {ENXIO, {}}}, 2},
        FailureCase{"AnswerClaimsMoreThanABlock", platform::kSmbBlockRead, 0, {{}, {0, {33}}}, 2},
        FailureCase{"WriteLongerThanABlock", platform::kSmbBlockWrite, 33, {}, 1},
        FailureCase{"UnknownOperation", 3, 0, {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(I2cSmbDriverTest, RefusedDeviceAddressIsSetAgainNextTime) {
    auto channel = OpenChannel();
    m_io.answers = {{EBUSY, {}}};
    SmbRequest request;
    request.operation = platform::kSmbBlockWrite;
    request.address = 0x2C;
    request.count = 1;
    channel->Transfer(request);
    EXPECT_EQ(request.status, EBUSY);
    request.status = 0;
    channel->Transfer(request);
    EXPECT_EQ(request.status, 0);
    // The refused I2C_SLAVE, the repeated one and then the write. Remembering an address that was
    // refused would skip the second call and send the block with no device selected.
    ASSERT_EQ(m_io.calls.size(), 3u);
    EXPECT_EQ(m_io.calls[1].request, static_cast<unsigned long>(I2C_SLAVE));
}

// --- What the user is told ---------------------------------------------------

// The SMB reflash device over this driver, as the program runs it: what it
// says on the console when the bus cannot be used.
class SmbAccessTest : public I2cSmbDriverTest {
protected:
    SmbAccessTest() {
        m_scope->resources = &m_strings;
        m_scope->registry = &m_registry;
        CLocalizer::Reset();
    }
    // The body runs before the members are destroyed, so the localizer is reset while m_strings
    // still exists.
    ~SmbAccessTest() override { CLocalizer::Reset(); }

    // Connects with bus address 0x2C; gives the result and the console text.
    DWORD Connect(std::string& console) {
        platform::I2cSmbDriver driver = Driver();
        // The device gets a pointer to the driver, so the driver is declared first and destroyed
        // last.
        CSMBReflashDevice device(0x2C, 0, TRUE, &driver);
        ::testing::internal::CaptureStderr();
        const DWORD result = device.Connect();
        console = ::testing::internal::GetCapturedStderr();
        return result;
    }
    std::string Node() const { return m_dir.Path() + "/dev/i2c-1"; }

    testsupport::DefaultPlatformScope m_scope;
    // English alone is asked for, so the messages can be compared word for word.
    platform::ResourceTable m_strings{korres::ProgramResources(), {0x0409}};
};

TEST_F(SmbAccessTest, AnAdapterThatWillNotOpenIsNamedWithTheRemedy) {
    AddAdapter(1, "SMBus I801 adapter at efa0");
    m_io.openError = EACCES;
    std::string console;
    // In these tests 19 comes back when no usable channel could be opened, 18 when the channel is
    // open but the device cannot be reached.
    EXPECT_EQ(Connect(console), 19u);
    EXPECT_EQ(console, Node() + " was found but cannot be opened: Permission denied.\n" +
                           "Load the i2c-dev module (modprobe i2c-dev) and give the user access "
                           "to " +
                           Node() + ", or run KorvantelReflash as root.\n");
}

TEST_F(SmbAccessTest, NoAdapterAtAllAsksForTheModule) {
    std::string console;
    EXPECT_EQ(Connect(console), 19u);
    // Without an adapter there is no node to name, so the message gives the pattern i2c-* instead.
    EXPECT_EQ(console, "Load the i2c-dev module (modprobe i2c-dev) and give the user access to " +
                           m_dir.Path() + "/dev/i2c-*, or run KorvantelReflash as root.\n");
}

TEST_F(SmbAccessTest, AnAdapterWithoutBlockTransfersIsRefusedAtOpen) {
    AddAdapter(1, "SMBus I801 adapter at efa0");
    for (unsigned long missing :
         {I2C_FUNC_SMBUS_READ_BLOCK_DATA, I2C_FUNC_SMBUS_WRITE_BLOCK_DATA}) {
        // I2C_FUNC_SMBUS_BLOCK_DATA is the read and the write bit together. One of them is taken
        // away in each round, because the driver needs both; plain I2C support does not make up
        // for the lack.
        m_io.functions = (I2C_FUNC_I2C | I2C_FUNC_SMBUS_BLOCK_DATA) & ~missing;
        m_io.closed.clear();
        std::string console;
        EXPECT_EQ(Connect(console), 19u);
        EXPECT_EQ(console, Node() + " cannot do SMBus block reads and writes.\n");
        EXPECT_EQ(m_io.closed, std::vector<int>{FakeI2cIo::kFd}) << "the node is closed again";
    }
}

TEST_F(SmbAccessTest, AKernelDriverOnTheBusAddressIsNamed) {
    AddAdapter(1, "SMBus I801 adapter at efa0");
    // i2c-dev answers I2C_SLAVE with EBUSY when a kernel driver holds the address. A refused
    // address is selected again at the next transfer, so repeated tries need repeated answers;
    // with the queue empty the fake would report success.
    m_io.answers = {{EBUSY, {}}, {EBUSY, {}}, {EBUSY, {}}, {EBUSY, {}}};
    std::string console;
    EXPECT_EQ(Connect(console), 18u);
    EXPECT_EQ(console, "SMBus address 0x2C on " + Node() +
                           " is in use by a kernel driver; unload that driver first.\n");
}

TEST_F(SmbAccessTest, ADeviceThatDoesNotAnswerSaysNothingMore) {
    AddAdapter(1, "SMBus I801 adapter at efa0");
    // The address is accepted and the transfers then fail with ENXIO, so the text about a kernel
    // driver would be wrong here; nothing is printed.
    m_io.answers = {{}, {ENXIO, {}}, {ENXIO, {}}, {ENXIO, {}}};
    std::string console;
    EXPECT_EQ(Connect(console), 18u);
    EXPECT_EQ(console, "");
}

}  // namespace
