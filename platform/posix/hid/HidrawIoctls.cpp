/*
 * Wraps the hidraw ioctls behind HidrawIoctls for descriptors the caller has opened and keeps.
 * Each control goes through one helper that repeats it after EINTR, and failed ioctls leave their
 * cause in errno for the caller.
 */
#include "platform/posix/hid/HidrawIoctls.h"

#include <errno.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>

#include <vector>

namespace platform {

namespace {

// A control a signal interrupted is sent again.
template <typename Arg>
int Control(int fd, unsigned long request, Arg arg) {
    int result = 0;
    do
        result = ::ioctl(fd, request, arg);
    while (result < 0 && errno == EINTR);
    return result;
}

class SystemHidrawIoctls : public HidrawIoctls {
public:
    bool GetRawInfo(int fd, HidAttributes& attributes) override {
        hidraw_devinfo info{};
        if (Control(fd, HIDIOCGRAWINFO, &info) < 0)
            return false;
        // The kernel structure holds the IDs as signed 16-bit values; the cast turns a negative
        // one back into its ID, such as 0x8001.
        attributes.vendorId = static_cast<std::uint16_t>(info.vendor);
        attributes.productId = static_cast<std::uint16_t>(info.product);
        // hidraw does not expose the device's release number here.
        attributes.versionNumber = 0;
        return true;
    }

    bool GetReportDescriptor(int fd, std::vector<std::uint8_t>& descriptor) override {
        int size = 0;
        if (Control(fd, HIDIOCGRDESCSIZE, &size) < 0)
            return false;
        // The size bounds the copy out of raw.value below, so it is checked first. No call failed
        // here, so errno is set by hand.
        if (size < 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
            errno = EPROTO;
            return false;
        }
        hidraw_report_descriptor raw{};
        // HIDIOCGRDESC reads this field to know how many bytes to copy.
        raw.size = static_cast<__u32>(size);
        if (Control(fd, HIDIOCGRDESC, &raw) < 0)
            return false;
        descriptor.assign(raw.value, raw.value + size);
        return true;
    }

    bool SetFeature(int fd, const std::uint8_t* buffer, std::size_t length) override {
        // The control takes a writable buffer although it only reads it.
        std::vector<std::uint8_t> copy(buffer, buffer + length);
        // The length is part of the request number, and success returns the number of bytes sent.
        return Control(fd, HIDIOCSFEATURE(length), copy.data()) == static_cast<int>(length);
    }
};

}  // namespace

HidrawIoctls& HidrawIoctls::System() {
    static SystemHidrawIoctls ioctls;
    return ioctls;
}

}  // namespace platform
