// SIGTERM, SIGINT and SIGHUP as a readable pipe while an object lives: a
// window's loop polls it beside its display and ends as by any other way out,
// so the screen and the input are given back as usual.
#pragma once

#include <signal.h>

#include <cstddef>

namespace platform {

class TerminationPipe {
public:
    TerminationPipe();
    ~TerminationPipe();
    TerminationPipe(const TerminationPipe&) = delete;
    TerminationPipe& operator=(const TerminationPipe&) = delete;

    // Readable once one of the signals came; -1 when no pipe could be made.
    static int Fd();

private:
    static constexpr std::size_t kCount = 3;
    static constexpr int kSignals[kCount] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction m_previous[kCount] {};
};

}  // namespace platform
