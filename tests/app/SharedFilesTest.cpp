#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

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
