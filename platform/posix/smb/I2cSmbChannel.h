// One open i2c-dev adapter carrying SMBus driver requests.
#pragma once

#include <string>
#include <utility>

#include "platform/SmbDriver.h"
#include "platform/posix/smb/I2cIo.h"

union i2c_smbus_data;

namespace platform {

class I2cSmbChannel : public SmbChannel {
public:
    // Takes ownership of the open descriptor of `node`.
    I2cSmbChannel(I2cIo& io, int fd, std::string node = {})
        : m_io(io), m_fd(fd), m_node(std::move(node)) {}
    ~I2cSmbChannel() override { m_io.Close(m_fd); }
    I2cSmbChannel(const I2cSmbChannel&) = delete;
    I2cSmbChannel& operator=(const I2cSmbChannel&) = delete;

    // A bus failure is answered in the status byte (the error number, never
    // 0); the call itself always completes.
    bool Transfer(SmbRequest& request) override;
    DeviceAccessError LastError() const override { return m_lastError; }

private:
    // 0, or the error number of the failed call, which is kept with its name.
    int Failed(const char* call);
    int SelectDevice(std::uint8_t address);
    int BlockCall(std::uint8_t readWrite, std::uint8_t command, union i2c_smbus_data& data);
    int BlockWrite(SmbRequest& request);
    int BlockRead(SmbRequest& request);

    I2cIo& m_io;
    int m_fd;
    std::string m_node;
    DeviceAccessError m_lastError;
    int m_selectedAddress = -1;  // the device address the adapter is set to
};

}  // namespace platform
