/*
 * Turns termination signals into bytes on one process-wide pipe: the constructor makes it if
 * needed and installs the handler, which writes to it. The pipe stays open after the destructor,
 * so later objects reuse it.
 */
#include "platform/posix/TerminationPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 0;
    // write may change errno under the code the signal interrupted.
    const int saved = errno;
    [[maybe_unused]] const auto written = write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationPipe::TerminationPipe() {
    if (g_signalPipe[0] < 0 && pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kCount; ++i)
        sigaction(kSignals[i], &action, &m_previous[i]);
}

TerminationPipe::~TerminationPipe() {
    for (std::size_t i = 0; i < kCount; ++i)
        sigaction(kSignals[i], &m_previous[i], nullptr);
}

int TerminationPipe::Fd() {
    return g_signalPipe[0];
}

}  // namespace platform
