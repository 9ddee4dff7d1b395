#include "I2cIo.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

int SystemI2cIo::Open(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
}

void SystemI2cIo::Close(int fd) {
    ::close(fd);
}

int SystemI2cIo::Ioctl(int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
}

}  // namespace platform
