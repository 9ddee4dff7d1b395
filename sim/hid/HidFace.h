// The emulated touchpad as a HID device: capabilities from its report
// descriptor, the five vendor reports spoken over the register model, the
// model's attention signal sent as attention reports, and faults on demand.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/Hid.h"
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
};

class HidFace : public platform::HidPort {
public:
    // System error code of a report the device refuses.
    static constexpr std::uint32_t kDeviceError = 0x1F;

    // `clock` is the model's: every report costs the report latency on it and
    // a read that times out costs its whole limit.
    HidFace(RegisterDevice& device, platform::Clock& clock);

    bool GetAttributes(platform::HidAttributes& attributes) override;
    bool GetCaps(platform::HidCaps& caps) override;
    platform::HidTransfer ReadReport(std::uint8_t* buffer, std::uint32_t length,
                                     std::uint32_t timeoutMs) override;
    platform::HidTransfer WriteReport(const std::uint8_t* buffer, std::uint32_t length,
                                      std::uint32_t timeoutMs) override;
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override;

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
    std::uint32_t InputReportLength() const;
    std::uint32_t OutputReportLength() const;

private:
    struct Pending {
        std::vector<std::uint8_t> bytes;
        std::int64_t readyAtNs = 0;
    };
    struct ScheduledFault {
        HidReplyFault fault;
        std::uint64_t firstRequest;
        std::uint64_t lastRequest;
    };

    void SpendLatency();
    void QueueModelAttention();
    bool TakeWrite(const std::uint8_t* report, std::uint32_t length);
    bool TakeReadRequest(const std::uint8_t* report, std::uint32_t length);
    const ScheduledFault* FaultFor(std::uint64_t request) const;
    platform::HidTransfer TimeOut(std::int64_t deadlineNs);
    platform::HidTransfer Deliver(Pending pending, std::uint8_t* buffer, std::uint32_t length);

    RegisterDevice& m_device;
    DeviceTime m_time;
    platform::HidReportDescriptor m_descriptor;
    std::deque<Pending> m_pending;
    std::vector<ScheduledFault> m_faults;
    std::uint64_t m_readRequests = 0;
    std::uint32_t m_lateReplyDelayMs = 600;
    std::uint32_t m_latencyUs = 0;
    bool m_rmiMode = false;
    HidFaceCounters m_counters;
};

}  // namespace sim
