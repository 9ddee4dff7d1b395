#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/SharedFiles.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

TEST(SharedFiles, RegularFileIsOpenedFromItsStart) {
    testsupport::TempDir temp;
    testsupport::WriteFile(temp.File("log"), "old text");
    std::FILE* file = platform::OpenRegularFileForWriting(temp.File("log"));
    ASSERT_NE(file, nullptr);
    std::fputs("new", file);
    std::fclose(file);
    EXPECT_EQ(testsupport::ReadFile(temp.File("log")), "new");
}

TEST(SharedFiles, LinksFifosAndFoldersAreRefused) {
    testsupport::TempDir temp;
    testsupport::WriteFile(temp.File("target"), "keep");
    fs::create_symlink(temp.File("target"), temp.File("link"));
    fs::create_symlink(temp.File("missing"), temp.File("dangling"));
    ASSERT_EQ(::mkfifo(temp.File("fifo").c_str(), 0644), 0);
    fs::create_directory(temp.File("folder"));
    for (const char* name : {"link", "dangling", "fifo", "folder"})
        EXPECT_EQ(platform::OpenRegularFileForWriting(temp.File(name)), nullptr) << name;
    EXPECT_EQ(testsupport::ReadFile(temp.File("target")), "keep");
    EXPECT_FALSE(fs::exists(temp.File("missing")));
}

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
    EXPECT_EQ(fs::hard_link_count(temp.File("other")), 1u);
}

TEST(SharedFiles, RotationKeepsTheNewestFilesInOrder) {
    testsupport::TempDir temp;
    const std::string log = temp.File("log");
    for (int run = 1; run <= 6; ++run) {
        platform::RotateFiles(log, 4);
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
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temp.File("log.2"))));
    EXPECT_EQ(testsupport::ReadFile(temp.File("log.4")), "third");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temp.File("log.4"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.File("log.1"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp.File("log.3"))));
    EXPECT_EQ(testsupport::ReadFile(temp.File("target")), "target");
    EXPECT_EQ(testsupport::ReadFile(temp.File("other")), "other");
}

TEST(SharedFiles, FoldersAreMadeOnceAndLinksAreNotFolders) {
    testsupport::TempDir temp;
    EXPECT_TRUE(platform::CreateSharedFolder(temp.File("a")));
    EXPECT_TRUE(platform::CreateSharedFolder(temp.File("a")));
    fs::create_directory_symlink(temp.File("a"), temp.File("b"));
    EXPECT_FALSE(platform::CreateSharedFolder(temp.File("b")));
    testsupport::WriteFile(temp.File("c"), "");
    EXPECT_FALSE(platform::CreateSharedFolder(temp.File("c")));
    EXPECT_FALSE(platform::CreateSharedFolder(temp.File("missing/d")));
    EXPECT_FALSE(platform::CreateSharedFolder(""));
}

}  // namespace
