/*
 * Narrows a raw device's shared report stream to one collection and converts lengths between the
 * two sides. Reads pass through m_scratch, where reports of other collections are dropped and an
 * unnumbered report gains its ID byte; writes are cut to the length declared for their ID. Reads
 * and flushes share m_scratch, so they must not overlap on one port.
 */
#include "platform/HidCollectionPort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// The most bytes one report may carry through a raw device.
constexpr std::size_t kMaxRawReport = 16384;
// A device that keeps sending is not drained for ever.
constexpr int kMaxFlushedReports = 1024;

}  // namespace

HidCollectionPort::HidCollectionPort(std::unique_ptr<HidRawDevice> device,
                                     HidReportDescriptor collection)
    : m_device(std::move(device)),
      m_collection(std::move(collection)),
      m_scratch(kMaxRawReport + 1, 0) {
    // Reads into m_scratch, so it has to come after the buffer is sized.
    FlushInput();
}

bool HidCollectionPort::GetAttributes(HidAttributes& attributes) {
    return m_device->GetAttributes(attributes);
}

bool HidCollectionPort::GetCaps(HidCaps& caps) {
    caps = m_collection.Caps();
    return true;
}

void HidCollectionPort::FlushInput() {
    for (int i = 0; i < kMaxFlushedReports; ++i) {
        // A time limit of 0 takes only what is already waiting. The first read that does not
        // complete, by time-out or by failure, ends the draining.
        const HidTransfer dropped = m_device->ReadInput(m_scratch.data(), kMaxRawReport, 0);
        if (dropped.status != HidTransferStatus::Completed)
            return;
    }
}

bool HidCollectionPort::IsOwnInput(const std::uint8_t* report, std::uint32_t size) const {
    if (size == 0)
        return false;
    return m_collection.ReportByteLength(HidReportType::Input, report[0]) != 0;
}

HidTransfer HidCollectionPort::ReadReport(std::uint8_t* buffer, std::uint32_t length,
                                          std::uint32_t timeoutMs) {
    // An unnumbered device sends its reports without the ID byte the caller expects.
    const std::size_t idBytes = m_collection.UsesReportIds() ? 0 : 1;
    const std::int64_t deadline = m_device->NowMs() + timeoutMs;
    do {
        // Each pass gets only the time left, so other collections' reports cannot stretch the
        // caller's limit. The loop tests at its end, so a limit of 0 still makes one read.
        const std::int64_t left = std::max<std::int64_t>(0, deadline - m_device->NowMs());
        // An unnumbered report is read in from byte 1 and keeps this 0 as its ID; a numbered one
        // overwrites it with its own ID.
        m_scratch[0] = 0;
        const HidTransfer read = m_device->ReadInput(m_scratch.data() + idBytes, kMaxRawReport,
                                                     static_cast<std::uint32_t>(left));
        if (read.status != HidTransferStatus::Completed)
            return read;
        const auto size = read.bytes + static_cast<std::uint32_t>(idBytes);
        if (IsOwnInput(m_scratch.data(), size))
            return Deliver(size, buffer, length);
        // Another collection's report: its reader is elsewhere.
    } while (m_device->NowMs() < deadline);
    return HidOutcome(HidTransferStatus::TimedOut);
}

HidTransfer HidCollectionPort::Deliver(std::uint32_t size, std::uint8_t* buffer,
                                       std::uint32_t length) const {
    std::memset(buffer, 0, length);
    // The size may exceed what was stored, so the copy is capped by both buffers. With a length of
    // 8, a 5-byte report gets three zeros and completes with 8; with a length of 4, four bytes are
    // copied and 5 is returned.
    std::memcpy(buffer, m_scratch.data(), std::min<std::size_t>({size, length, m_scratch.size()}));
    return HidOutcome(HidTransferStatus::Completed, size <= length ? length : size);
}

std::uint32_t HidCollectionPort::WireLength(HidReportType type, const std::uint8_t* buffer,
                                            std::uint32_t length) const {
    if (!buffer || length == 0)
        return 0;
    const std::uint32_t declared = m_collection.ReportByteLength(type, buffer[0]);
    return declared <= length ? declared : 0;
}

HidTransfer HidCollectionPort::WriteReport(const std::uint8_t* buffer, std::uint32_t length,
                                           std::uint32_t timeoutMs) {
    const std::uint32_t wire = WireLength(HidReportType::Output, buffer, length);
    if (wire == 0)
        return HidOutcome(HidTransferStatus::Failed, 0, EINVAL);
    const HidTransfer written = m_device->WriteOutput(buffer, wire, timeoutMs);
    // The caller's buffer may be longer than the report: of 65 bytes with 9 declared, 9 go out and
    // 65 are reported as moved. A short or failed write is returned as the device gave it.
    if (written.status == HidTransferStatus::Completed && written.bytes == wire)
        return HidOutcome(HidTransferStatus::Completed, length);
    return written;
}

bool HidCollectionPort::SetFeature(const std::uint8_t* buffer, std::uint32_t length) {
    const std::uint32_t wire = WireLength(HidReportType::Feature, buffer, length);
    return wire != 0 && m_device->SetFeature(buffer, wire);
}

}  // namespace platform
