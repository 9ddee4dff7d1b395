// The hidraw backend on a fake sysfs folder and device folder: device nodes
// are FIFOs, the device controls come from a fake keyed by the node.
#include "platform/posix/hid/HidrawHost.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "Lib/Localizer.h"
#include "platform/ResourceTable.h"
#include "reflash/res/ProgramResources.h"
#include "reflash/transport/hid/HIDDeviceList.h"
#include "reflash/transport/hid/HIDReflashDevice.h"
#include "sim/hid/TouchpadHidDescriptor.h"
#include "tests/hid/HidDescriptors.h"
#include "tests/support/DefaultPlatformScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/TraceCapture.h"

namespace {

using hidtest::Bytes;
using platform::HidTransferStatus;

// Copies the static table into a vector, the form in which the fake controls store a descriptor
// and hand it back.
Bytes EmulatorDescriptor() {
    return Bytes(sim::kTouchpadHidDescriptor,
                 sim::kTouchpadHidDescriptor + sim::kTouchpadHidDescriptorSize);
}

// The host passes only an open file descriptor, while a test knows only a path. Both lead to the
// same inode: Add() takes it from stat(), Find() from fstat(). The inode number alone is the key,
// so the nodes must lie on one file system, as they do in one temporary folder.
class FakeIoctls : public platform::HidrawIoctls {
public:
    struct Device {
        Bytes descriptor;
        platform::HidAttributes attributes;
        // One entry for each SetFeature call, in call order, with the report ID as the first byte.
        std::vector<Bytes> features;
    };

    // Finds or creates the record of a node, so a test calls it once to fill the record and again
    // later to read back what was recorded. The node must already exist, since the key comes from
    // stat(). The reference stays valid when more nodes are added, because a std::map does not
    // move its elements.
    Device& Add(const std::string& node) {
        struct stat st {};
        EXPECT_EQ(::stat(node.c_str(), &st), 0);
        return m_devices[st.st_ino];
    }

    // Like the other controls, this returns false for an unregistered node and then leaves the
    // output untouched.
    bool GetRawInfo(int fd, platform::HidAttributes& attributes) override {
        Device* device = Find(fd);
        if (device)
            attributes = device->attributes;
        return device != nullptr;
    }
    bool GetReportDescriptor(int fd, std::vector<std::uint8_t>& descriptor) override {
        Device* device = Find(fd);
        if (device)
            descriptor = device->descriptor;
        return device != nullptr;
    }
    bool SetFeature(int fd, const std::uint8_t* buffer, std::size_t length) override {
        Device* device = Find(fd);
        if (device)
            device->features.emplace_back(buffer, buffer + length);
        return device != nullptr;
    }

private:
    // Gives nullptr for a node that was not passed to Add(). That is how a test makes the device
    // controls fail although the node itself opens.
    Device* Find(int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return nullptr;
        auto it = m_devices.find(st.st_ino);
        return it == m_devices.end() ? nullptr : &it->second;
    }
    std::map<ino_t, Device> m_devices;
};

// A fake tree: <dir>/sys/class/hidraw/<node>/ and a FIFO <dir>/dev/<node>.
class HidrawHostTest : public ::testing::Test {
protected:
    std::string Sysfs() const { return m_dir.File("sys/class/hidraw"); }
    // Ends in a slash so that a node name can be appended directly; Sysfs() has none.
    std::string Dev() const { return m_dir.File("dev") + "/"; }

    // Builds both halves of a node, the sysfs folder and the FIFO, and returns the FIFO's path.
    // With an empty descriptor the node is not registered with the fake at all, so every control
    // on it fails until a test calls Add() itself.
    std::string AddNode(const std::string& name, const Bytes& descriptor = {}) {
        std::filesystem::create_directories(Sysfs() + "/" + name);
        std::filesystem::create_directories(Dev());
        const std::string node = Dev() + name;
        EXPECT_EQ(::mkfifo(node.c_str(), 0600), 0);
        if (!descriptor.empty())
            m_ioctls.Add(node).descriptor = descriptor;
        return node;
    }

    // The vendor collection of the emulator's descriptor is its second.
    static std::string Vendor(const std::string& node) { return node + "#1"; }

    // The check stops at a null port before it calls GetCaps, so a failed open is recorded as a
    // test failure. The port is returned all the same, null included.
    std::unique_ptr<platform::HidPort> OpenWithCaps(const std::string& path) {
        auto port = m_host.Open(path);
        platform::HidCaps caps;
        EXPECT_TRUE(port && port->GetCaps(caps));
        return port;
    }

    // The other end of a node's FIFO, as the device side.
    int DeviceEnd(const std::string& node, int flags) {
        // Without O_NONBLOCK, opening a FIFO waits for the other end. With it, opening for writing
        // fails if no reader is there yet, so a test must open the port before it calls this with
        // O_WRONLY. The descriptor stays open until TearDown, so the device side does not hang up
        // in the middle of a test.
        const int fd = ::open(node.c_str(), flags | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        m_fds.push_back(fd);
        return fd;
    }

    void TearDown() override {
        for (int fd : m_fds)
            ::close(fd);
    }

    testsupport::TempDir m_dir;
    FakeIoctls m_ioctls;
    // Must stay below m_dir and m_ioctls: members are built in the order of declaration, and this
    // initializer uses both.
    platform::HidrawHost m_host{Sysfs(), Dev(), m_ioctls};
    std::vector<int> m_fds;
};

// Numbers, not text, decide the order: as strings, hidraw10 would come before hidraw2. The nodes
// have no descriptor, so each is listed by its bare path without a "#" suffix.
TEST_F(HidrawHostTest, ListsHidrawNodesInNumberOrder) {
    AddNode("hidraw10");
    AddNode("hidraw2");
    AddNode("hidraw0");
    // Neither name is "hidraw" followed by a number, so both must be left out.
    std::filesystem::create_directories(Sysfs() + "/hidrawx");
    std::filesystem::create_directories(Sysfs() + "/input0");
    std::vector<std::string> paths;
    ASSERT_TRUE(m_host.EnumerateDevices(paths));
    EXPECT_EQ(paths,
              (std::vector<std::string>{Dev() + "hidraw0", Dev() + "hidraw2", Dev() + "hidraw10"}));
}

// A missing class folder is a failure, not an empty list.
TEST_F(HidrawHostTest, NoClassFolderMeansNoDeviceSet) {
    std::vector<std::string> paths;
    EXPECT_FALSE(m_host.EnumerateDevices(paths));
    EXPECT_EQ(m_host.Open(Dev() + "hidraw0"), nullptr);
}

TEST_F(HidrawHostTest, AttributesAndCapsComeFromTheDeviceControls) {
    const std::string node = AddNode("hidraw0", EmulatorDescriptor());
    // AddNode has already registered the node, so this completes the same record before the port
    // is opened.
    m_ioctls.Add(node).attributes = {0x2F4A, 0x0911, 0};
    auto port = m_host.Open(Vendor(node));
    ASSERT_NE(port, nullptr);
    platform::HidAttributes attributes;
    platform::HidCaps caps;
    ASSERT_TRUE(port->GetAttributes(attributes));
    ASSERT_TRUE(port->GetCaps(caps));
    EXPECT_EQ(attributes.vendorId, 0x2F4A);
    // This length belongs to the whole collection. A single report may be shorter: report 0x0A
    // goes out as 4 bytes in the write test below.
    EXPECT_EQ(caps.Of(platform::HidReportType::Output).reportByteLength, 64u);
}

TEST_F(HidrawHostTest, NodesThatCannotBeSplitAreListedWholeAndSayWhyTheyDoNotOpen) {
    const std::string broken = AddNode("hidraw1", {0xC0});  // refused descriptor
    const std::string unknown = AddNode("hidraw2");         // the controls do not answer
    std::vector<std::string> paths;
    ASSERT_TRUE(m_host.EnumerateDevices(paths));
    EXPECT_EQ(paths, (std::vector<std::string>{broken, unknown}));

    // The node was listed without a suffix, yet asking for a collection in it must still give the
    // parser's reason. The lone 0xC0 ends a collection that was never begun.
    EXPECT_EQ(m_host.Open(broken + "#0"), nullptr);
    EXPECT_EQ(m_host.LastOpenError().call,
              "report descriptor: end of collection without collection");
    EXPECT_EQ(m_host.Open(unknown), nullptr);
    EXPECT_EQ(m_host.LastOpenError().call, "report descriptor");
    EXPECT_NE(m_host.LastOpenError().error, 0);
}

// Two bytes arrive and the caller asked for 64: the host clears the other 62 and reports 64 bytes.
// The 0xEE filling would show any byte it left alone.
TEST_F(HidrawHostTest, ShortReportIsPaddedToTheCallersLength) {
    const std::string node = AddNode("hidraw0", EmulatorDescriptor());
    auto port = OpenWithCaps(Vendor(node));
    const Bytes attention = {0x0C, 0x07};
    ASSERT_EQ(::write(DeviceEnd(node, O_WRONLY), attention.data(), attention.size()), 2);
    Bytes buffer(64, 0xEE);
    const auto transfer = port->ReadReport(buffer.data(), 64, 100);
    EXPECT_EQ(transfer.status, HidTransferStatus::Completed);
    EXPECT_EQ(transfer.bytes, 64u);
    Bytes expected(64, 0);
    expected[0] = 0x0C;
    expected[1] = 0x07;
    EXPECT_EQ(buffer, expected);
}

// The count returned is the report's own length, 70, although only 64 bytes may be stored. A
// caller must therefore not use it as the number of valid bytes in its buffer. The last 16 of the
// 80 bytes lie past the length passed and must keep their 0xEE.
TEST_F(HidrawHostTest, LongerReportNeverWritesPastTheCallersLength) {
    const std::string node = AddNode("hidraw0", EmulatorDescriptor());
    auto port = OpenWithCaps(Vendor(node));
    const Bytes report(70, 0x0B);
    ASSERT_EQ(::write(DeviceEnd(node, O_WRONLY), report.data(), report.size()), 70);
    Bytes buffer(80, 0xEE);
    const auto transfer = port->ReadReport(buffer.data(), 64, 100);
    EXPECT_EQ(transfer.status, HidTransferStatus::Completed);
    EXPECT_EQ(transfer.bytes, 70u);
    EXPECT_EQ(Bytes(buffer.begin() + 64, buffer.end()), Bytes(16, 0xEE));
}

// The mouse's reports carry no ID, so the host puts a 0 in front: 4 bytes on the wire become 5 in
// the buffer, and the caller must leave room for the extra one.
TEST_F(HidrawHostTest, UnnumberedReportGetsIdByteZero) {
    const std::string node = AddNode("hidraw0", hidtest::MouseDescriptor());
    auto port = OpenWithCaps(node + "#0");
    const Bytes report = {0x01, 0x05, 0xFB, 0x00};
    ASSERT_EQ(::write(DeviceEnd(node, O_WRONLY), report.data(), report.size()), 4);
    Bytes buffer(5, 0xEE);
    ASSERT_EQ(port->ReadReport(buffer.data(), 5, 100).status, HidTransferStatus::Completed);
    EXPECT_EQ(buffer, (Bytes{0x00, 0x01, 0x05, 0xFB, 0x00}));
}

// No writer ever opens the FIFO here, and that must count as a timeout, not as a failed transfer.
TEST_F(HidrawHostTest, ReadTimesOutWhenNothingComes) {
    const std::string node = AddNode("hidraw0", EmulatorDescriptor());
    auto port = OpenWithCaps(Vendor(node));
    Bytes buffer(64);
    EXPECT_EQ(port->ReadReport(buffer.data(), 64, 10).status, HidTransferStatus::TimedOut);
}

// The caller passes 64 bytes, but report 0x0A is declared with 4 including its ID, so only 4 reach
// the device. The result still says 64, the length the caller gave.
TEST_F(HidrawHostTest, WritesAndFeaturesGoOutAtTheirDeclaredLength) {
    const std::string node = AddNode("hidraw0", EmulatorDescriptor());
    auto port = OpenWithCaps(Vendor(node));
    const int deviceEnd = DeviceEnd(node, O_RDONLY);
    Bytes request(64, 0);
    request[0] = 0x0A;
    request[1] = 6;
    request[2] = 0xE9;
    const auto transfer = port->WriteReport(request.data(), 64, 100);
    EXPECT_EQ(transfer.status, HidTransferStatus::Completed);
    EXPECT_EQ(transfer.bytes, 64u);
    // Larger than the request, so that a write of the full 64 bytes would show in the count read
    // back.
    Bytes wire(100, 0);
    ASSERT_EQ(::read(deviceEnd, wire.data(), wire.size()), 4);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 4), (Bytes{0x0A, 6, 0xE9, 0}));

    const Bytes mode = {0x0F, 0x01};
    EXPECT_TRUE(port->SetFeature(mode.data(), 2));
    // A feature report goes through the device controls and not the FIFO, so it is looked up in
    // the fake's record.
    EXPECT_EQ(m_ioctls.Add(node).features, std::vector<Bytes>{mode});
}

// Only the touchpad's vendor collection is counted, hence the "#1" in the selected path. Select()
// also switches the device's mode, and the recorded features show that it sent exactly one report.
TEST_F(HidrawHostTest, DiscoveryFindsTheTouchpadAmongOrdinaryDevices) {
    AddNode("hidraw0", hidtest::KeyboardDescriptor());
    AddNode("hidraw1", hidtest::MouseDescriptor());
    const std::string touchpad = AddNode("hidraw2", EmulatorDescriptor());
    CHIDDeviceList list(&m_host);
    ASSERT_EQ(list.Count(), 1u);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(list.Select(0));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Set RMI Mode = 1\n");
    EXPECT_EQ(list.Current()->Path(), Vendor(touchpad));
    EXPECT_EQ(m_ioctls.Add(touchpad).features, (std::vector<Bytes>{{0x0F, 0x01}}));
}

// A node the system lists but that cannot be opened (here a folder where the
// device should be) is named on the console with the reason and the remedy,
// instead of a bare "not found".
TEST_F(HidrawHostTest, ADeviceSeenButNotOpenedIsNamedWithItsReasonAndRemedy) {
    testsupport::DefaultPlatformScope scope;
    platform::ResourceTable strings{korres::ProgramResources(), {0x0409}};
    scope->resources = &strings;
    CLocalizer::Reset();
    AddNode("hidraw0", hidtest::KeyboardDescriptor());
    std::filesystem::create_directories(Sysfs() + "/hidraw1");
    // Opening a folder for writing fails with "Is a directory" for every user. A file without
    // permissions would not do, since root may open it anyway.
    std::filesystem::create_directories(Dev() + "hidraw1");

    testsupport::TraceCapture trace;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    CHIDReflashDevice device(TRUE, &m_host);
    // The next test gets the same 18 with no unopened device, so the code alone does not tell the
    // two cases apart; the console text does.
    EXPECT_EQ(device.Connect(), 18u);
    ::testing::internal::GetCapturedStdout();
    const std::string console = ::testing::internal::GetCapturedStderr();
    // Compared as a whole, so the keyboard, which opened but is no touchpad, must not be
    // mentioned.
    EXPECT_EQ(console, Dev() + "hidraw1 was found but cannot be opened: Is a directory.\n" +
                           "To give the logged-in user access, install the udev rule "
                           "70-korvantel.rules (see the README), or run KorvantelReflash as "
                           "root.\n");
    // The trace also names the call that failed, which the console text leaves out.
    EXPECT_TRUE(trace.Has("Cannot open " + Dev() + "hidraw1 (open): Is a directory\n"))
        << trace.Text();
    CLocalizer::Reset();
}

// The keyboard opens and is passed over as another kind of device, which is no reason for a
// message.
TEST_F(HidrawHostTest, NothingIsSaidWhenEveryDeviceOpened) {
    AddNode("hidraw0", hidtest::KeyboardDescriptor());
    ::testing::internal::CaptureStderr();
    CHIDReflashDevice device(TRUE, &m_host);
    EXPECT_EQ(device.Connect(), 18u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
