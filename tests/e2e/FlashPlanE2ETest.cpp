// Every refusal of a command-line reflash, over HID and over SMB, leaves the
// emulated touchpad's state file byte for byte as it was: whichever sub-device
// or transport limit refuses the image, it does so before the first write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/E2ESandbox.h"

namespace {

using e2e::Outcome;
using testsupport::ReadFile;

// Runs the built programs in a sandbox folder and compares the emulated touchpad's state file
// before and after a reflash. korvantel-sim creates the touchpad, korimg makes the image and
// KorvantelReflash writes it, and they meet only through files in that folder. A refusal is judged
// by its exit status, the log and the unchanged state file; an accepted reflash by a later query.
// The state has to be read after the touchpad is created and before the reflash starts, or the
// comparison proves nothing.
const std::string kBin = KORVANTEL_BIN_DIR;

// One way to reach the touchpad, paired with the protocol an image needs so that the transport
// itself is no reason to refuse it.
struct Transport {
    const char* name;      // as /I takes it
    const char* protocol;  // what the image must speak over it
};

// The order matters: BlocksThatFitTheTransportAreWritten picks HID as element 0 and SMB as element
// 1.
const Transport kTransports[] = {{"HID", "I2C"}, {"SMB", "SB2"}};

// GoogleTest builds a new fixture for each test, so the tests have separate folders, while the
// cases looped over inside one test share theirs.
class FlashPlanE2ETest : public ::testing::Test {
protected:
    FlashPlanE2ETest() {
        // Sandbox::Run names this file in KORVANTEL_HKLM, so it has to exist before the first tool
        // starts.
        testsupport::WriteFile(sandbox.Path("hklm.reg"),
                               "Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KorTP\\"
                               "Parameters]\n\"RMIBusAddress\"=dword:0000002c\n");
    }
    // A tool that hangs is ended after 120 seconds and timeout then returns 124, which no case
    // expects, so a hang shows up as a wrong status. The arguments reach the shell unquoted and
    // are split at spaces; relative file names resolve in the sandbox folder.
    Outcome Tool(const std::string& tool, const std::string& arguments) {
        return sandbox.Run("timeout 120 '" + kBin + "/" + tool + "' " + arguments);
    }
    void CreateTouchpad(const std::string& options) {
        const Outcome made =
            Tool("korvantel-sim",
                 "create touchpad.state --force --transfer-us 1 " + std::string(options));
        ASSERT_EQ(made.status, 0) << made.err;
    }
    // An image named `name` made with `options`, speaking `protocol`.
    void MakeImage(const std::string& name, const std::string& options,
                   const std::string& protocol) {
        // Both parts of the image get the same protocol, so a mismatch arises only between whole
        // images in a container.
        const Outcome made = Tool("korimg", "make --boot-protocol " + protocol + " --ui-protocol " +
                                                protocol + " " + options + " " + name);
        ASSERT_EQ(made.status, 0) << made.err;
    }
    void MakeContainer(const std::string& first, const std::string& second,
                       const std::string& protocol) {
        MakeImage("first.img", first, protocol);
        MakeImage("second.img", second, protocol);
        const Outcome made = Tool("korimg", "make --container image.img first.img second.img");
        ASSERT_EQ(made.status, 0) << made.err;
    }
    std::string Touchpad() const { return ReadFile(sandbox.Path("touchpad.state")); }
    std::string Log() const { return ReadFile(sandbox.LogPath()); }

    e2e::Sandbox sandbox;
};

TEST_F(FlashPlanE2ETest, EveryRefusalLeavesTheTouchpadAsItWas) {
    // A null second makes a plain image; if image is null as well, no image is made at all.
    struct Case {
        const char* label;
        const char* touchpad;  // korvantel-sim create options
        // The image: a plain one from `image`, or a container of `image` and `second`.
        const char* image;
        const char* second;
        const char* hidProtocolOfSecond;  // another protocol for the second image over HID
        int status;
        const char* logged;
    };
    // In the two block-length cases the image fills the device exactly, leaving the block length
    // as the reason to refuse: 16 blocks of 64 bytes are the 1024 bytes of firmware, and 2 blocks
    // of 1024 are the 2048.
    const Case cases[] = {
        {"blocks of 64 bytes", "--block-size 64 --firmware-blocks 16 --config-blocks 1",
         "--firmware-size 1024 --config-size 64", nullptr, nullptr, 6,
         "Blocks of 64 bytes are too long for one transfer"},
        {"blocks of 1024 bytes",
         "--layout packet --block-size 1024 --firmware-blocks 2 --config-blocks 1",
         "--firmware-size 2048 --config-size 1024", nullptr, nullptr, 6,
         "Blocks of 1024 bytes are too long for one transfer"},
        {"second image too large for its sub-device", "--sub-devices 2", "--build-id 2001",
         "--build-id 2002 --firmware-size 1040", nullptr, 6, "did not match device size"},
        {"second image in a protocol the transport does not speak", "--sub-devices 2",
         "--build-id 2001", "--build-id 2002", "SB2", 6, "protocol configuration"},
        {"unlocked touchpad and a second image without lockdown data",
         "--sub-devices 2 --unlocked --layout properties-bit0 --bootloader-id 02",
         "--build-id 2001", "--build-id 2002 --version 1", nullptr, 14,
         "image file V1 does not contain lockdown data"},
        {"a plain image for two sub-devices", "--sub-devices 2", "--build-id 2001", nullptr,
         nullptr, 6, "The image holds 1 device images, the device has 2"},
        {"more sub-devices than can be reflashed", "--sub-devices 5", "--build-id 2001", nullptr,
         nullptr, 8, "at most 4 can be reflashed"},
        {"no such image", "", nullptr, nullptr, nullptr, 5, ""},
    };
    // Eight cases over two transports give 16 runs, each on a newly created touchpad.
    for (const Transport& transport : kTransports) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(transport.name) + ": " + c.label);
            CreateTouchpad(c.touchpad);
            // The cases share one folder, so without this the case with no image would find the
            // one left by the case before it. Removing a file that does not exist is no error
            // here.
            std::filesystem::remove(sandbox.Path("image.img"));
            const std::string protocol = transport.protocol;
            if (c.second) {
                const bool otherProtocol = c.hidProtocolOfSecond && protocol == "I2C";
                // Over SMB the second image speaks I2C, which SMB refuses.
                const bool spoilOverSmb = c.hidProtocolOfSecond && protocol == "SB2";
                MakeImage("first.img", c.image, protocol);
                // The spoiled container mixes protocols in both directions: over HID the first
                // image speaks I2C and the second SB2, over SMB the first speaks SB2 and the
                // second I2C. In the other cases both flags are false and the second image follows
                // the transport.
                MakeImage("second.img", c.second,
                          otherProtocol  ? c.hidProtocolOfSecond
                          : spoilOverSmb ? "I2C"
                                         : protocol);
                ASSERT_EQ(Tool("korimg", "make --container image.img first.img second.img").status,
                          0);
            } else if (c.image) {
                MakeImage("image.img", c.image, protocol);
            }
            const std::string before = Touchpad();

            const Outcome reflash =
                Tool("KorvantelReflash", std::string("/S /I ") + transport.name + " image.img");
            EXPECT_EQ(reflash.status, c.status) << reflash.err;
            EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
            // The status alone would not tell how far the program got; this line in the log would
            // mean that it had gone on to enable flashing.
            EXPECT_EQ(Log().find("---->EnableFlash"), std::string::npos);
            // Comparing inside EXPECT_TRUE keeps two whole state files out of the failure message.
            EXPECT_TRUE(Touchpad() == before) << "the state file changed";
        }
    }
}

// The longest block each transport writes at once still goes through: 48
// bytes and a command fit a HID write report, 32 bytes an SMBus block.
TEST_F(FlashPlanE2ETest, BlocksThatFitTheTransportAreWritten) {
    struct Case {
        Transport transport;
        int blockSize;
    };
    for (const Case& c : {Case{kTransports[0], 48}, Case{kTransports[1], 32}}) {
        SCOPED_TRACE(c.transport.name);
        // The touchpad has a single configuration block, so the block size is also the
        // configuration size. Over HID the firmware is 16 * 48 = 768 bytes, over SMB 16 * 32 =
        // 512.
        const std::string size = std::to_string(c.blockSize);
        CreateTouchpad("--block-size " + size + " --firmware-blocks 16 --config-blocks 1");
        MakeImage("image.img",
                  "--build-id 2000 --firmware-size " + std::to_string(16 * c.blockSize) +
                      " --config-size " + size,
                  c.transport.protocol);
        const Outcome reflash =
            Tool("KorvantelReflash", std::string("/S /I ") + c.transport.name + " image.img");
        EXPECT_EQ(reflash.status, 0) << reflash.err << Log();
        // A separate run reads the build ID back, so the new firmware must have outlived the
        // process that wrote it.
        EXPECT_NE(Tool("KorvantelReflash", "/Q").out.find("Current FW ID:  2000"),
                  std::string::npos);
    }
}

}  // namespace
