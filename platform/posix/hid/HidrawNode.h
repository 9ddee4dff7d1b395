// One open /dev/hidrawN, whole: its descriptor and the input reports of all
// of its collections. Transfers are bounded by poll and repeated when a signal
// interrupts them.
#pragma once

#include "platform/HidRaw.h"
#include "platform/posix/hid/HidrawIoctls.h"

namespace platform {

class HidrawNode : public HidRawDevice {
public:
    // Takes ownership of the open file descriptor.
    HidrawNode(int fd, HidrawIoctls& ioctls);
    ~HidrawNode() override;
    HidrawNode(const HidrawNode&) = delete;
    HidrawNode& operator=(const HidrawNode&) = delete;

    bool GetAttributes(HidAttributes& attributes) override;
    bool GetReportDescriptor(std::vector<std::uint8_t>& descriptor) override;
    HidTransfer ReadInput(std::uint8_t* buffer, std::uint32_t length,
                          std::uint32_t timeoutMs) override;
    HidTransfer WriteOutput(const std::uint8_t* buffer, std::uint32_t length,
                            std::uint32_t timeoutMs) override;
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override;
    std::int64_t NowMs() override;
    int LastError() const override { return m_lastError; }

private:
    // Waits for `events` until the time limit; 1 ready, 0 timed out, -1 failed.
    int WaitFor(short events, std::uint32_t timeoutMs, std::uint32_t& error) const;
    bool Controlled(bool ok);

    int m_fd;
    HidrawIoctls& m_ioctls;
    int m_lastError = 0;
};

}  // namespace platform
