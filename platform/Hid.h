// HID devices as the reflash program needs them: the present devices by path,
// one opened device's attributes and report capabilities, and single whole
// reports moved with a time limit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DeviceAccess.h"

namespace platform {

enum class HidReportType : std::uint32_t { Input = 0, Output = 1, Feature = 2 };

constexpr std::size_t kHidReportTypeCount = 3;

// A main item of one bit per usage (or an array of usage selectors).
struct HidButtonCaps {
    std::uint8_t reportId = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t usageMin = 0;
    std::uint16_t usageMax = 0;
    std::uint16_t reportCount = 0;
};

// A main item carrying values of more than one bit.
struct HidValueCaps {
    std::uint8_t reportId = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t usageMin = 0;
    std::uint16_t usageMax = 0;
    std::uint16_t bitSize = 0;
    std::uint16_t reportCount = 0;
    std::int32_t logicalMin = 0;
    std::int32_t logicalMax = 0;
};

struct HidReportTypeCaps {
    // The largest report of this type plus its ID byte; 0 when there is none.
    std::uint32_t reportByteLength = 0;
    std::vector<HidButtonCaps> buttonCaps;
    std::vector<HidValueCaps> valueCaps;
};

struct HidCaps {
    // The first top-level collection's usage.
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    HidReportTypeCaps types[kHidReportTypeCount];

    HidReportTypeCaps& Of(HidReportType type) { return types[static_cast<std::size_t>(type)]; }
    const HidReportTypeCaps& Of(HidReportType type) const {
        return types[static_cast<std::size_t>(type)];
    }
};

struct HidAttributes {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t versionNumber = 0;
};

enum class HidTransferStatus {
    Completed,    // `bytes` moved
    TimedOut,     // the time limit passed; the transfer was abandoned
    EventFailed,  // the transfer could not be started; `error` says why
    WaitFailed,   // waiting for the transfer failed
    Failed,       // the transfer ended with `error`
};

struct HidTransfer {
    HidTransferStatus status = HidTransferStatus::Failed;
    std::uint32_t bytes = 0;
    std::uint32_t error = 0;
};

inline HidTransfer HidOutcome(HidTransferStatus status, std::uint32_t bytes = 0,
                              std::uint32_t error = 0) {
    return HidTransfer{status, bytes, error};
}

// One open HID device. Closed when destroyed.
class HidPort {
public:
    virtual ~HidPort() = default;

    virtual bool GetAttributes(HidAttributes& attributes) = 0;
    virtual bool GetCaps(HidCaps& caps) = 0;

    // Reads the next input report (ID byte first) into `buffer`, zero-filled up
    // to `length`. A completed read moves `length` bytes; a report longer than
    // `length` completes with its own size but never writes past `length`.
    virtual HidTransfer ReadReport(std::uint8_t* buffer, std::uint32_t length,
                                   std::uint32_t timeoutMs) = 0;
    // Writes one output report of `length` bytes (ID byte first).
    virtual HidTransfer WriteReport(const std::uint8_t* buffer, std::uint32_t length,
                                    std::uint32_t timeoutMs) = 0;
    // Sends one feature report of `length` bytes (ID byte first).
    virtual bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) = 0;
    // Drops the input reports that arrived before now.
    virtual void FlushInput() {}
};

// The system's HID devices.
class HidHost {
public:
    virtual ~HidHost() = default;

    // The paths of the present HID devices in a stable order; false when the
    // set of devices cannot be had.
    virtual bool EnumerateDevices(std::vector<std::string>& paths) = 0;
    // Opens a path for reading and writing; null when it cannot be opened.
    virtual std::unique_ptr<HidPort> Open(const std::string& path) = 0;
    // Why the last Open returned null.
    virtual DeviceAccessError LastOpenError() const { return {}; }
};

}  // namespace platform
