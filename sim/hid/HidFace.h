// The emulated touchpad as a raw HID device, as a hidraw node shows it: the
// bytes of its report descriptor and one stream of input reports from all of
// its collections. Its vendor collection speaks the five register reports over
// the register model and sends the model's attention signal as attention
// reports; the other collections are only declared, but can be told to send
// reports of their own in between (noise). Faults on demand.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "platform/Hid.h"
#include "platform/HidRaw.h"
#include "platform/HidReportDescriptor.h"
#include "sim/DeviceTime.h"
#include "sim/RegisterDevice.h"

namespace sim {

enum class HidReplyFault {
    LateReply,       // the reply comes after the late-reply delay
    WrongLength,     // the reply carries one byte less than asked
    DroppedReply,    // no reply at all
    StrayAttention,  // an attention report arrives before the reply
};

struct HidFaceCounters {
    std::uint64_t outputReports = 0;  // write and read-request reports taken
    std::uint64_t writeReports = 0;
    std::uint64_t readRequests = 0;
    std::uint64_t inputReports = 0;  // reports handed to the host
    std::uint64_t attentionReports = 0;
    std::uint64_t readTimeouts = 0;
    std::uint64_t featureReports = 0;
    std::uint64_t noiseReports = 0;  // reports of the other collections sent
};

class HidFace : public platform::HidRawDevice {
public:
    // System error code of a report the device refuses.
    static constexpr std::uint32_t kDeviceError = 0x1F;

    // `clock` is the model's: every report costs the report latency on it and
    // a read that times out costs its whole limit.
    HidFace(RegisterDevice& device, platform::Clock& clock);

    bool GetAttributes(platform::HidAttributes& attributes) override;
    bool GetReportDescriptor(std::vector<std::uint8_t>& descriptor) override;
    platform::HidTransfer ReadInput(std::uint8_t* buffer, std::uint32_t length,
                                    std::uint32_t timeoutMs) override;
    platform::HidTransfer WriteOutput(const std::uint8_t* buffer, std::uint32_t length,
                                      std::uint32_t timeoutMs) override;
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override;
    std::int64_t NowMs() override;

    // Declares another descriptor; false (and the old one kept) when it cannot
    // be read. Only the collection with the read reply report speaks the
    // register reports.
    bool SetDescriptor(const std::vector<std::uint8_t>& descriptor);
    // Before each reply or attention report, this many input reports of the
    // other collections, taken in turn.
    void SetNoiseReports(std::uint32_t count) { m_noiseReports = count; }

    // The read request with this number (0 = the next one) and the `times - 1`
    // after it get the fault.
    void InjectReplyFault(HidReplyFault fault, std::uint32_t afterRequests = 0,
                          std::uint32_t times = 1);
    void SetLateReplyDelayMs(std::uint32_t delayMs) { m_lateReplyDelayMs = delayMs; }
    // Time one report takes on the bus, on top of the model's register access.
    void SetReportLatencyUs(std::uint32_t latencyUs) { m_latencyUs = latencyUs; }
    // Queues an attention report the host has not asked for.
    void QueueAttention(std::uint8_t value);

    bool RmiMode() const { return m_rmiMode; }
    const HidFaceCounters& Counters() const { return m_counters; }
    void ResetCounters() { m_counters = HidFaceCounters(); }
    // The length of the read reply report, ID byte included.
    std::uint32_t ReplyReportLength() const;

private:
    struct Pending {
        std::vector<std::uint8_t> bytes;
        std::int64_t readyAtNs = 0;
        bool noise = false;
    };
    struct ScheduledFault {
        HidReplyFault fault;
        std::uint64_t firstRequest;
        std::uint64_t lastRequest;
    };

    void SpendLatency();
    void FindNoiseReports();
    // Queues a report of the vendor collection, after its noise.
    void Enqueue(std::vector<std::uint8_t> report, std::int64_t readyAtNs);
    void QueueModelAttention();
    bool TakeWrite(const std::uint8_t* report, std::uint32_t length);
    bool TakeReadRequest(const std::uint8_t* report, std::uint32_t length);
    const ScheduledFault* FaultFor(std::uint64_t request) const;
    platform::HidTransfer TimeOut(std::int64_t deadlineNs);
    platform::HidTransfer Deliver(Pending pending, std::uint8_t* buffer, std::uint32_t length);

    RegisterDevice& m_device;
    DeviceTime m_time;
    std::vector<std::uint8_t> m_descriptorBytes;
    platform::HidReportDescriptor m_descriptor;
    // The input reports of the other collections, by ID, with their lengths.
    std::vector<std::pair<std::uint8_t, std::uint32_t>> m_noise;
    std::uint32_t m_noiseReports = 0;
    std::uint64_t m_noiseSent = 0;
    std::deque<Pending> m_pending;
    std::vector<ScheduledFault> m_faults;
    std::uint64_t m_readRequests = 0;
    std::uint32_t m_lateReplyDelayMs = 600;
    std::uint32_t m_latencyUs = 0;
    bool m_rmiMode = false;
    HidFaceCounters m_counters;
};

}  // namespace sim
