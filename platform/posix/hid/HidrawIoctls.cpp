#include "HidrawIoctls.h"

#include <linux/hidraw.h>
#include <sys/ioctl.h>

#include <vector>

namespace platform {

namespace {

class SystemHidrawIoctls : public HidrawIoctls {
public:
    bool GetRawInfo(int fd, HidAttributes& attributes) override {
        hidraw_devinfo info{};
        if (::ioctl(fd, HIDIOCGRAWINFO, &info) < 0)
            return false;
        attributes.vendorId = static_cast<std::uint16_t>(info.vendor);
        attributes.productId = static_cast<std::uint16_t>(info.product);
        // hidraw does not expose the device's release number here.
        attributes.versionNumber = 0;
        return true;
    }

    bool GetReportDescriptor(int fd, std::vector<std::uint8_t>& descriptor) override {
        int size = 0;
        if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size < 0 || size > HID_MAX_DESCRIPTOR_SIZE)
            return false;
        hidraw_report_descriptor raw{};
        raw.size = static_cast<__u32>(size);
        if (::ioctl(fd, HIDIOCGRDESC, &raw) < 0)
            return false;
        descriptor.assign(raw.value, raw.value + size);
        return true;
    }

    bool SetFeature(int fd, const std::uint8_t* buffer, std::size_t length) override {
        // The control takes a writable buffer although it only reads it.
        std::vector<std::uint8_t> copy(buffer, buffer + length);
        return ::ioctl(fd, HIDIOCSFEATURE(length), copy.data()) == static_cast<int>(length);
    }
};

}  // namespace

HidrawIoctls& HidrawIoctls::System() {
    static SystemHidrawIoctls ioctls;
    return ioctls;
}

}  // namespace platform
