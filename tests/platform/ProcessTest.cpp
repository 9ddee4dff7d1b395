#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/posix/PosixProcess.h"
#include "tests/support/TempDir.h"

namespace {

TEST(PosixProcessTest, SecondHolderOfAMutexSeesItExists) {
    testsupport::TempDir dir;
    platform::PosixProcess process(dir.Path());
    const char* name = "Global\\{5F1A9C3E-7D28-4B6A-9E45-0C83B2D7F164}";
    bool exists = true;
    auto first = process.CreateNamedMutex(name, exists);
    ASSERT_TRUE(first);
    EXPECT_FALSE(exists);
    auto second = process.CreateNamedMutex(name, exists);
    ASSERT_TRUE(second);
    EXPECT_TRUE(exists);
    second.reset();
    first.reset();
    auto third = process.CreateNamedMutex(name, exists);
    EXPECT_FALSE(exists);
    EXPECT_EQ(process.LockFilePath(name),
              dir.Path() + "/korvantel-Global_{5F1A9C3E-7D28-4B6A-9E45-0C83B2D7F164}.lock");
}

TEST(PosixProcessTest, PlantedLinkIsNotFollowed) {
    testsupport::TempDir dir;
    platform::PosixProcess process(dir.Path());
    std::filesystem::create_symlink(dir.File("target"), process.LockFilePath("M"));
    bool exists = false;
    EXPECT_FALSE(process.CreateNamedMutex("M", exists));
    EXPECT_FALSE(std::filesystem::exists(dir.File("target")));
}

TEST(PosixProcessTest, CommonAppDataHonoursTheOverride) {
    platform::PosixProcess process("/tmp");
    ::setenv("KORVANTEL_COMMON_APPDATA", "/somewhere/else", 1);
    EXPECT_EQ(process.CommonAppDataFolder(), "/somewhere/else");
    EXPECT_GT(process.ParentProcessId(), 0u);
}

}  // namespace
