/*
 * Checks the size-bounded file reader and the file-time lookup against real files in a temporary
 * folder, plus made-up statx answers for cases the disk may not offer. The reader tests pass a
 * path and a byte limit, then compare status, errno value, reported size and bytes together. The
 * time tests go from a pure conversion of a filled-in statx struct to a call on a real file, since
 * whether a birth time exists depends on the file system.
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/FileTimes.h"
#include "platform/posix/PosixFileTimes.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::FileReadStatus;

// One more than a 32-bit unsigned value can hold, so adding n to it gives a size whose low 32 bits
// are just n.
constexpr std::uint64_t kFourGiB = 1ULL << 32;

// A file of `size` bytes without its blocks: the size is real, the disk is not used.
void MakeSparseFile(const std::string& path, std::uint64_t size, const std::string& head) {
    testsupport::WriteFile(path, head);
    // Growing a file with truncate leaves a hole that reads as zeros. The file must exist first,
    // which is why the head is written before this call.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

TEST(RegularFile, OnlyRegularFilesWithinTheBoundAreRead) {
    testsupport::TempDir temp;
    testsupport::WriteFile(temp.File("ten"), "0123456789");
    fs::create_symlink(temp.File("ten"), temp.File("link"));
    ASSERT_EQ(::mkfifo(temp.File("fifo").c_str(), 0644), 0);
    fs::create_directory(temp.File("folder"));
    MakeSparseFile(temp.File("huge"), kFourGiB + 10, "0123456789");
    // On refusal the expected size is 0, except for kTooLarge, which still reports the real size.
    struct Case {
        std::string path;
        FileReadStatus status;
        int error;
        std::uint64_t size;
    };
    const Case cases[] = {
        {temp.File("ten"), FileReadStatus::kOk, 0, 10},
        {temp.File("link"), FileReadStatus::kOk, 0, 10},
        {temp.File("missing"), FileReadStatus::kCannotOpen, ENOENT, 0},
        // A FIFO without a writer must not block the open.
        {temp.File("fifo"), FileReadStatus::kNotRegularFile, EINVAL, 0},
        {temp.File("folder"), FileReadStatus::kNotRegularFile, EISDIR, 0},
        {"/dev/zero", FileReadStatus::kNotRegularFile, EINVAL, 0},
        // Refused unread, and its size is never cut to 32 bits (it would be 10).
        {temp.File("huge"), FileReadStatus::kTooLarge, EFBIG, kFourGiB + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The limit of 64 lies well above 10, so a huge size cut to 32 bits would pass the check
        // and fail this test.
        const platform::FileReadResult result = platform::ReadRegularFile(c.path, 64);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.size, c.size);
        EXPECT_EQ(result.bytes.size(), c.status == FileReadStatus::kOk ? 10u : 0u);
    }
}

// The limit is inclusive: 10 bytes pass with a limit of 10 and are refused with 9.
TEST(RegularFile, TheBoundItselfIsAllowed) {
    testsupport::TempDir temp;
    testsupport::WriteFile(temp.File("ten"), "0123456789");
    EXPECT_EQ(platform::ReadRegularFile(temp.File("ten"), 10).status, FileReadStatus::kOk);
    EXPECT_EQ(platform::ReadRegularFile(temp.File("ten"), 9).status, FileReadStatus::kTooLarge);
}

struct statx StatxAnswer(bool birthKnown, std::int64_t birth, std::int64_t modified) {
    struct statx info {};
    // The mask says which fields are filled in. The birth seconds are set below even without
    // STATX_BTIME, so code that reads the field without asking the mask gets caught.
    info.stx_mask = STATX_BASIC_STATS | (birthKnown ? STATX_BTIME : 0u);
    info.stx_size = 352;
    info.stx_btime.tv_sec = birth;
    info.stx_mtime.tv_sec = modified;
    info.stx_mtime.tv_nsec = 500;
    return info;
}

TEST(FileTimes, CreationIsTheBirthTimeWhereKnownElseTheLastWrite) {
    // With birth 1000 the creation time is 1000 s in nanoseconds. When the mask bit is missing or
    // the seconds are 0, it falls back to the last write, 2000 s plus 500 ns, or
    // 2,000,000,000,500.
    struct Case {
        const char* label;
        bool birthKnown;
        std::int64_t birth;
        std::int64_t created;
        bool hasBirthTime;
    };
    const Case cases[] = {
        {"birth time kept", true, 1000, 1000 * 1'000'000'000LL, true},
        {"no birth time on this file system", false, 1000, 2000 * 1'000'000'000LL + 500, false},
        {"birth time field without a value", true, 0, 2000 * 1'000'000'000LL + 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const platform::FileTimes times =
            platform::FileTimesFromStatx(StatxAnswer(c.birthKnown, c.birth, 2000));
        EXPECT_EQ(times.created, c.created);
        EXPECT_EQ(times.modified, 2000 * 1'000'000'000LL + 500);
        EXPECT_EQ(times.hasBirthTime, c.hasBirthTime);
        EXPECT_EQ(times.size, 352u);
    }
}

TEST(FileTimes, ARewrittenDateDoesNotMoveTheBirthTime) {
    testsupport::TempDir temp;
    testsupport::WriteFile(temp.File("fw.img"), "abc");
    // Entry 0 is the access time and entry 1 the modification time.
    const struct timespec past[2] = {{978'307'200, 0}, {978'307'200, 0}};  // 2001-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, temp.File("fw.img").c_str(), past, 0), 0);
    const auto times = platform::GetFileTimes(temp.File("fw.img"));
    ASSERT_TRUE(times);
    EXPECT_EQ(times->size, 3u);
    EXPECT_EQ(times->modified, 978'307'200LL * 1'000'000'000LL);
    // The file was born during this test, so a known birth time is later than the 2001 write date.
    // Without one, both times must be equal.
    if (times->hasBirthTime)
        EXPECT_GT(times->created, times->modified);
    else
        EXPECT_EQ(times->created, times->modified);
    EXPECT_FALSE(platform::GetFileTimes(temp.File("missing")));
}

}  // namespace
