// KorvantelReflash over HID on an emulated touchpad that declares what a real
// precision touchpad declares: a mouse, a touchpad with a 256-byte feature
// report, and the vendor collection last, with touch reports in between the
// register replies.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/ReflashSandbox.h"

namespace {

using e2e::kBin;
using e2e::Outcome;
using HidCollectionsE2ETest = e2e::ReflashSandbox;

// Checks how a HID report descriptor given to korvantel-sim is taken up, refused or found broken
// later. A good descriptor is followed through a whole reflash, with and without extra reports;
// bad ones must be refused at creation, and a damaged setup file must stop KorvantelReflash.
const std::string kFixture = KORVANTEL_HID_FIXTURES "/precision-touchpad.hid";

TEST_F(HidCollectionsE2ETest, PrecisionTouchpadWithTouchReportsReflashesOverHid) {
    for (const char* noise : {"0", "3"}) {
        SCOPED_TRACE(noise);
        CreateTouchpad("--hid-descriptor '" + kFixture + "' --noise-reports " + noise);
        // Checked before the reflash, to show that the fixture and the noise setting were really
        // taken up. The 228 is the fixture's length and has to change with it.
        EXPECT_NE(ShowTouchpad().find("228-byte descriptor, " + std::string(noise) + " noise"),
                  std::string::npos);
        MakeImage("VR0002000.img", "--build-id 2000");
        const Outcome reflash = Reflash("/S /I HID VR0002000.img");
        EXPECT_EQ(reflash.status, 0) << reflash.err;
        EXPECT_NE(reflash.out.find("Reflash succeeded."), std::string::npos) << reflash.out;
        EXPECT_NE(ShowTouchpad().find("build ID 2000"), std::string::npos);
        EXPECT_NE(Log().find("CReflashDevice::Reflash: Reflash successful"), std::string::npos);
    }
}

// The file is an owned string because most paths are built at run time from temporaries, to which
// a plain pointer would dangle.
struct BadDescriptor {
    const char* label;
    std::string file;
    const char* message;
};

TEST_F(HidCollectionsE2ETest, CreateRefusesWhatIsNoReportDescriptor) {
    testsupport::WriteFile(Path("truncated.hid"), std::string("\x05\x01\x09\x02\xA1", 5));
    testsupport::WriteFile(Path("empty.hid"), "");
    std::filesystem::create_directory(Path("folder.hid"));
    // A folder and an endless device must be turned down by their kind, since reading /dev/zero to
    // its end would never finish.
    const BadDescriptor cases[] = {
        {"truncated", Path("truncated.hid"), "cannot be read: truncated item"},
        {"empty", Path("empty.hid"), "the report descriptor is empty"},
        {"folder", Path("folder.hid"), "not a file"},
        {"endless device", "/dev/zero", "not a file"},
        {"missing", Path("missing.hid"), "not a file"},
    };
    for (const BadDescriptor& c : cases) {
        const Outcome made =
            Run("'" + kBin + "/korvantel-sim' create bad.state --hid-descriptor '" + c.file + "'");
        EXPECT_EQ(made.status, 2) << c.label;
        EXPECT_NE(made.err.find(c.message), std::string::npos) << c.label << ": " << made.err;
        // The cases share this name, so a state file left by one refusal would also fail the cases
        // after it.
        EXPECT_FALSE(std::filesystem::exists(Path("bad.state"))) << c.label;
    }
}

TEST_F(HidCollectionsE2ETest, ABrokenHidSetupFileStopsEmulationWithItsReason) {
    CreateTouchpad("--noise-reports 2");
    // The last two characters are not hexadecimal digits, so the descriptor cannot be parsed.
    testsupport::WriteFile(Path("touchpad.state.hid"), "korvantel-hid 1\ndescriptor 0501zz\n");
    const Outcome reflash = Reflash("/S /I HID whatever.img");
    // The image named above is never made. A missing image ends with status 5 elsewhere, so 1
    // together with the message shows that the setup file was the reason.
    EXPECT_EQ(reflash.status, 1);
    EXPECT_NE(reflash.err.find("touchpad.state.hid: bad setting descriptor"), std::string::npos)
        << reflash.err;
}

}  // namespace
