/*
 * Checks how shared log files are opened, rotated and given folders when the names may already be
 * taken by links, FIFOs or folders. Each test plants such entries in a fresh temporary folder,
 * calls one platform function and then reads back both the log names and the files the links point
 * to. Rotation frees the plain name by shifting files to numbered ones, and opening then works on
 * that name. Refusals show as a null FILE pointer, a false result or a list of problem texts.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/SharedFiles.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The old text is longer than the new one on purpose: without truncation the file would read "new
// text" instead of "new".
TEST(SharedFiles, RegularFileIsOpenedFromItsStart) {
    testsupport::TempDir temp;
    testsupport::WriteFile(temp.File("log"), "old text");
    std::FILE* file = platform::OpenRegularFileForWriting(temp.File("log"));
    ASSERT_NE(file, nullptr);
    std::fputs("new", file);
    std::fclose(file);
    EXPECT_EQ(testsupport::ReadFile(temp.File("log")), "new");
}

// Opening for writing must return null without touching what stands at the name. A FIFO with no
// reader would block a plain open for writing, so the refusal also has to come without waiting.
TEST(SharedFiles, LinksFifosAndFoldersAreRefused) {
    testsupport::TempDir temp;
    testsupport::WriteFile(temp.File("target"), "keep");
    fs::create_symlink(temp.File("target"), temp.File("link"));
    // A plain creating open through this link would make the file it names; the last check of the
    // test shows that it does not appear.
    fs::create_symlink(temp.File("missing"), temp.File("dangling"));
    ASSERT_EQ(::mkfifo(temp.File("fifo").c_str(), 0644), 0);
    fs::create_directory(temp.File("folder"));
    for (const char* name : {"link", "dangling", "fifo", "folder"})
        EXPECT_EQ(platform::OpenRegularFileForWriting(temp.File(name)), nullptr) << name;
    EXPECT_EQ(testsupport::ReadFile(temp.File("target")), "keep");
    EXPECT_FALSE(fs::exists(temp.File("missing")));
}

// A hard link is a regular file, so a type check alone does not notice it. The name has to be
// given a new file, or the text would land in the other name's content too.
TEST(SharedFiles, AFileOfTheNameIsReplacedNotWrittenThrough) {
    testsupport::TempDir temp;
    testsupport::WriteFile(temp.File("other"), "someone else's");
    fs::create_hard_link(temp.File("other"), temp.File("log"));
    std::FILE* file = platform::OpenRegularFileForWriting(temp.File("log"));
    ASSERT_NE(file, nullptr);
    std::fputs("new", file);
    std::fclose(file);
    EXPECT_EQ(testsupport::ReadFile(temp.File("log")), "new");
    EXPECT_EQ(testsupport::ReadFile(temp.File("other")), "someone else's");
    // The count drops from 2 to 1 because "log" no longer shares the file with "other".
    EXPECT_EQ(fs::hard_link_count(temp.File("other")), 1u);
}

// Each pass rotates first and writes second, as a program start would. With four kept files, six
// runs leave run 6 in the plain name and runs 5 to 2 in log.1 to log.4, while run 1 falls off the
// end.
TEST(SharedFiles, RotationKeepsTheNewestFilesInOrder) {
    testsupport::TempDir temp;
    const std::string log = temp.File("log");
    for (int run = 1; run <= 6; ++run) {
        platform::RotateFiles(log, 4);
        // symlink_status looks at the name itself. Plain exists would follow a link and report a
        // dangling one as absent.
        EXPECT_FALSE(fs::exists(fs::symlink_status(log)));
        testsupport::WriteFile(log, "run " + std::to_string(run));
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"log", "run 6"},   {"log.1", "run 5"}, {"log.2", "run 4"},
        {"log.3", "run 3"}, {"log.4", "run 2"},
    };
    for (const auto& [name, text] : expected)
        EXPECT_EQ(testsupport::ReadFile(temp.File(name)), text) << name;
    EXPECT_FALSE(fs::exists(temp.File("log.5")));
}

// Every name of the rotation is filled with a different kind of entry. Working from the oldest
// down, the link at log.4 goes, log.3 moves to log.4, the FIFO at log.2 goes, log.1 moves to
// log.2, and the link at the plain name goes, which leaves log, log.1 and log.3 free.
TEST(SharedFiles, RotationMovesOrRemovesLinksWithoutWritingThroughThem) {
    testsupport::TempDir temp;
    const std::string log = temp.File("log");
    testsupport::WriteFile(temp.File("target"), "target");
    testsupport::WriteFile(temp.File("other"), "other");
    testsupport::WriteFile(temp.File("log.3"), "third");
    fs::create_symlink(temp.File("target"), log);
    fs::create_hard_link(temp.File("other"), temp.File("log.1"));
    ASSERT_EQ(::mkfifo(temp.File("log.2").c_str(), 0644), 0);
    fs::create_symlink(temp.File("target"), temp.File("log.4"));
    platform::RotateFiles(log, 4);
    EXPECT_FALSE(fs::exists(fs::symlink_status(log)));
    // The hard-linked file moved down by name only; the link and the FIFO are gone.
    EXPECT_EQ(testsupport::ReadFile(temp.File("log.2")), "other");
    // Reading the text alone would also succeed through a link, so the type of the name is checked
    // separately.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temp.File("log.2"))));
    EXPECT_EQ(testsupport::ReadFile(temp.File("log.4")), "third");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temp.File("log.4"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.File("log.1"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.File("log.3"))));
    EXPECT_EQ(testsupport::ReadFile(temp.File("target")), "target");
    EXPECT_EQ(testsupport::ReadFile(temp.File("other")), "other");
}

// A kept file that cannot be moved (here: a folder in its way) stays, and so
// do the newer ones that would have replaced it: no file of the rotation is lost.
TEST(SharedFiles, RotationNeverRemovesAFileItCouldNotMove) {
    // The folder takes each numbered place in turn. With it at log.2, for example, log.3 can still
    // move to log.4, but log.1 and log have to stay where they are.
    for (int folderAt = 1; folderAt <= 4; ++folderAt) {
        SCOPED_TRACE("folder at log." + std::to_string(folderAt));
        testsupport::TempDir temp;
        const std::string log = temp.File("log");
        std::vector<std::string> texts;
        for (int i = 0; i < 4; ++i) {
            const std::string name = i == 0 ? log : log + "." + std::to_string(i);
            // The folder takes this name, so no file is made for it. With the folder at log.4
            // nothing is skipped and all four files exist.
            if (i == folderAt)
                continue;
            texts.push_back("file " + std::to_string(i));
            testsupport::WriteFile(name, texts.back());
        }
        fs::create_directory(log + "." + std::to_string(folderAt));

        const std::vector<std::string> problems = platform::RotateFiles(log, 4);

        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(temp.Path())) {
            if (entry.is_regular_file())
                found.push_back(testsupport::ReadFile(entry.path().string()));
        }
        // Directory order is unspecified, and files may have changed names, so only the set of
        // texts is compared. The expected texts are already in ascending order.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, texts);
        EXPECT_TRUE(fs::is_directory(log + "." + std::to_string(folderAt)));
        ASSERT_FALSE(problems.empty());
        // rfind with position 0 tests for a prefix. The problem about the plain name comes last,
        // since it is the last to be moved, and it names the files without their folder.
        EXPECT_EQ(problems.back().rfind("log could not be moved to log.1 (", 0), 0u)
            << problems.back();
        EXPECT_NE(problems.back().find("); it is kept as it is"), std::string::npos);
    }
}

// Appending keeps the earlier text, so it cannot replace a doubtful file by a new one as opening
// for writing does; it has to refuse. A missing file is refused as well and not created.
TEST(SharedFiles, AppendingRefusesWhatIsNotASingleRegularFile) {
    testsupport::TempDir temp;
    testsupport::WriteFile(temp.File("log"), "earlier\n");
    std::FILE* file = platform::OpenRegularFileForAppending(temp.File("log"));
    ASSERT_NE(file, nullptr);
    std::fputs("later\n", file);
    std::fclose(file);
    EXPECT_EQ(testsupport::ReadFile(temp.File("log")), "earlier\nlater\n");

    testsupport::WriteFile(temp.File("other"), "someone else's");
    // Both names now have a link count of 2, which is what sets "hard" apart from an ordinary
    // file.
    fs::create_hard_link(temp.File("other"), temp.File("hard"));
    fs::create_symlink(temp.File("log"), temp.File("soft"));
    fs::create_directory(temp.File("folder"));
    for (const char* name : {"hard", "soft", "folder", "missing"})
        EXPECT_EQ(platform::OpenRegularFileForAppending(temp.File(name)), nullptr) << name;
    EXPECT_EQ(testsupport::ReadFile(temp.File("other")), "someone else's");
}

TEST(SharedFiles, FoldersAreMadeOnceAndLinksAreNotFolders) {
    testsupport::TempDir temp;
    EXPECT_TRUE(platform::CreateSharedFolder(temp.File("a")));
    // An existing real folder counts as success, so callers may repeat the call on every start.
    EXPECT_TRUE(platform::CreateSharedFolder(temp.File("a")));
    fs::create_directory_symlink(temp.File("a"), temp.File("b"));
    std::string why;
    EXPECT_FALSE(platform::CreateSharedFolder(temp.File("b"), &why));
    EXPECT_EQ(why, "is a symbolic link, which the log is never written through");
    // A regular file at the name is refused, and so is a path whose parent does not exist: one
    // call makes one level only.
    testsupport::WriteFile(temp.File("c"), "");
    EXPECT_FALSE(platform::CreateSharedFolder(temp.File("c")));
    EXPECT_FALSE(platform::CreateSharedFolder(temp.File("missing/d")));
    EXPECT_FALSE(platform::CreateSharedFolder(""));
}

}  // namespace
