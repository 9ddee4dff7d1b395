// Standard descriptors that a program was started without are given the null
// device, so the files it opens next get numbers above them.
#include "platform/StandardDescriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// `name` becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
struct Case {
    const char* name;
    std::vector<int> closed;
};

// What descriptors 0, 1 and 2 and the next file opened are, as the child saw
// them after the helper ran: one line each.
std::string RunWithClosed(const std::vector<int>& closed) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        // Closed in the child alone, so the test runner keeps its own descriptors. The answer
        // travels by pipe, since standard output may be among those closed.
        for (int fd : closed)
            ::close(fd);
        std::string said = platform::OpenClosedStandardDescriptors() ? "" : "failed\n";
        for (int fd = 0; fd <= 2; ++fd) {
            // With an error code, a descriptor that is still closed gives an empty line instead of
            // an exception.
            std::error_code error;
            said += std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error)
                        .string() +
                    "\n";
        }
        // open returns the lowest free number, so any gap left among 0 to 2 would be filled here.
        const int next = ::open("/proc/self/stat", O_RDONLY);
        said += next > 2 ? "next above 2\n" : "next on " + std::to_string(next) + "\n";
        [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string said;
    char buffer[256];
    ssize_t got = 0;
    // Reading ends when no write end is left open. The parent had to close its own first, or it
    // would wait forever after the child's exit.
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    ::waitpid(pid, nullptr, 0);
    return said;
}

std::string Target(int fd) {
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
}

class StandardDescriptorsTest : public ::testing::TestWithParam<Case> {};

TEST_P(StandardDescriptorsTest, ClosedOnesGetTheNullDeviceAndOpenOnesStayAsTheyAre) {
    const std::vector<int>& closed = GetParam().closed;
    std::string expected;
    for (int fd = 0; fd <= 2; ++fd) {
        const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
        // The child inherits its descriptors, so those left open must lead where the parent's do.
        expected += (wasClosed ? std::string("/dev/null") : Target(fd)) + "\n";
    }
    expected += "next above 2\n";
    EXPECT_EQ(RunWithClosed(closed), expected);
}

INSTANTIATE_TEST_SUITE_P(Closed, StandardDescriptorsTest,
                         ::testing::Values(Case{"None", {}}, Case{"Input", {0}},
                                           Case{"Output", {1}}, Case{"Error", {2}},
                                           Case{"OutputAndError", {1, 2}}, Case{"All", {0, 1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
