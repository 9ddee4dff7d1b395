/*
 * Carries out transfers on one hidraw descriptor without changing the reports. Reads and writes
 * first wait in WaitFor, then make the system call, and report the result as a HidTransfer with
 * its own error. The control calls go through the ioctls object instead and leave their errno in
 * m_lastError, which transfers do not touch.
 */
#include "platform/posix/hid/HidrawNode.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace platform {

HidrawNode::HidrawNode(int fd, HidrawIoctls& ioctls) : m_fd(fd), m_ioctls(ioctls) {}

HidrawNode::~HidrawNode() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// The control runs while the argument is evaluated, so errno is still its own here. Nothing may
// come between the two.
bool HidrawNode::Controlled(bool ok) {
    m_lastError = ok ? 0 : errno;
    return ok;
}

bool HidrawNode::GetAttributes(HidAttributes& attributes) {
    return Controlled(m_ioctls.GetRawInfo(m_fd, attributes));
}

bool HidrawNode::GetReportDescriptor(std::vector<std::uint8_t>& descriptor) {
    return Controlled(m_ioctls.GetReportDescriptor(m_fd, descriptor));
}

bool HidrawNode::SetFeature(const std::uint8_t* buffer, std::uint32_t length) {
    // Refused before any control is sent, so m_lastError keeps its earlier value.
    if (!buffer || length == 0)
        return false;
    return Controlled(m_ioctls.SetFeature(m_fd, buffer, length));
}

// Steady time is unaffected by changes to the wall clock; only differences between two readings
// mean anything.
std::int64_t HidrawNode::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int HidrawNode::WaitFor(short events, std::uint32_t timeoutMs, std::uint32_t& error) const {
    using Clock = std::chrono::steady_clock;
    // Fixed once, so signals cannot stretch the wait: with 100 ms and an interruption after 30,
    // the next poll gets about 70. A passed deadline is clamped to 0, because poll takes a
    // negative timeout as endless.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{m_fd, events, 0};
        const int ready =
            ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
        if (ready > 0) {
            // Tested before the failure case, so input still queued when the device hangs up
            // counts as ready.
            if (entry.revents & events)
                return 1;
            error = ENODEV;  // hung up or gone
            return -1;
        }
        if (ready == 0)
            return 0;
        if (errno != EINTR) {
            error = static_cast<std::uint32_t>(errno);
            return -1;
        }
    }
}

HidTransfer HidrawNode::ReadInput(std::uint8_t* buffer, std::uint32_t length,
                                  std::uint32_t timeoutMs) {
    std::uint32_t error = 0;
    const int ready = WaitFor(POLLIN, timeoutMs, error);
    if (ready == 0)
        return HidOutcome(HidTransferStatus::TimedOut);
    if (ready < 0)
        return HidOutcome(HidTransferStatus::Failed, 0, error);
    ssize_t got = 0;
    do
        got = ::read(m_fd, buffer, length);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        // Readiness can be gone by the time of the read; on a non-blocking descriptor that counts
        // as no report in time.
        if (errno == EAGAIN)
            return HidOutcome(HidTransferStatus::TimedOut);
        return HidOutcome(HidTransferStatus::Failed, 0, static_cast<std::uint32_t>(errno));
    }
    return HidOutcome(HidTransferStatus::Completed, static_cast<std::uint32_t>(got));
}

HidTransfer HidrawNode::WriteOutput(const std::uint8_t* buffer, std::uint32_t length,
                                    std::uint32_t timeoutMs) {
    std::uint32_t error = 0;
    const int ready = WaitFor(POLLOUT, timeoutMs, error);
    if (ready == 0)
        return HidOutcome(HidTransferStatus::TimedOut);
    if (ready < 0)
        return HidOutcome(HidTransferStatus::Failed, 0, error);
    ssize_t put = 0;
    do
        put = ::write(m_fd, buffer, length);
    while (put < 0 && errno == EINTR);
    if (put < 0)
        return HidOutcome(HidTransferStatus::Failed, 0, static_cast<std::uint32_t>(errno));
    // The count may be below length and is still Completed, so the caller has to compare it.
    return HidOutcome(HidTransferStatus::Completed, static_cast<std::uint32_t>(put));
}

}  // namespace platform
