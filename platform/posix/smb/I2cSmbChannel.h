// One open i2c-dev adapter carrying SMBus driver requests.
#pragma once

#include "I2cIo.h"
#include "platform/SmbDriver.h"

union i2c_smbus_data;

namespace platform {

class I2cSmbChannel : public SmbChannel {
public:
    // Takes ownership of the open descriptor.
    I2cSmbChannel(I2cIo& io, int fd) : m_io(io), m_fd(fd) {}
    ~I2cSmbChannel() override { m_io.Close(m_fd); }
    I2cSmbChannel(const I2cSmbChannel&) = delete;
    I2cSmbChannel& operator=(const I2cSmbChannel&) = delete;

    // A bus failure is answered in the status byte (the error number, never
    // 0); the call itself always completes.
    bool Transfer(SmbRequest& request) override;

private:
    int SelectDevice(std::uint8_t address);
    int BlockCall(std::uint8_t readWrite, std::uint8_t command, union i2c_smbus_data& data);
    int BlockWrite(SmbRequest& request);
    int BlockRead(SmbRequest& request);

    I2cIo& m_io;
    int m_fd;
    int m_selectedAddress = -1;  // the device address the adapter is set to
};

}  // namespace platform
