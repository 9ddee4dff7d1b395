/*
 * Drives InitInstance of the application through its start decisions: the run lock, bad arguments,
 * dialog or query mode, and where the log goes. The fixture supplies the process settings,
 * transports, dialogs and message boxes, so a test sets those first, starts the application and
 * then looks at what was shown, connected or written. CLogFile remembers its folder between calls,
 * so the order of changing the settings and asking for the folder matters.
 */
#include <sys/stat.h>

#include "reflash/app/LogFile.h"
#include "tests/app/AppFixture.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

class StartupTest : public AppFixture {
protected:
    // Built from commonAppData at each call, so it follows a test that changes that setting.
    std::string LogFolder() const { return process.commonAppData + "/Korvantel/KorReflash"; }
    std::string LogFile() const { return LogFolder() + "/KorReflash.log"; }
};

// The first argument says that another copy holds the run lock. The start must fail before any
// transport is made or log folder created, and only the exit code tells why.
TEST_F(StartupTest, SecondCopyEndsWithoutAWordOrALog) {
    EXPECT_FALSE(app.InitInstance(true, {"/Q"}));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(transports.made.empty());
    EXPECT_FALSE(fs::exists(process.commonAppData + "/Korvantel"));
    EXPECT_EQ(app.ExitCode(), 22);
}

// A lock that cannot be used might hide a copy writing the same touchpad.
TEST_F(StartupTest, UnusableRunLockRefusesToStartWithAMessageAndLeavesTheLogAlone) {
    EXPECT_FALSE(
        app.InitInstance(CKorvantelReflashApp::RunLock::Unusable, {"/S", "/I", "HID", "x"}));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "Korvantel Reflash Error");
    EXPECT_EQ(Boxes()[0].text,
              "Korvantel Reflash cannot tell whether another copy is running, because its run "
              "lock cannot be used.\nThe program does not start.");
    EXPECT_TRUE(transports.made.empty());
    EXPECT_FALSE(fs::exists(process.commonAppData + "/Korvantel"));
    EXPECT_EQ(app.ExitCode(), 23);
}

TEST_F(StartupTest, ArgumentErrorConnectsNothingAndOpensNoLog) {
    app.InitInstance(false, {"/Z"});
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(transports.made.empty());
    EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(StartupTest, EmptyCommandLineOpensTheDialogInAdvancedModeWhenNoImageIsKnown) {
    // The device has to be queued before the start, which does the scan. The 3 is the handle
    // checked below.
    transports.Next("API").devices = {{3, 0, 0, u"pad", 5, 4417}};
    app.InitInstance(false, {"/F"});
    EXPECT_EQ(dialogs.runs, 1);
    EXPECT_TRUE(dialogs.advancedMode);
    EXPECT_TRUE(dialogs.forceShutdown);
    ASSERT_EQ(app.deviceList.size(), 1u);
    EXPECT_EQ(app.deviceList[0].handle, 3);
    EXPECT_EQ(app.ExitCode(), 0);
}

// An image file in the folder turns advanced mode off. It is only listed, though: no image is
// current until one is chosen.
TEST_F(StartupTest, DialogModeCataloguesTheImageFilesOfTheCurrentFolder) {
    WriteImage("a.img", "XY4417-001");
    app.InitInstance(false, {});
    EXPECT_FALSE(dialogs.advancedMode);
    ASSERT_EQ(app.Catalogue().Entries().size(), 1u);
    EXPECT_EQ(app.Catalogue().CurrentImage(), nullptr);
}

TEST_F(StartupTest, LogIsWrittenAnewInItsOwnFoldersEachRun) {
    fs::create_directories(LogFolder());
    testsupport::WriteFile(LogFile(), "previous run\n");
    app.InitInstance(false, {"/Q", "/T", "BD1"});
    ASSERT_TRUE(fs::exists(LogFile()));
    EXPECT_EQ(testsupport::ReadFile(LogFile()).find("previous run"), std::string::npos);
}

TEST_F(StartupTest, LogFoldersAreMadeReadableByAll) {
    app.InitInstance(false, {"/Q"});
    for (const std::string& folder : {process.commonAppData + "/Korvantel", LogFolder()}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        // The mask 07777 also covers the set-ID and sticky bits, so 0755 has to match exactly,
        // with no extra bit set.
        EXPECT_EQ(info.st_mode & 07777, 0755u) << folder;
    }
    EXPECT_TRUE(fs::is_regular_file(LogFile()));
    EXPECT_EQ(CLogFile::CreateLogDir(), LogFolder() + "/");
}

// First a link stands in for the upper log folder, then one for the log file itself. In both cases
// the link's target must stay as it was.
TEST_F(StartupTest, LinkedLogFolderOrLogFileIsNeverFollowed) {
    fs::create_directory(temp.File("elsewhere"));
    fs::create_directory_symlink(temp.File("elsewhere"), process.commonAppData + "/Korvantel");
    app.InitInstance(false, {"/Q"});
    EXPECT_TRUE(fs::is_empty(temp.File("elsewhere")));
    EXPECT_EQ(Boxes().size(), 1u);  // the query still ran
    EXPECT_FALSE(CLogFile::LogDirUsable());

    // Without this the refused folder from the first half would still be remembered. The remove
    // below takes away the link, not the folder it points to.
    CLogFile::Forget();
    fs::remove(process.commonAppData + "/Korvantel");
    fs::create_directories(LogFolder());
    testsupport::WriteFile(temp.File("target"), "keep");
    fs::create_symlink(temp.File("target"), LogFile());
    CKorvantelReflashApp second(transports, engine, dialogs);
    second.InitInstance(false, {"/Q"});
    EXPECT_EQ(testsupport::ReadFile(temp.File("target")), "keep");
}

// An empty folder path makes the log name relative, so the file lands in the current folder, here
// the temporary one.
TEST_F(StartupTest, WithoutTheSharedFolderTheLogGoesToTheCurrentFolder) {
    process.commonAppData.clear();
    EXPECT_EQ(CLogFile::CreateLogDir(), "");
    app.InitInstance(false, {"/Q"});
    EXPECT_TRUE(fs::exists(temp.File("KorReflash.log")));
}

// The setting changes between the two calls, yet both must give the same path, so one run cannot
// split its log over two folders.
TEST_F(StartupTest, LogFolderPathIsKeptFromTheFirstCall) {
    const std::string first = CLogFile::CreateLogDir();
    process.commonAppData = temp.File("other");
    EXPECT_EQ(CLogFile::CreateLogDir(), first);
}

}  // namespace
}  // namespace apptest
