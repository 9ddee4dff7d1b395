#include "platform/posix/ConsoleUserInterface.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

// Reads what the backend wrote into the pipe.
std::string Drain(int fd) {
    std::string out;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    return out;
}

struct Pipes {
    Pipes() {
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
    }
    ~Pipes() {
        for (int fd : {in[0], in[1], out[0], out[1]})
            ::close(fd);
    }
    int in[2];
    int out[2];
};

TEST(ConsoleUserInterfaceTest, QuestionWithoutATerminalAnswersNo) {
    Pipes p;
    ASSERT_EQ(::write(p.in[1], "y\n", 2), 2);
    platform::ConsoleUserInterface ui(p.in[0], p.out[1]);
    EXPECT_EQ(ui.MessageBox("Continue?", "KorvantelReflash", platform::MB_YESNO), platform::IDNO);
    EXPECT_EQ(ui.MessageBox("Done", "KorvantelReflash", platform::MB_OK), platform::IDOK);
    EXPECT_EQ(ui.MessageBox("Go?", "C", platform::MB_OKCANCEL), platform::IDCANCEL);
    ::close(p.out[1]);
    p.out[1] = ::dup(p.in[1]);
    EXPECT_EQ(Drain(p.out[0]), "KorvantelReflash\nContinue?\nKorvantelReflash\nDone\nC\nGo?\n");
}

TEST(ConsoleUserInterfaceTest, RightToLeftTextIsIsolatedPerLine) {
    Pipes p;
    platform::ConsoleUserInterface ui(p.in[0], p.out[1]);
    ui.MessageBox("a\nb", "c", platform::MB_OK | platform::MB_RTLREADING | platform::MB_RIGHT);
    ::close(p.out[1]);
    p.out[1] = ::dup(p.in[1]);
    EXPECT_EQ(Drain(p.out[0]), "\u2067c\u2069\n\u2067a\u2069\n\u2067b\u2069\n");
}

}  // namespace
