/*
 * Answers HID traffic from the register model. WriteOutput sorts reports by ID: a write goes
 * straight to the registers, while a read request has its registers read at once and the reply
 * placed in m_pending. ReadInput later takes the front entry, moving the clock on to the moment
 * that entry is ready. Enqueue puts noise ahead of what it queues, drawn from a list
 * FindNoiseReports derives from the descriptor, so SetDescriptor has to rebuild that list.
 * Replies, attention reports and noise share the one queue and leave it strictly in order.
 */
#include "sim/hid/HidFace.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "sim/hid/TouchpadHidDescriptor.h"

namespace sim {

namespace {

// The IDs are fixed here, but report lengths come from the current descriptor, so WriteOutput
// refuses a write or read request that a replacement descriptor does not declare.
constexpr std::uint8_t kWriteRegistersId = 0x09;
constexpr std::uint8_t kReadRequestId = 0x0A;
constexpr std::uint8_t kReadReplyId = 0x0B;
constexpr std::uint8_t kAttentionId = 0x0C;
constexpr std::uint8_t kRmiModeId = 0x0F;
// The value byte of an attention report the model raised.
constexpr std::uint8_t kModelAttentionValue = 0x01;

constexpr std::uint16_t kVendorId = 0x2F4A;
constexpr std::uint16_t kProductId = 0x0911;
constexpr std::uint16_t kVersion = 0x0100;

// The address is stored low byte first: bytes 0x34, 0x12 give 0x1234. The report must hold at
// least four bytes.
std::uint16_t AddressOf(const std::uint8_t* report) {
    return static_cast<std::uint16_t>(report[2] | (report[3] << 8));
}

}  // namespace

HidFace::HidFace(RegisterDevice& device, platform::Clock& clock) : m_device(device), m_time(clock) {
    SetDescriptor(std::vector<std::uint8_t>(kTouchpadHidDescriptor,
                                            kTouchpadHidDescriptor + kTouchpadHidDescriptorSize));
}

bool HidFace::SetDescriptor(const std::vector<std::uint8_t>& descriptor) {
    platform::HidReportDescriptor parsed;
    // Parsing into a local leaves the bytes, the parsed form and the noise list untouched on
    // failure.
    if (!parsed.Parse(descriptor.data(), descriptor.size()))
        return false;
    m_descriptorBytes = descriptor;
    m_descriptor = std::move(parsed);
    // Must follow the assignment above, since it walks m_descriptor. Reports already queued stay
    // as they were built.
    FindNoiseReports();
    return true;
}

void HidFace::FindNoiseReports() {
    m_noise.clear();
    for (const platform::HidReportDescriptor& collection : m_descriptor.Collections()) {
        // A collection counts as the vendor one when it declares the read reply as input. With the
        // built-in descriptor that leaves the mouse collection, which yields ID 2 with 5 bytes:
        // the ID, one byte of buttons and three of movement.
        if (collection.ReportByteLength(platform::HidReportType::Input, kReadReplyId) != 0)
            continue;  // the vendor collection
        // The counter is wider than a byte because a std::uint8_t would wrap after 0xFF and the
        // loop would not end.
        for (unsigned id = 0; id <= 0xFF; ++id) {
            const auto reportId = static_cast<std::uint8_t>(id);
            const std::uint32_t length =
                collection.ReportByteLength(platform::HidReportType::Input, reportId);
            if (length != 0)
                m_noise.emplace_back(reportId, length);
        }
    }
}

bool HidFace::GetReportDescriptor(std::vector<std::uint8_t>& descriptor) {
    descriptor = m_descriptorBytes;
    return true;
}

std::int64_t HidFace::NowMs() {
    // Division drops the fraction: 1,999,999 ns reads as 1 ms.
    return m_time.NowNs() / 1'000'000;
}

void HidFace::Enqueue(std::vector<std::uint8_t> report, std::int64_t readyAtNs) {
    // The emptiness test also protects the modulo below from dividing by zero. m_noiseSent carries
    // over between calls, so the rotation continues: with two noise reports and a count of 3, one
    // call sends entries 0, 1, 0 and the next starts at 1.
    for (std::uint32_t i = 0; i < m_noiseReports && !m_noise.empty(); ++i) {
        const auto& [id, length] = m_noise[m_noiseSent % m_noise.size()];
        // Touch data that changes from report to report; an unnumbered
        // report goes without its ID byte.
        std::vector<std::uint8_t> noise(length, static_cast<std::uint8_t>(0x40 + m_noiseSent));
        // FindNoiseReports keeps nonzero lengths only, so byte 0 exists. The length counts the ID
        // byte, which is why an unnumbered report loses one byte here.
        if (m_descriptor.UsesReportIds())
            noise[0] = id;
        else
            noise.erase(noise.begin());
        ++m_noiseSent;
        // Noise is ready at once, even when the report behind it is delayed.
        m_pending.push_back({std::move(noise), m_time.NowNs(), true});
    }
    m_pending.push_back({std::move(report), readyAtNs});
}

bool HidFace::GetAttributes(platform::HidAttributes& attributes) {
    attributes.vendorId = kVendorId;
    attributes.productId = kProductId;
    attributes.versionNumber = kVersion;
    return true;
}

std::uint32_t HidFace::ReplyReportLength() const {
    return m_descriptor.ReportByteLength(platform::HidReportType::Input, kReadReplyId);
}

void HidFace::SpendLatency() {
    // Widened before multiplying, because in 32 bits a latency above about 4.29 seconds would
    // overflow.
    m_time.Elapse(static_cast<std::int64_t>(m_latencyUs) * 1000);
}

void HidFace::InjectReplyFault(HidReplyFault fault, std::uint32_t afterRequests,
                               std::uint32_t times) {
    // Without this exit, zero times with first at 0 would wrap the last request to the largest
    // value and the fault would hit every request.
    if (times == 0)
        return;
    // Stored as absolute request numbers. After 5 requests, afterRequests 2 and times 3 cover
    // numbers 7, 8 and 9. ResetCounters leaves m_readRequests alone, so it does not shift the
    // schedule.
    const std::uint64_t first = m_readRequests + afterRequests;
    m_faults.push_back({fault, first, first + times - 1});
}

void HidFace::QueueAttention(std::uint8_t value) {
    Enqueue({kAttentionId, value}, m_time.NowNs());
}

void HidFace::QueueModelAttention() {
    // The zero limit means a write or read request does not wait here for a signal.
    if (m_device.AttentionPending() && m_device.WaitForAttention(0))
        QueueAttention(kModelAttentionValue);
}

// Where ranges overlap, the fault injected first wins. The pointer refers into m_faults, so it
// must not be kept across an InjectReplyFault call.
const HidFace::ScheduledFault* HidFace::FaultFor(std::uint64_t request) const {
    for (const ScheduledFault& fault : m_faults)
        if (request >= fault.firstRequest && request <= fault.lastRequest)
            return &fault;
    return nullptr;
}

platform::HidTransfer HidFace::WriteOutput(const std::uint8_t* buffer, std::uint32_t length,
                                           std::uint32_t) {
    // Spent before the checks, so a refused report costs bus time too.
    SpendLatency();
    if (!buffer || length == 0)
        return platform::HidOutcome(platform::HidTransferStatus::Failed, 0, kDeviceError);
    const std::uint32_t declared =
        m_descriptor.ReportByteLength(platform::HidReportType::Output, buffer[0]);
    // A longer buffer is accepted, a shorter one is not. The built-in read request needs 4 bytes:
    // the ID plus three.
    if (declared == 0 || length < declared)
        return platform::HidOutcome(platform::HidTransferStatus::Failed, 0, kDeviceError);
    ++m_counters.outputReports;
    bool taken = false;
    if (buffer[0] == kWriteRegistersId)
        taken = TakeWrite(buffer, length);
    else if (buffer[0] == kReadRequestId)
        taken = TakeReadRequest(buffer, length);
    if (!taken)
        return platform::HidOutcome(platform::HidTransferStatus::Failed, 0, kDeviceError);
    return platform::HidOutcome(platform::HidTransferStatus::Completed, length);
}

bool HidFace::TakeWrite(const std::uint8_t* report, std::uint32_t length) {
    ++m_counters.writeReports;
    const std::uint32_t count = report[1];
    // Data starts at byte 4, after ID, count and address. In a 64-byte report a count of 60 fits
    // and 61 is refused.
    if (4 + count > length)
        return false;
    const bool written = m_device.WriteRegisters(AddressOf(report), report + 4, count);
    // Runs after the write, so attention raised by the write itself is picked up, and also when
    // the write failed.
    QueueModelAttention();
    return written;
}

bool HidFace::TakeReadRequest(const std::uint8_t* report, std::uint32_t) {
    // The number is used up before any early exit, so unanswered requests advance the fault
    // schedule as well. Every path returns true: the host notices a missing reply as a read
    // timeout, not as a failed write.
    const std::uint64_t request = m_readRequests++;
    ++m_counters.readRequests;
    QueueModelAttention();

    std::uint32_t count = report[1];
    // The reply spends two bytes on ID and count, so the built-in 64-byte report carries up to 62
    // registers. If the descriptor has no reply report, the length is 0 and no request is
    // answered.
    if (count + 2 > ReplyReportLength())
        return true;  // a reply this long does not exist: the request goes unanswered
    std::vector<std::uint8_t> reply(2 + count, 0);
    reply[0] = kReadReplyId;
    if (!m_device.ReadRegisters(AddressOf(report), reply.data() + 2, count))
        return true;  // the device does not answer

    // Taken after the register access, so time the model spent on it is already included.
    std::int64_t readyAt = m_time.NowNs();
    if (const ScheduledFault* fault = FaultFor(request)) {
        switch (fault->fault) {
            case HidReplyFault::LateReply:
                // A ReadInput whose limit ends earlier times out and leaves the reply queued, so a
                // later read can still receive it.
                readyAt += static_cast<std::int64_t>(m_lateReplyDelayMs) * 1'000'000;
                break;
            case HidReplyFault::WrongLength:
                // A request for 8 bytes gets a count of 7 in a 9-byte report. A count of zero
                // stays zero.
                if (count > 0)
                    --count;
                reply.resize(2 + count);
                break;
            case HidReplyFault::DroppedReply:
                return true;
            case HidReplyFault::StrayAttention:
                // Queued before the reply, and it brings its own noise because it passes through
                // Enqueue.
                QueueAttention(kModelAttentionValue);
                break;
        }
    }
    // Filled in after the switch so that it matches a shortened reply.
    reply[1] = static_cast<std::uint8_t>(count);
    Enqueue(std::move(reply), readyAt);
    return true;
}

platform::HidTransfer HidFace::ReadInput(std::uint8_t* buffer, std::uint32_t length,
                                         std::uint32_t timeoutMs) {
    if (!buffer)
        return platform::HidOutcome(platform::HidTransferStatus::Failed, 0, kDeviceError);
    const std::int64_t deadline = m_time.NowNs() + static_cast<std::int64_t>(timeoutMs) * 1'000'000;
    // The model is asked for attention only when nothing is queued; queued reports go first.
    if (m_pending.empty()) {
        if (!m_device.WaitForAttention(timeoutMs))
            return TimeOut(deadline);
        QueueAttention(kModelAttentionValue);
    }
    Pending& next = m_pending.front();
    // The entry stays at the front and holds back those behind it. With no latency, a reply due in
    // 600 ms and reads limited to 100 ms, five reads time out and the sixth delivers, since a
    // report ready exactly at the deadline counts as in time.
    if (next.readyAtNs > deadline)
        return TimeOut(deadline);
    m_time.ElapseUntil(next.readyAtNs);
    // Moved out first, because pop_front destroys the element that next refers to.
    Pending pending = std::move(next);
    m_pending.pop_front();
    // The flag is tested before the first byte, since a noise report may happen to start with the
    // attention ID.
    if (pending.noise)
        ++m_counters.noiseReports;
    else if (!pending.bytes.empty() && pending.bytes[0] == kAttentionId)
        ++m_counters.attentionReports;
    return Deliver(std::move(pending), buffer, length);
}

platform::HidTransfer HidFace::TimeOut(std::int64_t deadlineNs) {
    // Goes to the absolute deadline, so time already spent since ReadInput began counts towards
    // the limit.
    m_time.ElapseUntil(deadlineNs);
    ++m_counters.readTimeouts;
    return platform::HidOutcome(platform::HidTransferStatus::TimedOut);
}

platform::HidTransfer HidFace::Deliver(Pending pending, std::uint8_t* buffer,
                                       std::uint32_t length) {
    SpendLatency();
    ++m_counters.inputReports;
    // Clears the whole buffer so that no old bytes remain behind a report shorter than it.
    std::memset(buffer, 0, length);
    const std::size_t size = pending.bytes.size();
    std::memcpy(buffer, pending.bytes.data(), std::min<std::size_t>(size, length));
    // As a raw device: the report's own size, however much room was given.
    return platform::HidOutcome(platform::HidTransferStatus::Completed,
                                static_cast<std::uint32_t>(size));
}

bool HidFace::SetFeature(const std::uint8_t* buffer, std::uint32_t length) {
    SpendLatency();
    if (!buffer || length < 2 || buffer[0] != kRmiModeId)
        return false;
    ++m_counters.featureReports;
    // Any nonzero value turns the mode on. The flag is just kept for RmiMode(); reads and writes
    // here do not depend on it.
    m_rmiMode = buffer[1] != 0;
    return true;
}

}  // namespace sim
