#include "platform/posix/smb/I2cSmbChannel.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

static_assert(SmbRequest::kMaxData == I2C_SMBUS_BLOCK_MAX);

// The error number of a failed call as a status byte: never 0, at most 255.
std::uint8_t StatusOf(int error) {
    return static_cast<std::uint8_t>(std::clamp(error, 1, 255));
}

}  // namespace

bool I2cSmbChannel::Transfer(SmbRequest& request) {
    int error = SelectDevice(request.address);
    if (error == 0) {
        switch (request.operation) {
            case kSmbBlockWrite:
                error = BlockWrite(request);
                break;
            case kSmbBlockRead:
                error = BlockRead(request);
                break;
            default:
                error = EINVAL;
        }
    }
    request.status = error == 0 ? 0 : StatusOf(error);
    return true;
}

int I2cSmbChannel::Failed(const char* call) {
    const int error = errno ? errno : EIO;
    m_lastError = {m_node, call, error};
    return error;
}

int I2cSmbChannel::SelectDevice(std::uint8_t address) {
    if (m_selectedAddress == address)
        return 0;
    // Not forced: a device a kernel driver has bound is refused rather than shared.
    // EBUSY here: a kernel driver is bound at the address.
    if (m_io.Ioctl(m_fd, I2C_SLAVE, reinterpret_cast<void*>(static_cast<unsigned long>(address))) <
        0)
        return Failed("I2C_SLAVE");
    m_selectedAddress = address;
    return 0;
}

int I2cSmbChannel::BlockCall(std::uint8_t readWrite, std::uint8_t command, i2c_smbus_data& data) {
    i2c_smbus_ioctl_data call{};
    call.read_write = readWrite;
    call.command = command;
    call.size = I2C_SMBUS_BLOCK_DATA;
    call.data = &data;
    if (m_io.Ioctl(m_fd, I2C_SMBUS, &call) < 0)
        return Failed("I2C_SMBUS");
    return 0;
}

int I2cSmbChannel::BlockWrite(SmbRequest& request) {
    if (request.count > SmbRequest::kMaxData)
        return EINVAL;
    i2c_smbus_data data{};
    data.block[0] = request.count;
    std::memcpy(&data.block[1], request.data, request.count);
    return BlockCall(I2C_SMBUS_WRITE, request.command, data);
}

int I2cSmbChannel::BlockRead(SmbRequest& request) {
    request.count = 0;
    i2c_smbus_data data{};
    if (const int error = BlockCall(I2C_SMBUS_READ, request.command, data))
        return error;
    // A device claiming more than a block holds is answering nonsense.
    if (data.block[0] > SmbRequest::kMaxData)
        return EPROTO;
    request.count = data.block[0];
    std::memcpy(request.data, &data.block[1], request.count);
    return 0;
}

}  // namespace platform
