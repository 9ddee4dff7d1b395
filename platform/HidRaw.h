// A HID device as the system hands it over whole: its report descriptor and
// one stream of input reports from all of its top-level collections. The
// collection host splits it into one HID device per collection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Hid.h"

namespace platform {

class HidRawDevice {
public:
    virtual ~HidRawDevice() = default;

    virtual bool GetAttributes(HidAttributes& attributes) = 0;
    virtual bool GetReportDescriptor(std::vector<std::uint8_t>& descriptor) = 0;
    // The next input report of any collection as the device sent it: the ID
    // byte first when the device numbers its reports. `bytes` is the report's
    // own size; nothing is written past `length`.
    virtual HidTransfer ReadInput(std::uint8_t* buffer, std::uint32_t length,
                                  std::uint32_t timeoutMs) = 0;
    // Writes one output report exactly as given.
    virtual HidTransfer WriteOutput(const std::uint8_t* buffer, std::uint32_t length,
                                    std::uint32_t timeoutMs) = 0;
    virtual bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) = 0;
    // Milliseconds on the device's own clock, so that one time limit can span
    // several reads.
    virtual std::int64_t NowMs() = 0;
    // The system's error number of the last call that failed, 0 when unknown.
    virtual int LastError() const { return 0; }
};

class HidRawBus {
public:
    virtual ~HidRawBus() = default;

    // The present devices in a stable order; false when the set cannot be had.
    virtual bool EnumerateNodes(std::vector<std::string>& nodes) = 0;
    // Null when the node cannot be opened; `error` then says why.
    virtual std::unique_ptr<HidRawDevice> OpenNode(const std::string& node,
                                                   DeviceAccessError& error) = 0;
};

}  // namespace platform
