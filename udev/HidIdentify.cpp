/*
 * Decides whether a hidraw node is the touchpad without opening the node. IdentifyHidraw reads the
 * report descriptor from sysfs, and IsTouchpadDescriptor puts it behind a made-up bus with one
 * device. The HID transport's own device list then searches that bus, so its rules for recognising
 * a device are not repeated here.
 */
#include "udev/HidIdentify.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "platform/HidCollectionHost.h"
#include "platform/HidRaw.h"
#include "reflash/transport/hid/HIDDeviceList.h"

namespace korudev {

namespace {

// The largest report descriptor the kernel hands out.
constexpr std::size_t kMaxDescriptor = 4096;

// A device known only by its descriptor: it sends and takes nothing.
class DescriptorOnlyDevice : public platform::HidRawDevice {
public:
    explicit DescriptorOnlyDevice(std::vector<std::uint8_t> descriptor)
        : m_descriptor(std::move(descriptor)) {}

    bool GetAttributes(platform::HidAttributes&) override { return true; }
    bool GetReportDescriptor(std::vector<std::uint8_t>& descriptor) override {
        descriptor = m_descriptor;
        return true;
    }
    // Answers at once, without waiting out a timeout, as a device with nothing to say.
    platform::HidTransfer ReadInput(std::uint8_t*, std::uint32_t, std::uint32_t) override {
        return {platform::HidTransferStatus::TimedOut, 0, 0};
    }
    platform::HidTransfer WriteOutput(const std::uint8_t*, std::uint32_t, std::uint32_t) override {
        return {platform::HidTransferStatus::Failed, 0, 0};
    }
    bool SetFeature(const std::uint8_t*, std::uint32_t) override { return false; }
    std::int64_t NowMs() override { return 0; }

private:
    std::vector<std::uint8_t> m_descriptor;
};

class DescriptorOnlyBus : public platform::HidRawBus {
public:
    explicit DescriptorOnlyBus(std::vector<std::uint8_t> descriptor)
        : m_descriptor(std::move(descriptor)) {}

    bool EnumerateNodes(std::vector<std::string>& nodes) override {
        // The name is arbitrary, since OpenNode ignores it and opens the same descriptor every
        // time.
        nodes = {"node"};
        return true;
    }
    std::unique_ptr<platform::HidRawDevice> OpenNode(const std::string&,
                                                     platform::DeviceAccessError&) override {
        return std::make_unique<DescriptorOnlyDevice>(m_descriptor);
    }

private:
    std::vector<std::uint8_t> m_descriptor;
};

}  // namespace

bool IsTouchpadDescriptor(const std::vector<std::uint8_t>& descriptor) {
    // The list works through a pointer to `host`, so `host` must outlive it; the temporary list is
    // gone before `host` is destroyed.
    platform::HidCollectionHost host(std::make_unique<DescriptorOnlyBus>(descriptor));
    return CHIDDeviceList(&host).Count() != 0;
}

int IdentifyHidraw(const std::string& sysfsDevice, std::string& out, std::string& error) {
    const std::string path = sysfsDevice + "/device/report_descriptor";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return 1;
    }
    // The extra byte shows up a file that is too long: 4096 bytes pass, while anything longer
    // fills all 4097 and is refused below.
    std::vector<std::uint8_t> descriptor(kMaxDescriptor + 1);
    in.read(reinterpret_cast<char*>(descriptor.data()),
            static_cast<std::streamsize>(descriptor.size()));
    // A shorter file ends the read early and sets the stream's fail state, so the byte count is
    // used and not the state.
    descriptor.resize(static_cast<std::size_t>(in.gcount()));
    if (descriptor.size() > kMaxDescriptor) {
        error = path + ": longer than a report descriptor can be";
        return 1;
    }
    // For another device `out` is left untouched and the status is still 0.
    if (IsTouchpadDescriptor(descriptor))
        out = "KORVANTEL_TOUCHPAD=1\n";
    return 0;
}

}  // namespace korudev
