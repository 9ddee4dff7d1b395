// Texts written at once from two threads, one through ConsoleText::Write and
// one a character at a time to the descriptor under ConsoleText::Hold (as an
// unbuffered stream of mingw's printf writes), each arrive whole.
#include "platform/ConsoleText.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/TempDir.h"

namespace {

using platform::ConsoleText;

constexpr int kTexts = 200;

// Appends `text` one character per write, as long as the hold lasts.
void WriteByCharacters(int fd, const std::string& text) {
    const auto hold = ConsoleText::Hold();
    for (char c : text)
        ASSERT_EQ(::write(fd, &c, 1), 1);
}

TEST(ConsoleTextTest, TextsFromTwoThreadsArriveWhole) {
    testsupport::TempDir dir;
    const std::string path = dir.File("console");
    // Append mode: both writers add at the end of what is there.
    std::FILE* stream = std::fopen(path.c_str(), "ab");
    ASSERT_NE(stream, nullptr);
    const std::string progress = "\nReflashing 12 %\r";
    const std::string notice = "\nThe reflash continues and cannot be interrupted.\n";

    std::thread worker([&] {
        for (int i = 0; i < kTexts; ++i)
            EXPECT_TRUE(ConsoleText::Write(stream, progress));
    });
    for (int i = 0; i < kTexts; ++i)
        WriteByCharacters(::fileno(stream), notice);
    worker.join();
    std::fclose(stream);

    std::string written = testsupport::ReadFile(path);
    int progressSeen = 0;
    int noticesSeen = 0;
    while (!written.empty()) {
        if (written.rfind(progress, 0) == 0) {
            written.erase(0, progress.size());
            ++progressSeen;
        } else if (written.rfind(notice, 0) == 0) {
            written.erase(0, notice.size());
            ++noticesSeen;
        } else {
            FAIL() << "a text was cut by another at: " << written.substr(0, 40);
        }
    }
    EXPECT_EQ(progressSeen, kTexts);
    EXPECT_EQ(noticesSeen, kTexts);
}

TEST(ConsoleTextTest, AStreamThatCannotTakeTheTextIsAFailure) {
    testsupport::TempDir dir;
    const std::string path = dir.File("read-only");
    testsupport::WriteFile(path, "");
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(ConsoleText::Write(stream, "lost\n"));
    std::fclose(stream);
    EXPECT_EQ(testsupport::ReadFile(path), "");
}

#ifndef _WIN32
TEST(ConsoleTextTest, AFullDiskIsAFailure) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(ConsoleText::Write(full, "lost\n"));
    std::fclose(full);
}
#endif

}  // namespace
