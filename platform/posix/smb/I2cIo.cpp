/*
 * Passes each call straight to the kernel, repeating open and ioctl while signals interrupt them.
 */
#include "platform/posix/smb/I2cIo.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

// A call a signal interrupted is made again.
int SystemI2cIo::Open(const std::string& path) {
    int fd = -1;
    do
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Not repeated after EINTR: Linux has already freed the descriptor, and another thread may have
// reused its number.
void SystemI2cIo::Close(int fd) {
    ::close(fd);
}

int SystemI2cIo::Ioctl(int fd, unsigned long request, void* argument) {
    int result = 0;
    do
        result = ::ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace platform
