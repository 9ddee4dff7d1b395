// One open /dev/hidrawN. Reads and writes are bounded by poll; reports are
// padded to and trimmed from the lengths the caller works with, as the HID
// class driver of the other platform hands them over.
#pragma once

#include <string>

#include "HidrawIoctls.h"
#include "platform/Hid.h"
#include "platform/HidReportDescriptor.h"

namespace platform {

class HidrawPort : public HidPort {
public:
    // Takes ownership of the open file descriptor.
    HidrawPort(int fd, HidrawIoctls& ioctls);
    ~HidrawPort() override;
    HidrawPort(const HidrawPort&) = delete;
    HidrawPort& operator=(const HidrawPort&) = delete;

    bool GetAttributes(HidAttributes& attributes) override;
    bool GetCaps(HidCaps& caps) override;
    HidTransfer ReadReport(std::uint8_t* buffer, std::uint32_t length,
                           std::uint32_t timeoutMs) override;
    HidTransfer WriteReport(const std::uint8_t* buffer, std::uint32_t length,
                            std::uint32_t timeoutMs) override;
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override;

private:
    bool LoadDescriptor();
    // The bytes of this report on the wire: its declared length when the
    // descriptor names it, else the whole buffer.
    std::uint32_t WireLength(HidReportType type, const std::uint8_t* buffer,
                             std::uint32_t length) const;
    // Waits for `events` until the time limit; 1 ready, 0 timed out, -1 failed.
    int WaitFor(short events, std::uint32_t timeoutMs, std::uint32_t& error) const;

    int m_fd;
    HidrawIoctls& m_ioctls;
    bool m_descriptorLoaded = false;
    HidReportDescriptor m_descriptor;
};

}  // namespace platform
