// The emulated touchpad's SMB face: an SMBus driver whose one device answers
// at its bus address with eight register windows. A map record written to
// command 0x80 + n points window n at a register block; a block read or write
// on command n then moves that block. Faults are injected per request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/SmbDriver.h"
#include "sim/RegisterDevice.h"

namespace platform {
class VirtualClock;
}

namespace sim {

enum class SmbFault {
    None,
    Status,     // the driver answers a nonzero status; nothing reaches the device
    Short,      // a read answers one byte fewer than the window holds
    CallFails,  // the driver call itself fails
};

struct SmbFaceCounts {
    std::uint64_t transfers = 0;    // every request the driver was handed
    std::uint64_t mapRecords = 0;   // map records that reached the device
    std::uint64_t blockReads = 0;   // window reads that reached the device
    std::uint64_t blockWrites = 0;  // window writes that reached the device
    std::uint64_t failures = 0;     // requests answered with a failure
};

struct SmbWindow {
    bool mapped = false;
    std::uint16_t address = 0;
    std::uint8_t length = 0;
};

class SmbFace : public platform::SmbDriver {
public:
    static constexpr std::uint8_t kDefaultBusAddress = 0x2C;
    static constexpr std::size_t kWindowCount = 8;
    static constexpr std::uint8_t kMapCommandBase = 0x80;

    // Status bytes of a failed answer.
    enum : std::uint8_t {
        kStatusInjected = 1,
        kStatusNoAcknowledge = 2,  // no device at that address
        kStatusBadRequest = 3,     // the device refused the command or its length
        kStatusDeviceFailed = 4,   // the register access failed
    };

    // Decides the fault for each request; the index counts every request from 0.
    using FaultRule =
        std::function<SmbFault(const platform::SmbRequest& request, std::uint64_t index)>;

    // The device must outlive the face and every channel it opens.
    explicit SmbFace(RegisterDevice& device, std::uint8_t busAddress = kDefaultBusAddress);
    ~SmbFace() override;

    // One channel at a time, as the driver opens without sharing.
    std::unique_ptr<platform::SmbChannel> Open() override;

    // What the driver does with one request.
    bool Answer(platform::SmbRequest& request);

    void SetOpenFails(bool fails) { m_openFails = fails; }
    void SetFaultRule(FaultRule rule) { m_faultRule = std::move(rule); }
    // The next `count` requests meet `fault`.
    void FailNext(std::uint64_t count, SmbFault fault);
    // Each request costs this much virtual time (the bus is not instant).
    void SetTransferTime(platform::VirtualClock* clock, std::int64_t microseconds);

    const SmbFaceCounts& Counts() const { return m_counts; }
    void ResetCounts() { m_counts = SmbFaceCounts(); }
    const SmbWindow& Window(std::size_t index) const { return m_windows[index]; }
    std::uint8_t BusAddress() const { return m_busAddress; }
    bool IsOpen() const { return m_open; }

private:
    class Channel;

    SmbFault NextFault(const platform::SmbRequest& request);
    std::uint8_t Carry(platform::SmbRequest& request, SmbFault fault);
    std::uint8_t Map(const platform::SmbRequest& request);
    std::uint8_t WriteWindow(const platform::SmbRequest& request);
    std::uint8_t ReadWindow(platform::SmbRequest& request, SmbFault fault);

    RegisterDevice& m_device;
    std::uint8_t m_busAddress;
    bool m_open = false;
    bool m_openFails = false;
    FaultRule m_faultRule;
    std::uint64_t m_failNextCount = 0;
    SmbFault m_failNextFault = SmbFault::None;
    platform::VirtualClock* m_clock = nullptr;
    std::int64_t m_transferMicroseconds = 0;
    SmbFaceCounts m_counts;
    SmbWindow m_windows[kWindowCount];
};

}  // namespace sim
