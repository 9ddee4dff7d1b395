// The built programs given bad input as users and other programs give it: cut
// and special files as images, links planted at the log's name, and the images
// a build carries inside the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reflash/image/ImageBuilder.h"
#include "tests/e2e/E2ESandbox.h"

namespace {

namespace fs = std::filesystem;
using e2e::Outcome;
using testsupport::ReadFile;

// Set by the build. The commands below put it in single quotes, so a path with spaces stays one
// word for the shell.
const std::string kBin = KORVANTEL_BIN_DIR;

class BadInputE2ETest : public ::testing::Test {
protected:
    // When the time runs out, timeout ends the program and returns 124. No test expects that
    // status, so a hang shows up as a wrong exit code with the program's error text beside it.
    Outcome Reflash(const std::string& arguments) {
        // A hung open must fail the test, not stall the run.
        return sandbox.Run("timeout 60 '" + kBin + "/KorvantelReflash' " + arguments);
    }
    Outcome Korimg(const std::string& arguments) {
        return sandbox.Run("timeout 60 '" + kBin + "/korimg' " + arguments);
    }
    // Makes a new emulated touchpad in the sandbox, with --force so that a loop can call it again
    // over the state file of the round before. Options are added at the end of the command. A
    // failed assertion leaves only this helper, not the test that called it.
    void CreateTouchpad(const std::string& options = "") {
        const Outcome made = sandbox.Run("'" + kBin +
                                         "/korvantel-sim' create touchpad.state --force "
                                         "--transfer-us 1 " +
                                         options);
        ASSERT_EQ(made.status, 0) << made.err;
    }
    // The arguments end with the name of the image to write, and may first name a container and
    // its parts.
    void MakeImage(const std::string& arguments) {
        const Outcome made = Korimg("make " + arguments);
        ASSERT_EQ(made.status, 0) << made.err;
    }
    // The whole state file as bytes. Tests take it before and after a run, and equal contents show
    // that nothing was written to the emulated touchpad.
    std::string Touchpad() const { return ReadFile(sandbox.Path("touchpad.state")); }

    // GoogleTest builds a new fixture object for each test, so no state file, log or image carries
    // over from one test to the next.
    e2e::Sandbox sandbox;
};

// The first sub-image is complete and only the second is damaged. A program that checked each part
// just before writing it would already have written the first one, so the unchanged state shows
// that all parts are checked up front.
TEST_F(BadInputE2ETest, ContainerWhoseSecondImageIsCutShortWritesNothing) {
    CreateTouchpad("--sub-devices 2");
    MakeImage("--build-id 2000 a.img");
    MakeImage("--build-id 2001 b.img");
    MakeImage("--container both.img a.img b.img");
    // Cut into the second sub-image's configuration, with a checksum that fits.
    const std::string whole = ReadFile(sandbox.Path("both.img"));
    std::vector<BYTE> cut(whole.begin(), whole.end() - 16);
    // Without a new checksum the file would be refused as corrupt, and the check of the
    // sub-image's length would never be reached.
    ImageBuilder::SetChecksum(cut);
    testsupport::WriteFile(sandbox.Path("cut.img"), std::string(cut.begin(), cut.end()));
    const std::string before = Touchpad();

    const Outcome reflash = Reflash("/S /I HID cut.img");
    EXPECT_EQ(reflash.status, 6) << reflash.err;
    EXPECT_NE(reflash.err.find("Reflash failed."), std::string::npos) << reflash.err;
    EXPECT_EQ(Touchpad(), before);
    // The log counts the sub-images from 0, so "Image 1" is the second one, the one that lost its
    // last 16 bytes.
    EXPECT_NE(ReadFile(sandbox.LogPath()).find("Image 1 firmware and configuration end at"),
              std::string::npos);
    // The query shows that the touchpad still answers and still has its old firmware.
    EXPECT_NE(Reflash("/Q").out.find("Current FW ID:  1000"), std::string::npos);
}

// A touchpad that, damaged, claims far more flash than the image fills: each
// transport of the command line refuses it at once and leaves it as it was,
// instead of padding the rest of the area for hours.
TEST_F(BadInputE2ETest, TouchpadClaimingMoreFlashThanTheImageFillsIsLeftAsItWas) {
    struct Case {
        const char* transport;
        const char* protocol;
    };
    // Written once before the loops, because the rounds replace only the touchpad state and the
    // image. The doubled backslashes are C++ escapes; the file itself has single ones.
    testsupport::WriteFile(sandbox.Path("hklm.reg"),
                           "Windows Registry Editor Version 5.00\n\n"
                           "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KorTP\\"
                           "Parameters]\n\"RMIBusAddress\"=dword:0000002c\n");
    // Two oversized areas times two transports give four rounds, each with a newly made touchpad
    // and image, so an earlier round cannot influence a later one.
    for (const char* area : {"--firmware-blocks 60000", "--config-blocks 60000"}) {
        for (const Case& c : {Case{"/I HID", "I2C"}, Case{"/I SMB", "SB2"}}) {
            SCOPED_TRACE(std::string(area) + " " + c.transport);
            CreateTouchpad(area);
            // The image is built for the protocol that goes with the transport. The refusal then
            // comes from the size, which the log line checked below confirms.
            MakeImage(std::string("--build-id 2000 --boot-protocol ") + c.protocol +
                      " --ui-protocol " + c.protocol + " fw.img");
            const std::string before = Touchpad();

            const Outcome reflash = Reflash(std::string("/S ") + c.transport + " fw.img");
            EXPECT_EQ(reflash.status, 6) << reflash.err;
            EXPECT_NE(reflash.err.find("Error in verifying image."), std::string::npos)
                << reflash.err;
            EXPECT_NE(ReadFile(sandbox.LogPath()).find(" did not match device size "),
                      std::string::npos);
            // A plain comparison inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print
            // both state files in full.
            EXPECT_TRUE(Touchpad() == before) << "the state file changed";
            EXPECT_NE(Reflash("/Q").out.find("Current FW ID:  1000"), std::string::npos);
        }
    }
}

TEST_F(BadInputE2ETest, SpecialAndHugeFilesAreRefusedUnread) {
    CreateTouchpad();
    ASSERT_EQ(::mkfifo(sandbox.Path("fifo.img").c_str(), 0644), 0);
    fs::create_directory(sandbox.Path("folder.img"));
    // A valid image at its start; cut to 32 bits its size would be the image's.
    MakeImage("--build-id 2000 huge.img");
    // The size is taken while the file is still an ordinary image. The truncate below then sets it
    // to 4 GiB plus that size.
    const auto imageSize = fs::file_size(sandbox.Path("huge.img"));
    ASSERT_EQ(
        ::truncate(sandbox.Path("huge.img").c_str(), static_cast<off_t>((1ULL << 32) + imageSize)),
        0);
    // The two programs word the same refusal differently: one gives the system's text for the
    // error number, the other its own phrase. Each case therefore carries both.
    struct Case {
        std::string path;
        const char* reason;
        const char* toolReason;
    };
    const Case cases[] = {
        {"/dev/zero", "Invalid argument", "not a regular file"},
        {"fifo.img", "Invalid argument", "not a regular file"},
        {"folder.img", "Is a directory", "a folder, not a regular file"},
        {"huge.img", "File too large", "too large"},
    };
    const std::string before = Touchpad();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome reflash = Reflash("/S /I HID " + c.path);
        // With /S no window follows: the image's own code.
        EXPECT_EQ(reflash.status, 5) << reflash.err;
        // The message is matched with its line breaks, so the path and the reason must follow each
        // other directly with nothing in between.
        EXPECT_NE(reflash.err.find("Image File\nError opening image file:\n   " + c.path + "\n" +
                                   c.reason + "\n"),
                  std::string::npos)
            << reflash.err;
        EXPECT_EQ(Touchpad(), before);

        // The image tool gets the same file and has to refuse it too, within the same time limit.
        const Outcome info = Korimg("info " + c.path);
        EXPECT_EQ(info.status, 1);
        EXPECT_NE(info.err.find("korimg: cannot read " + c.path + ": " + c.toolReason),
                  std::string::npos)
            << info.err;
    }
}

TEST_F(BadInputE2ETest, SpecialFilesAsTheTouchpadsStateAreRefusedUnread) {
    struct Case {
        const char* what;
        const char* reason;
    };
    const Case cases[] = {
        {"/dev/zero", "not a regular file"},
        {"fifo", "not a regular file"},
        {"folder", "a folder, not a regular file"},
    };
    const std::string state = sandbox.Path("touchpad.state");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous round left, be it a link, a FIFO or a folder. A link is removed
        // itself, so /dev/zero is not touched.
        fs::remove_all(state);
        // The std::string makes this compare the text; two char pointers would be compared by
        // address.
        if (c.what == std::string("fifo"))
            ASSERT_EQ(::mkfifo(state.c_str(), 0644), 0);
        else if (c.what == std::string("folder"))
            fs::create_directory(state);
        else
            fs::create_symlink(c.what, state);

        // The simulator's own tool is given the full path and the program finds the state through
        // the sandbox. Both must give the same reason, the first after "cannot read" and the
        // second within its own message.
        const Outcome show = sandbox.Run("timeout 60 '" + kBin + "/korvantel-sim' show " + state);
        EXPECT_EQ(show.status, 1) << show.err;
        EXPECT_NE(show.err.find("cannot read " + state + ": " + c.reason), std::string::npos)
            << show.err;

        const Outcome query = Reflash("/Q");
        EXPECT_EQ(query.status, 1) << query.err;
        EXPECT_NE(query.err.find("cannot use the emulated touchpad"), std::string::npos)
            << query.err;
        EXPECT_NE(query.err.find(c.reason), std::string::npos) << query.err;
    }
}

// Unlike the touchpad state, an unusable registry file is no error: the query ends with 0 and
// prints exactly what it prints without one. Two files times three kinds give six rounds.
TEST_F(BadInputE2ETest, SpecialFilesAsTheRegistryAreAnEmptyRegistry) {
    CreateTouchpad();
    const char* const kinds[] = {"/dev/zero", "fifo", "folder"};
    for (const char* file : {"hklm.reg", "hkcu.reg"}) {
        // Each entry is turned into a std::string, so the comparisons with "fifo" and "folder"
        // below compare text.
        for (const std::string kind : kinds) {
            SCOPED_TRACE(std::string(file) + " as " + kind);
            const std::string path = sandbox.Path(file);
            fs::remove_all(path);
            if (kind == "fifo")
                ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            else if (kind == "folder")
                fs::create_directory(path);
            else
                fs::create_symlink(kind, path);

            const Outcome query = Reflash("/Q");
            EXPECT_EQ(query.status, 0) << query.err;
            EXPECT_EQ(query.out, "Current FW ID:  1000\n");
            // Needed after the last kind, so that the rounds for hkcu.reg do not still find a
            // folder in place of hklm.reg.
            fs::remove_all(path);
        }
    }
}

// The log's name is taken first by a hard link and then by a symbolic one, with a full run after
// each. Neither target may change, and the last run must leave an ordinary log file behind.
TEST_F(BadInputE2ETest, LinksPlantedAtTheLogsNameAreNotWrittenThrough) {
    CreateTouchpad();
    ASSERT_EQ(Reflash("/Q").status, 0);  // makes the log folder
    const std::string hardTarget = sandbox.Path("hard-target");
    const std::string softTarget = sandbox.Path("soft-target");
    testsupport::WriteFile(hardTarget, "hard link's file");
    testsupport::WriteFile(softTarget, "symbolic link's file");
    // Creating a link fails if the name exists, so the log of the run before has to go first.
    fs::remove(sandbox.LogPath());
    fs::create_hard_link(hardTarget, sandbox.LogPath());
    ASSERT_EQ(Reflash("/Q").status, 0);
    fs::remove(sandbox.LogPath());
    fs::create_symlink(softTarget, sandbox.LogPath());
    ASSERT_EQ(Reflash("/Q").status, 0);

    EXPECT_EQ(ReadFile(hardTarget), "hard link's file");
    EXPECT_EQ(ReadFile(softTarget), "symbolic link's file");
    // symlink_status does not follow links, so a symbolic link left at the name would fail here
    // even if it led to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(sandbox.LogPath())));
    // The new log is a file of its own.
    EXPECT_EQ(fs::hard_link_count(sandbox.LogPath()), 1u);
    EXPECT_EQ(ReadFile(sandbox.LogPath()).find("link's file"), std::string::npos);
}

// The mark is added after the run has ended, and the next run moves the marked log on. Run 1's log
// is moved by runs 2 to 5, four times, and so ends at ".4".
TEST_F(BadInputE2ETest, FiveRunsKeepTheFourLogsBeforeTheLast) {
    CreateTouchpad();
    for (int run = 1; run <= 5; ++run) {
        ASSERT_EQ(Reflash("/Q").status, 0);
        // Tags each run's log, so the kept logs show whose they are.
        std::FILE* log = std::fopen(sandbox.LogPath().c_str(), "a");
        ASSERT_NE(log, nullptr);
        std::fprintf(log, "run %d\n", run);
        std::fclose(log);
    }
    for (int kept = 1; kept <= 4; ++kept) {
        const std::string log = ReadFile(sandbox.LogPath("." + std::to_string(kept)));
        // The number after the dot and the run add up to 5: ".1" holds run 4 and ".4" holds run 1.
        EXPECT_NE(log.find("run " + std::to_string(5 - kept) + "\n"), std::string::npos)
            << kept << ": " << log;
    }
    EXPECT_NE(ReadFile(sandbox.LogPath()).find("run 5\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(sandbox.LogPath(".5")));
}

// This uses a separate program that carries an image inside it. The test puts no image file into
// the sandbox, so the entry listed can only come from the program itself.
TEST_F(BadInputE2ETest, BuiltInImageIsListed) {
    CreateTouchpad();
    const Outcome info = sandbox.Run(std::string("'") + KORVANTEL_BUILTIN_BIN + "' /L");
    EXPECT_EQ(info.status, 0) << info.err;
    // The heading and the entry are matched as one text, so the built-in image must be the first
    // one listed under it.
    EXPECT_NE(info.out.find("New firmware image(s):\n   Built-in 2468"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("XY4417-777"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Test build 2468"), std::string::npos) << info.out;
}

}  // namespace
