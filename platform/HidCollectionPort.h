// One top-level collection of a raw HID device, opened as a HID device of its
// own: that collection's capabilities and report lengths, and only its input
// reports; the reports of the device's other collections never reach the
// reader.
#pragma once

#include <memory>
#include <vector>

#include "platform/Hid.h"
#include "platform/HidRaw.h"
#include "platform/HidReportDescriptor.h"

namespace platform {

class HidCollectionPort : public HidPort {
public:
    // Input reports waiting on the device when it is opened are dropped.
    HidCollectionPort(std::unique_ptr<HidRawDevice> device, HidReportDescriptor collection);

    bool GetAttributes(HidAttributes& attributes) override;
    bool GetCaps(HidCaps& caps) override;
    // Reads this collection's next input report, padded to `length` (ID byte
    // 0 first when the device does not number its reports). A longer report
    // completes with its own size but never writes past `length`.
    HidTransfer ReadReport(std::uint8_t* buffer, std::uint32_t length,
                           std::uint32_t timeoutMs) override;
    // Reports go out at the length the collection declares for their ID; an
    // ID the collection does not declare is refused.
    HidTransfer WriteReport(const std::uint8_t* buffer, std::uint32_t length,
                            std::uint32_t timeoutMs) override;
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override;
    void FlushInput() override;

private:
    // Declared length of the report in `buffer` when it fits, else 0.
    std::uint32_t WireLength(HidReportType type, const std::uint8_t* buffer,
                             std::uint32_t length) const;
    bool IsOwnInput(const std::uint8_t* report, std::uint32_t size) const;
    HidTransfer Deliver(std::uint32_t size, std::uint8_t* buffer, std::uint32_t length) const;

    std::unique_ptr<HidRawDevice> m_device;
    HidReportDescriptor m_collection;
    // One report as read, with room for the ID byte an unnumbered device omits.
    std::vector<std::uint8_t> m_scratch;
};

}  // namespace platform
