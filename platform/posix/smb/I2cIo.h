// The system calls the i2c-dev backend makes, behind a seam so that its
// request encoding can be checked without an adapter.
#pragma once

#include <string>

namespace platform {

class I2cIo {
public:
    virtual ~I2cIo() = default;

    // open(2) for reading and writing; a descriptor, or -1 with errno set.
    virtual int Open(const std::string& path) = 0;
    virtual void Close(int fd) = 0;
    // ioctl(2); 0 or a non-negative answer, or -1 with errno set.
    virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
};

// The real calls.
class SystemI2cIo : public I2cIo {
public:
    int Open(const std::string& path) override;
    void Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* argument) override;
};

}  // namespace platform
