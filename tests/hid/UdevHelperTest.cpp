// The udev helper as udev runs it: the built program on a hidraw node's sysfs
// folder, answering whether the node is our touchpad.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/hid/TouchpadHidDescriptor.h"
#include "tests/hid/HidDescriptors.h"
#include "tests/support/TempDir.h"

namespace {

using hidtest::Bytes;

// A file that cannot be opened gives an empty vector, not an exception.
Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The exit status tells whether the descriptor could be taken in, and the output whether it is the
// touchpad's. An ordinary device therefore gives 0 with no output, and so does a descriptor that
// cannot be parsed; 1 is for one that is absent or too long.
struct HelperCase {
    const char* label;
    Bytes descriptor;
    bool present;  // the node's report_descriptor exists
    int status;
    const char* out;
};

TEST(UdevHelperTest, SaysWhichHidrawNodesAreTheTouchpad) {
    const Bytes emulator(sim::kTouchpadHidDescriptor,
                         sim::kTouchpadHidDescriptor + sim::kTouchpadHidDescriptorSize);
    Bytes withoutAttention = emulator;
    // The place is counted from the end of the table, so a change to the emulator's last items has
    // to be followed here.
    withoutAttention[withoutAttention.size() - 16] = 0x0D;  // report 12 becomes 13
    const HelperCase cases[] = {
        {"precision touchpad", FileBytes(KORVANTEL_HID_FIXTURES "/precision-touchpad.hid"), true, 0,
         "KORVANTEL_TOUCHPAD=1\n"},
        {"emulator", emulator, true, 0, "KORVANTEL_TOUCHPAD=1\n"},
        {"no attention report", withoutAttention, true, 0, ""},
        {"keyboard", hidtest::KeyboardDescriptor(), true, 0, ""},
        {"mouse", hidtest::MouseDescriptor(), true, 0, ""},
        {"unreadable descriptor", {0xA1, 0x01}, true, 0, ""},
        {"too long", Bytes(5000, 0), true, 1, ""},
        {"no descriptor", {}, false, 1, ""},
    };
    for (const HelperCase& c : cases) {
        // A new folder for each case, so no descriptor or output is left over from the case
        // before.
        testsupport::TempDir dir;
        const std::string node = dir.File("hidraw3");
        std::filesystem::create_directories(node + "/device");
        if (c.present)
            testsupport::WriteFile(node + "/device/report_descriptor",
                                   std::string(c.descriptor.begin(), c.descriptor.end()));
        const std::string out = dir.File("out");
        const std::string command =
            "'" KORVANTEL_BIN_DIR "/korvantel-hid-id' '" + node + "' >'" + out + "' 2>/dev/null";
        const int raw = std::system(command.c_str());
        // system() returns a wait status, not the exit code. A run that did not exit normally
        // becomes -1, which matches no case.
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.label;
        EXPECT_EQ(testsupport::ReadFile(out), c.out) << c.label;
    }
}

}  // namespace
