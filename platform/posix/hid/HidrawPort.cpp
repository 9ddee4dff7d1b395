/*
 * Fits hidraw reports to the fixed buffer lengths a HidPort caller uses. GetCaps loads and parses
 * the report descriptor; from then on reads gain the missing ID byte of unnumbered reports, and
 * writes and features are cut to their declared length. Before a successful GetCaps, no ID byte is
 * added and buffers go out whole. Reads are padded with zeros in either case, and each transfer
 * waits in WaitFor first.
 */
#include "HidrawPort.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// hidraw hands over at most this many bytes of one report.
constexpr std::size_t kMaxHidrawReport = 16384;

HidTransfer Outcome(HidTransferStatus status, std::uint32_t bytes = 0, std::uint32_t error = 0) {
    HidTransfer transfer;
    transfer.status = status;
    transfer.bytes = bytes;
    transfer.error = error;
    return transfer;
}

}  // namespace

HidrawPort::HidrawPort(int fd, HidrawIoctls& ioctls) : m_fd(fd), m_ioctls(ioctls) {}

HidrawPort::~HidrawPort() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool HidrawPort::GetAttributes(HidAttributes& attributes) {
    return m_ioctls.GetRawInfo(m_fd, attributes);
}

// Parsed once and kept for the life of the port. A failure leaves the flag unset, so the next
// GetCaps tries again.
bool HidrawPort::LoadDescriptor() {
    if (m_descriptorLoaded)
        return true;
    std::vector<std::uint8_t> bytes;
    if (!m_ioctls.GetReportDescriptor(m_fd, bytes) ||
        !m_descriptor.Parse(bytes.data(), bytes.size()))
        return false;
    m_descriptorLoaded = true;
    return true;
}

bool HidrawPort::GetCaps(HidCaps& caps) {
    if (!LoadDescriptor())
        return false;
    caps = m_descriptor.Caps();
    return true;
}

std::uint32_t HidrawPort::WireLength(HidReportType type, const std::uint8_t* buffer,
                                     std::uint32_t length) const {
    if (!m_descriptorLoaded || length == 0)
        return length;
    // The first byte selects the report. If 9 bytes are declared and the caller passes 65, 9 go
    // out. A declared length of 0, or one beyond the buffer, yields the caller's length, so
    // nothing past the buffer is read.
    const std::uint32_t declared = m_descriptor.ReportByteLength(type, buffer[0]);
    return declared != 0 && declared <= length ? declared : length;
}

int HidrawPort::WaitFor(short events, std::uint32_t timeoutMs, std::uint32_t& error) const {
    using Clock = std::chrono::steady_clock;
    // An absolute deadline lets an interrupted poll resume with only the time that is left.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{m_fd, events, 0};
        const int ready =
            ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
        if (ready > 0) {
            // A requested event wins over a hang-up reported with it; error is written only when
            // -1 is returned.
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

HidTransfer HidrawPort::ReadReport(std::uint8_t* buffer, std::uint32_t length,
                                   std::uint32_t timeoutMs) {
    std::uint32_t error = 0;
    const int ready = WaitFor(POLLIN, timeoutMs, error);
    if (ready == 0)
        return Outcome(HidTransferStatus::TimedOut);
    if (ready < 0)
        return Outcome(HidTransferStatus::Failed, 0, error);

    // Unnumbered reports arrive without the ID byte the caller expects.
    const std::size_t idBytes = m_descriptorLoaded && !m_descriptor.UsesReportIds() ? 1 : 0;
    // Zero-filled, and the read starts after the optional ID byte, so an unnumbered report gets ID
    // 0 in front. The full report is read here first because the caller's buffer may be smaller.
    std::vector<std::uint8_t> report(kMaxHidrawReport + idBytes, 0);
    const ssize_t got = ::read(m_fd, report.data() + idBytes, kMaxHidrawReport);
    if (got < 0) {
        // The report was gone again after poll, which is no device failure.
        if (errno == EAGAIN)
            return Outcome(HidTransferStatus::TimedOut);
        return Outcome(HidTransferStatus::Failed, 0, static_cast<std::uint32_t>(errno));
    }
    const std::size_t size = static_cast<std::size_t>(got) + idBytes;
    // For an unnumbered 8-byte report and a 65-byte buffer, size is 9: the ID 0, the 8 bytes, then
    // 56 zeros, reported as 65. With a 5-byte buffer only 5 bytes are copied, but 9 is reported.
    std::memset(buffer, 0, length);
    std::memcpy(buffer, report.data(), std::min<std::size_t>(size, length));
    // A shorter report is padded to the caller's length; a longer one keeps
    // its own size so the caller sees that it does not fit.
    const auto moved = static_cast<std::uint32_t>(size <= length ? length : size);
    return Outcome(HidTransferStatus::Completed, moved);
}

HidTransfer HidrawPort::WriteReport(const std::uint8_t* buffer, std::uint32_t length,
                                    std::uint32_t timeoutMs) {
    std::uint32_t error = 0;
    const int ready = WaitFor(POLLOUT, timeoutMs, error);
    if (ready == 0)
        return Outcome(HidTransferStatus::TimedOut);
    if (ready < 0)
        return Outcome(HidTransferStatus::Failed, 0, error);

    // Both the trimmed and the caller's length are needed: the first goes to the device, the
    // second into the result.
    const std::uint32_t wire = WireLength(HidReportType::Output, buffer, length);
    const ssize_t put = ::write(m_fd, buffer, wire);
    if (put < 0)
        return Outcome(HidTransferStatus::Failed, 0, static_cast<std::uint32_t>(errno));
    const auto written = static_cast<std::uint32_t>(put);
    // A full write is reported in the caller's terms: 65 passed and 9 of 9 written gives 65. A
    // short write, such as 5 of 9, gives the real count.
    return Outcome(HidTransferStatus::Completed, written == wire ? length : written);
}

bool HidrawPort::SetFeature(const std::uint8_t* buffer, std::uint32_t length) {
    // WireLength would pass a zero length through, so an empty report is refused before the
    // control.
    if (length == 0)
        return false;
    return m_ioctls.SetFeature(m_fd, buffer, WireLength(HidReportType::Feature, buffer, length));
}

}  // namespace platform
