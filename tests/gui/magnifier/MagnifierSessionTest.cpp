// KorMagn started where neither an X server nor a Wayland compositor answers:
// it says why on the console and ends with a failure status, without touching
// the toolkit's abort on a Wayland session that is gone.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/TempDir.h"

namespace {

// Runs the magnifier through a shell with DISPLAY unset, and checks that it exits with status 1
// and gives the expected reason on standard error. Each row of the table at the end supplies
// environment words, which the test body joins into one string for RunMagnifier. What comes back
// is the captured text and the exit status, which stays -1 when the pipe could not be opened or
// the command did not exit normally.
struct Outcome {
    int status = -1;
    std::string err;
};

Outcome RunMagnifier(const std::string& environment) {
    // Redirections apply left to right: standard error joins the pipe first, then standard output
    // alone is dropped. A program still running after 20 seconds is ended by timeout, which
    // returns 124, so a hang fails the check for 1.
    const std::string command =
        "env " + environment + " timeout 20 '" KORMAGN_PATH "' 2>&1 >/dev/null";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return outcome;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        outcome.err += buffer;
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

struct SessionCase {
    const char* name;
    // Pasted unquoted after "-u DISPLAY", so options such as "-u WAYLAND_DISPLAY" must come before
    // any NAME=value word, where env stops reading options.
    const char* environment;
    const char* says;
};

class MagnifierSessionTest : public ::testing::TestWithParam<SessionCase> {
protected:
    testsupport::TempDir m_temp;
};

TEST_P(MagnifierSessionTest, SaysWhatItNeedsAndFails) {
    const SessionCase& c = GetParam();
    // A relative name such as wayland-0 is looked up under XDG_RUNTIME_DIR, so the test's own
    // folder keeps a running compositor out of reach.
    const Outcome outcome = RunMagnifier("-u DISPLAY " + std::string(c.environment) +
                                         " XDG_RUNTIME_DIR='" + m_temp.Path() + "'");
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, MagnifierSessionTest,
    ::testing::Values(SessionCase{"WaylandGone", "WAYLAND_DISPLAY=wayland-0",
                                  "the Wayland compositor does not answer"},
                      SessionCase{"WaylandGoneOnTheConsole",
                                  "WAYLAND_DISPLAY=wayland-0 KORVANTEL_UI=console",
                                  "the Wayland compositor does not answer"},
                      SessionCase{"WaylandByPath", "WAYLAND_DISPLAY=/nonexistent/wayland-1",
                                  "the Wayland compositor does not answer"},
                      SessionCase{"WaylandForcedWithoutOne",
                                  "-u WAYLAND_DISPLAY KORVANTEL_MAGNIFIER_BACKEND=wayland",
                                  "the Wayland compositor does not answer"},
                      SessionCase{"X11ForcedInWayland",
                                  "WAYLAND_DISPLAY=wayland-0 KORVANTEL_MAGNIFIER_BACKEND=x11",
                                  "no usable X display"},
                      SessionCase{"UnknownBackend", "KORVANTEL_MAGNIFIER_BACKEND=mir",
                                  "KORVANTEL_MAGNIFIER_BACKEND must be x11 or wayland"},
                      SessionCase{"NoSessionAtAll", "-u WAYLAND_DISPLAY", "no usable X display"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
