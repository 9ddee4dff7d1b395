// The built program where its settings files do not parse and where its log
// cannot be kept: each is said, once, and the run goes on as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/E2ESandbox.h"

namespace {

namespace fs = std::filesystem;
using e2e::Outcome;
using testsupport::ReadFile;

// Writes settings files or obstacles into a sandbox, runs the built program there, and compares
// its exit status, console text and log with what is expected. The fixture creates the touchpad
// before each test; the tests then start the program through Reflash, or through the sandbox
// directly where it must run inside a mount namespace. The helpers build registry text in several
// encodings and count messages, since many checks are about something being said exactly once.
const std::string kBin = KORVANTEL_BIN_DIR;
const std::string kKeyLine =
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KorTP\\Parameters]\r\n";
const std::string kAddress = "\"RMIBusAddress\"=dword:0000002c\r\n";
const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// Works for ASCII text only, because each character becomes one unit whose high byte is zero: "A"
// gives 41 00 when little is set and 00 41 when not. The mark, if asked for, goes in front in the
// same byte order.
std::string Utf16(const std::string& text, bool little, bool mark) {
    std::string bytes = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (char c : text) {
        bytes += little ? c : '\0';
        bytes += little ? '\0' : c;
    }
    return bytes;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class SettingsAndLogE2ETest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test starts without its
    // touchpad.
    void SetUp() override {
        const Outcome made = sandbox.Run("'" + kBin +
                                         "/korvantel-sim' create touchpad.state --force "
                                         "--transfer-us 1");
        ASSERT_EQ(made.status, 0) << made.err;
    }
    // A program that hangs is ended after 120 seconds; timeout then exits with 124, which no test
    // here accepts, so the hang shows up as a failure.
    Outcome Reflash(const std::string& arguments) {
        return sandbox.Run("timeout 120 '" + kBin + "/KorvantelReflash' " + arguments);
    }
    std::string Log(const std::string& suffix = "") const {
        return ReadFile(sandbox.LogPath(suffix));
    }
    std::string LogFolder() const { return sandbox.Path("appdata/Korvantel/KorReflash"); }

    e2e::Sandbox sandbox;
};

// The SMBus transport finds the touchpad only with "RMIBusAddress" read from
// the HKLM file: each form the registry editor writes is read, and each
// malformed file or line is named in the log and, once, on the console.
TEST_F(SettingsAndLogE2ETest, SettingsFilesThatDoNotParseAreNamed) {
    const std::string hklm = sandbox.Path("hklm.reg");
    // The text ends in "c", stored as 63 00. Dropping the last byte leaves a lone 63, an odd byte
    // count that no whole UTF-16 text can have.
    std::string cutShort =
        Utf16(kHeader + kKeyLine + "\"RMIBusAddress\"=dword:0000002c", true, true);
    cutShort.pop_back();
    // Status 0 means the address was read and the touchpad found, 18 that it was not. The bad line
    // before the address still expects 0, so one refused line must not stop the reading of later
    // ones. The case without "]" cuts the last three characters, "]" and the line end, then puts
    // the line end back. The largest file passes 16 MiB by the length of the text before its
    // semicolons.
    const struct {
        const char* what;
        std::string file;
        int status;
        // Begins with the punctuation that follows the file's path in the message, since the check
        // joins it directly to that path.
        std::string logLine;  // empty: nothing refused
    } cases[] = {
        {"editor's header", kHeader + kKeyLine + kAddress, 0, ""},
        {"REGEDIT4 in lower case", "regedit4\r\n" + kKeyLine + kAddress, 0, ""},
        {"UTF-16BE with a mark", Utf16(kHeader + kKeyLine + kAddress, false, true), 0, ""},
        {"UTF-16LE without a mark", Utf16(kHeader + kKeyLine + kAddress, true, false), 0, ""},
        {"a bad line before the address", kHeader + kKeyLine + "\"Other\"=dword2c\r\n" + kAddress,
         0, ", line 4: data of unknown form \"dword2c\""},
        {"no header", kKeyLine + kAddress, 18, ", line 1: no registry editor header"},
        {"=dword2c", kHeader + kKeyLine + "\"RMIBusAddress\"=dword2c\r\n", 18,
         ", line 4: data of unknown form \"dword2c\""},
        {"9-digit dword", kHeader + kKeyLine + "\"RMIBusAddress\"=dword:00000002c\r\n", 18,
         ", line 4: a dword is 1 to 8 hexadecimal digits"},
        {"key line without ]",
         kHeader + kKeyLine.substr(0, kKeyLine.size() - 3) + "\r\n" + kAddress, 18,
         ", line 3: key line without its closing \"]\""},
        {"UTF-16LE cut short", cutShort, 18, ", line 4: the file ends inside a UTF-16 character"},
        {"over 16 MiB", kHeader + kKeyLine + kAddress + std::string(16 * 1024 * 1024, ';'), 18,
         ": larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::WriteFile(hklm, c.file);
        const Outcome query = Reflash("/Q /I SMB");
        EXPECT_EQ(query.status, c.status) << query.err;
        if (c.status == 0)
            EXPECT_EQ(query.out.rfind("Current FW ID:  ", 0), 0u) << query.out;
        else
            EXPECT_NE(query.err.find("No supported devices found."), std::string::npos);
        if (c.logLine.empty()) {
            EXPECT_EQ(query.err.find("warning"), std::string::npos) << query.err;
            // The cases that expect no refusal come first in the table, so no earlier case can
            // have put such a line into the log.
            EXPECT_EQ(Log().find("Settings file"), std::string::npos);
            continue;
        }
        EXPECT_NE(Log().find("Settings file " + hklm + c.logLine), std::string::npos) << Log();
        EXPECT_EQ(Count(query.err, "KorvantelReflash: warning: Settings file " + hklm), 1u)
            << query.err;
    }
}

TEST_F(SettingsAndLogE2ETest, ManyRefusedLinesGiveOneWarning) {
    std::string file = kHeader + kKeyLine;
    for (int i = 0; i < 20; ++i)
        file += "\"Bad" + std::to_string(i) + "\"=dword:xyz\r\n";
    testsupport::WriteFile(sandbox.Path("hklm.reg"), file + kAddress);
    const Outcome query = Reflash("/Q /I SMB");
    EXPECT_EQ(query.status, 0) << query.err;
    EXPECT_EQ(Count(query.err, "warning"), 1u) << query.err;
    // The console names one refused line and counts the rest, 20 - 1 = 19, while the log must hold
    // all twenty.
    EXPECT_NE(query.err.find("(and 19 more)"), std::string::npos) << query.err;
    EXPECT_EQ(Count(Log(), "Settings file "), 20u);
}

// A language without a string table must not blank the usage box.
TEST_F(SettingsAndLogE2ETest, LanguageWithoutAStringTableIsSkipped) {
    // 0xffff stands for the language without a table. Alone it must end in the English text; with
    // 0x0407, German, listed after it, the search must go on to that entry.
    const struct {
        const char* list;
        const char* usage;
    } cases[] = {
        {"\"Lang0\"=dword:0000ffff\r\n", "Usage: "},
        {"\"Lang0\"=dword:0000ffff\r\n\"Lang1\"=dword:00000407\r\n", "Verwendung: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        testsupport::WriteFile(
            sandbox.Path("hklm.reg"),
            kHeader + "[HKEY_LOCAL_MACHINE\\Software\\Korvantel\\KorTP\\Languages]\r\n" + c.list);
        const Outcome usage = Reflash("/H");
        const std::string shown = usage.out + usage.err;
        EXPECT_NE(shown.find(c.usage), std::string::npos) << shown;
        // Looks for an option as well as the heading, so a box with its heading but no option list
        // fails.
        EXPECT_NE(shown.find("/Q "), std::string::npos) << shown;
    }
}

// Where the log cannot be kept, the run goes on and says so once.
TEST_F(SettingsAndLogE2ETest, LogFolderThatCannotBeUsedIsNamed) {
    const std::string elsewhere = sandbox.Path("elsewhere");
    fs::create_directory(elsewhere);
    const struct {
        const char* what;
        std::string plant;  // under appdata/Korvantel
        std::string said;
    } cases[] = {
        {"a link as the log folder", "KorReflash -> link",
         "The log folder " + LogFolder() + " is a symbolic link"},
        {"a file as the log folder", "KorReflash -> file",
         "The log folder " + LogFolder() + " is not a folder"},
        {"a folder as the log", "KorReflash/KorReflash.log -> folder",
         "The log " + LogFolder() + "/KorReflash.log cannot be written (Is a directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the obstacle of the case before. Removing a symbolic link this way leaves its
        // target alone, so "elsewhere" survives for the check below.
        fs::remove_all(sandbox.Path("appdata/Korvantel"));
        fs::create_directories(sandbox.Path("appdata/Korvantel"));
        // The part before " -> " is the path and the ending picks the kind:
        // "KorReflash/KorReflash.log -> folder" creates a folder at the log's own path, along with
        // its parent.
        const std::string at =
            sandbox.Path("appdata/Korvantel/") + c.plant.substr(0, c.plant.find(" -> "));
        if (c.plant.ends_with("link")) {
            fs::create_directory_symlink(elsewhere, at);
        } else if (c.plant.ends_with("file")) {
            testsupport::WriteFile(at, "");
        } else {
            fs::create_directories(at);
        }
        const Outcome query = Reflash("/Q");
        EXPECT_EQ(query.status, 0) << query.err;
        EXPECT_EQ(query.out, "Current FW ID:  1000\n");
        EXPECT_EQ(Count(query.err, "KorvantelReflash: "), 1u) << query.err;
        EXPECT_NE(query.err.find(c.said), std::string::npos) << query.err;
        EXPECT_NE(query.err.find("this run keeps no log."), std::string::npos) << query.err;
        // Shows that nothing was written through the link into its target.
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

// A folder in the way of the kept logs: no log is deleted, and the new one
// says what happened.
TEST_F(SettingsAndLogE2ETest, LogsThatCannotBeMovedAreKept) {
    // A folder at .1 stands right where the current log would move; one at .3 stands further along
    // the kept logs. Both must end in the same message after three runs.
    for (const std::string folder : {".1", ".3"}) {
        SCOPED_TRACE("folder at KorReflash.log" + folder);
        fs::remove_all(sandbox.Path("appdata/Korvantel"));
        // This first run makes the log folder and the log, which the folder below and the first
        // tag need.
        ASSERT_EQ(Reflash("/Q").status, 0);
        fs::create_directory(sandbox.LogPath(folder));
        for (int run = 1; run <= 3; ++run) {
            // Tags each run's log, so the kept logs show whose they are.
            std::FILE* log = std::fopen(sandbox.LogPath().c_str(), "a");
            ASSERT_NE(log, nullptr);
            std::fprintf(log, "run %d\n", run);
            std::fclose(log);
            const Outcome query = Reflash("/Q");
            EXPECT_EQ(query.status, 0) << query.err;
            EXPECT_EQ(query.err, "");
        }
        std::string all;
        for (const char* suffix : {"", ".1", ".2", ".3", ".4"}) {
            // Leaves out the planted folder, which cannot be read as a log.
            if (fs::is_regular_file(sandbox.LogPath(suffix)))
                all += Log(suffix);
        }
        // A count of 0 would mean a lost log and 2 a copied one. Each tag must turn up once, in
        // whichever file it ended.
        for (int run = 1; run <= 3; ++run)
            EXPECT_EQ(Count(all, "run " + std::to_string(run) + "\n"), 1u) << run;
        EXPECT_NE(Log().find("Kept logs: KorReflash.log could not be moved to KorReflash.log.1"),
                  std::string::npos)
            << Log();
        EXPECT_NE(Log().find("this run's log follows it in the same file."), std::string::npos);
        EXPECT_TRUE(fs::is_directory(sandbox.LogPath(folder)));
    }
}

// A full disk under the log folder: the reflash succeeds and says that its
// log is incomplete. The small disk is a tmpfs mounted in a mount namespace
// of the run's own, which needs root.
TEST_F(SettingsAndLogE2ETest, FullDiskUnderTheLogIsSaid) {
    const Outcome probe = sandbox.Run("unshare -m true");
    if (probe.status != 0)
        GTEST_SKIP() << "no mount namespace here: " << probe.err;
    // The folder must exist before the tmpfs can be mounted on it.
    fs::create_directories(LogFolder());
    ASSERT_EQ(sandbox.Run("'" + kBin + "/korimg' make --build-id 2000 fw.img").status, 0);
    // Writing 1 MiB into 16 KiB is meant to fail, and "; true" keeps that failure from breaking
    // the && chain. With exec, the status of timeout, and so of the program, becomes the shell's
    // own. The mount is gone once the namespace ends.
    const Outcome reflash = sandbox.Run(
        "unshare -m sh -c \"mount -t tmpfs -o size=16k tmpfs '" + LogFolder() +
        "' && (head -c 1048576 /dev/zero > '" + LogFolder() + "/filler' 2>/dev/null; true) && " +
        "exec timeout 120 '" + kBin + "/KorvantelReflash' /S /I HID fw.img\"");
    EXPECT_EQ(reflash.status, 0) << reflash.err;
    EXPECT_NE((reflash.out + reflash.err).find("Reflash succeeded."), std::string::npos)
        << reflash.out << reflash.err;
    EXPECT_NE(reflash.err.find("KorvantelReflash: The log " + LogFolder() +
                               "/KorReflash.log could not be written whole (No space left on "
                               "device)"),
              std::string::npos)
        << reflash.err;
    EXPECT_EQ(Count(reflash.err, "could not be written"), 1u);
    // A separate run outside the namespace reads the firmware back as 2000, the build id given to
    // the image, so success does not rest on the message alone.
    EXPECT_NE(sandbox.Run("'" + kBin + "/KorvantelReflash' /Q").out.find("Current FW ID:  2000"),
              std::string::npos);
}

}  // namespace
