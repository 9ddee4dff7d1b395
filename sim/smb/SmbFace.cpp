/*
 * Answers SMBus block transfers from the register model through a table of windows. A block write
 * to a map command ties a window to a register address and length; block reads and writes on that
 * window's own command then reach those registers. Answer is the single entry point: it picks a
 * fault, counts, spends time and hands over to Carry. One channel can be open at a time, tracked
 * by a flag that Channel sets and clears.
 */
#include "sim/smb/SmbFace.h"

#include <cstring>

#include "platform/fake/VirtualClock.h"

namespace sim {

class SmbFace::Channel : public platform::SmbChannel {
public:
    // The face must outlive the channel, whose destructor writes to it.
    explicit Channel(SmbFace& face) : m_face(face) { m_face.m_open = true; }
    ~Channel() override { m_face.m_open = false; }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    bool Transfer(platform::SmbRequest& request) override { return m_face.Answer(request); }

private:
    SmbFace& m_face;
};

SmbFace::SmbFace(RegisterDevice& device, std::uint8_t busAddress)
    : m_device(device), m_busAddress(busAddress) {}

SmbFace::~SmbFace() = default;

std::unique_ptr<platform::SmbChannel> SmbFace::Open() {
    if (m_openFails || m_open)
        return nullptr;
    return std::make_unique<Channel>(*this);
}

void SmbFace::FailNext(std::uint64_t count, SmbFault fault) {
    // Replaces whatever was left of an earlier call instead of adding to it.
    m_failNextCount = count;
    m_failNextFault = fault;
}

void SmbFace::SetTransferTime(platform::VirtualClock* clock, std::int64_t microseconds) {
    // With a null clock, transfers take no time.
    m_clock = clock;
    m_transferMicroseconds = microseconds;
}

bool SmbFace::Answer(platform::SmbRequest& request) {
    // Chosen before the counter goes up, so the fault rule sees 0 for the first transfer.
    const SmbFault fault = NextFault(request);
    ++m_counts.transfers;
    if (m_clock)
        m_clock->AdvanceMicroseconds(m_transferMicroseconds);
    // The call itself fails: no status is set and the device is not touched. Other failures return
    // true with a nonzero status.
    if (fault == SmbFault::CallFails) {
        ++m_counts.failures;
        return false;
    }
    request.status = Carry(request, fault);
    if (request.status != 0)
        ++m_counts.failures;
    return true;
}

SmbFault SmbFace::NextFault(const platform::SmbRequest& request) {
    // Forced faults come first, and the rule is not consulted while they last.
    if (m_failNextCount > 0) {
        --m_failNextCount;
        return m_failNextFault;
    }
    return m_faultRule ? m_faultRule(request, m_counts.transfers) : SmbFault::None;
}

std::uint8_t SmbFace::Carry(platform::SmbRequest& request, SmbFault fault) {
    if (fault == SmbFault::Status)
        return kStatusInjected;
    if (request.address != m_busAddress)
        return kStatusNoAcknowledge;
    const std::uint8_t command = request.command;
    if (request.operation == platform::kSmbBlockWrite) {
        // Command kMapCommandBase + n describes window n, and plain command n then moves its data.
        if (command >= kMapCommandBase && command < kMapCommandBase + kWindowCount)
            return Map(request);
        if (command < kWindowCount)
            return WriteWindow(request);
    } else if (request.operation == platform::kSmbBlockRead && command < kWindowCount) {
        return ReadWindow(request, fault);
    }
    return kStatusBadRequest;
}

std::uint8_t SmbFace::Map(const platform::SmbRequest& request) {
    SmbWindow& window = m_windows[request.command - kMapCommandBase];
    // A window the record does not fully describe covers nothing afterwards.
    window = SmbWindow();
    const std::uint8_t length = request.data[2];
    // The record is address low, address high, length, zero: 0x34, 0x12, 0x08, 0x00 maps 8
    // registers from 0x1234.
    if (request.count != 4 || request.data[3] != 0 || length == 0 ||
        length > platform::SmbRequest::kMaxData)
        return kStatusBadRequest;
    window.mapped = true;
    window.address = static_cast<std::uint16_t>(request.data[0] | (request.data[1] << 8));
    window.length = length;
    ++m_counts.mapRecords;
    return 0;
}

std::uint8_t SmbFace::WriteWindow(const platform::SmbRequest& request) {
    const SmbWindow& window = m_windows[request.command];
    // A window is written whole; a shorter or longer block is refused.
    if (!window.mapped || request.count != window.length)
        return kStatusBadRequest;
    ++m_counts.blockWrites;
    return m_device.WriteRegisters(window.address, request.data, window.length)
               ? 0
               : kStatusDeviceFailed;
}

std::uint8_t SmbFace::ReadWindow(platform::SmbRequest& request, SmbFault fault) {
    const SmbWindow& window = m_windows[request.command];
    // Zeroed before the exits so that a failed read reports no data.
    request.count = 0;
    if (!window.mapped)
        return kStatusBadRequest;
    ++m_counts.blockReads;
    if (!m_device.ReadRegisters(window.address, request.data, window.length))
        return kStatusDeviceFailed;
    // The short fault lowers the count by one although the full window was read. Map refuses a
    // zero length, so this cannot go below zero.
    request.count = fault == SmbFault::Short ? window.length - 1 : window.length;
    return 0;
}

}  // namespace sim
