// The SMBus driver as the SMB transport uses it: open it, then hand it one
// 37-byte request at a time; the same record carries the answer back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/DeviceAccess.h"

namespace platform {

// One request to the driver, laid out byte for byte as the driver exchanges it.
struct SmbRequest {
    static constexpr std::size_t kMaxData = 32;  // the SMBus block limit

    std::uint8_t status = 0;     // 0 when sent; the driver leaves 0 for success
    std::uint8_t operation = 0;  // kBlockWrite or kBlockRead
    std::uint8_t address = 0;    // SMBus device address
    std::uint8_t command = 0;    // SMBus command code
    std::uint8_t count = 0;      // bytes to write; for a read 0 when sent, bytes returned after
    std::uint8_t data[kMaxData] = {};
};
static_assert(sizeof(SmbRequest) == 37, "the driver exchanges 37-byte records");

enum : std::uint8_t {
    kSmbBlockWrite = 8,
    kSmbBlockRead = 9,
};

// An open connection to the driver; destroying it closes the driver.
class SmbChannel {
public:
    virtual ~SmbChannel() = default;

    // Sends one request and waits for its answer, which replaces the request.
    // False when the call itself fails; a nonzero status byte is the driver's
    // own report that the transfer failed.
    virtual bool Transfer(SmbRequest& request) = 0;
    // Why the last transfer that failed did so, when the channel knows.
    virtual DeviceAccessError LastError() const { return {}; }
};

class SmbDriver {
public:
    virtual ~SmbDriver() = default;

    // Opens the driver for exclusive use; null when it cannot be opened.
    virtual std::unique_ptr<SmbChannel> Open() = 0;
    // Why the last Open returned null, when the driver knows.
    virtual DeviceAccessError LastOpenError() const { return {}; }
};

}  // namespace platform
