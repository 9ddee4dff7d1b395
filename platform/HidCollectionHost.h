// HID devices the way the reflash program expects them: one device per
// top-level collection of each raw device, in descriptor order, named by the
// raw device's path and the collection's number ("/dev/hidraw3#1"). A raw
// device that cannot be opened or read is listed under its own path, so that
// opening it tells why.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/DeviceAccess.h"
#include "platform/Hid.h"
#include "platform/HidRaw.h"

namespace platform {

class HidCollectionHost : public HidHost {
public:
    static constexpr char kCollectionSeparator = '#';

    explicit HidCollectionHost(std::unique_ptr<HidRawBus> bus);

    bool EnumerateDevices(std::vector<std::string>& paths) override;
    std::unique_ptr<HidPort> Open(const std::string& path) override;
    DeviceAccessError LastOpenError() const override { return m_lastError; }

    // The path of a raw device's collection.
    static std::string CollectionPath(const std::string& node, std::size_t index);

protected:
    HidRawBus& Bus() { return *m_bus; }

private:
    std::unique_ptr<HidRawBus> m_bus;
    DeviceAccessError m_lastError;
};

}  // namespace platform
