/*
 * Calls the console backend's MessageBox with pipes in place of the three standard streams and
 * checks which text lands on which stream. The fixture owns the pipes, Ui() builds a backend on
 * the ends a program would use, and Drain reads back what arrived at the other ends. Plain reports
 * are expected on standard output without their caption; errors, warnings and questions go to
 * standard error with it. Further cases cover unanswered questions, right-to-left text and a
 * standard output that refuses the write.
 */
#include "platform/posix/ConsoleUserInterface.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

using namespace platform;

// A pipe for each stream: the backend's input, its standard output and error.
class ConsoleUserInterfaceTest : public ::testing::Test {
protected:
    ConsoleUserInterfaceTest() {
        for (int* p : {in, out, err}) {
            // The read ends are non-blocking because the write ends stay open: a read of an empty
            // pipe would otherwise wait forever instead of ending Drain. EXPECT is used since
            // ASSERT cannot return from a constructor.
            EXPECT_EQ(::pipe(p), 0);
            ::fcntl(p[0], F_SETFL, O_NONBLOCK);
        }
    }
    ~ConsoleUserInterfaceTest() override {
        for (int* p : {in, out, err}) {
            ::close(p[0]);
            ::close(p[1]);
        }
    }
    ConsoleUserInterface Ui() { return ConsoleUserInterface(in[0], out[1], err[1]); }

    // Takes what the pipe holds now and leaves it empty, so a later call sees just the newer text.
    static std::string Drain(int fd) {
        std::string text;
        char buffer[512];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

    int in[2];
    int out[2];
    int err[2];
};

TEST_F(ConsoleUserInterfaceTest, ReportsGoToStandardOutputEverythingElseToStandardError) {
    const struct {
        std::uint32_t style;
        const char* out;
        const char* err;
    } cases[] = {
        {MB_OK | MB_ICONINFORMATION, "Current FW ID:  1000\n", ""},
        {MB_OK, "Current FW ID:  1000\n", ""},
        {MB_OK | MB_ICONERROR, "", "Caption\nCurrent FW ID:  1000\n"},
        {MB_OK | MB_ICONWARNING, "", "Caption\nCurrent FW ID:  1000\n"},
        // A question is for the person even with the information icon.
        {MB_YESNO | MB_ICONINFORMATION, "", "Caption\nCurrent FW ID:  1000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        auto ui = Ui();
        ui.MessageBox("Current FW ID:  1000", "Caption", c.style);
        // The pipe is no terminal, so the question is not even asked.
        EXPECT_EQ(Drain(out[0]), c.out);
        EXPECT_EQ(Drain(err[0]), c.err);
    }
}

TEST_F(ConsoleUserInterfaceTest, QuestionWithoutATerminalAnswersNo) {
    // An answer lies ready in the pipe, so a backend that read it without first checking for a
    // terminal would return IDYES and fail.
    ASSERT_EQ(::write(in[1], "y\n", 2), 2);
    auto ui = Ui();
    EXPECT_EQ(ui.MessageBox("Continue?", "KorvantelReflash", MB_YESNO), IDNO);
    // The refusal follows the buttons: IDNO for a yes/no box, IDCANCEL here.
    EXPECT_EQ(ui.MessageBox("Go?", "C", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(ui.MessageBox("Done", "KorvantelReflash", MB_OK), IDOK);
    EXPECT_EQ(Drain(err[0]), "KorvantelReflash\nContinue?\nC\nGo?\n");
    EXPECT_EQ(Drain(out[0]), "Done\n");
}

TEST_F(ConsoleUserInterfaceTest, RightToLeftTextIsIsolatedPerLine) {
    auto ui = Ui();
    ui.MessageBox("a\nb", "c", MB_OK | MB_ICONERROR | MB_RTLREADING | MB_RIGHT);
    // U+2067 opens a right-to-left isolate and U+2069 closes it. An isolate does not reach past
    // the end of its paragraph, so each line, the caption included, needs its own pair.
    EXPECT_EQ(Drain(err[0]), "\u2067c\u2069\n\u2067a\u2069\n\u2067b\u2069\n");
    ui.MessageBox("a\nb", "c", MB_OK | MB_RTLREADING | MB_RIGHT);
    EXPECT_EQ(Drain(out[0]), "\u2067a\u2069\n\u2067b\u2069\n");
}

TEST_F(ConsoleUserInterfaceTest, EmptyReportIsOneEmptyLine) {
    auto ui = Ui();
    ui.MessageBox("", "Caption", MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(Drain(out[0]), "\n");
}

// A report that cannot be written is said once on standard error and
// remembered; a box meant for the person does not count as lost.
TEST_F(ConsoleUserInterfaceTest, ReportThatCannotBeWrittenIsToldAndRemembered) {
    // Writes to this device fail with ENOSPC, which gives the message text expected below.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    ConsoleUserInterface ui(in[0], full, err[1]);
    // Goes to the working error pipe, so the full standard output must not count against it.
    ui.MessageBox("Reflash failed.", "Caption", MB_OK | MB_ICONERROR);
    EXPECT_FALSE(ui.ReportLost());
    ui.MessageBox("Current FW ID:  1000", "Caption", MB_OK | MB_ICONINFORMATION);
    EXPECT_TRUE(ui.ReportLost());
    ui.MessageBox("Current FW ID:  1000", "Caption", MB_OK | MB_ICONINFORMATION);
    EXPECT_TRUE(ui.ReportLost());
    // Two reports failed, but the notice appears once.
    EXPECT_EQ(Drain(err[0]),
              "Caption\nReflash failed.\n"
              "The answer could not be written to standard output: No space left on device\n");
    ::close(full);
}

TEST_F(ConsoleUserInterfaceTest, WrittenReportIsNotLost) {
    auto ui = Ui();
    ui.MessageBox("Current FW ID:  1000", "Caption", MB_OK | MB_ICONINFORMATION);
    EXPECT_FALSE(ui.ReportLost());
    EXPECT_EQ(Drain(out[0]), "Current FW ID:  1000\n");
}

}  // namespace
