// The image reader with the per-device check, for plain files and containers,
// against emulated devices of a few geometries. The first byte picks the
// device; the rest is the image.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/FuzzDevice.h"
#include "sim/RegisterReflashDevice.h"
#include "sim/Touchpad.h"

namespace {

struct Geometry {
    std::uint16_t blockSize;
    std::uint16_t firmwareBlocks;
    std::uint16_t configBlocks;
    std::uint8_t subDevices;
};

constexpr Geometry kGeometries[] = {
    {16, 64, 4, 1},
    {16, 4, 2, 2},
    {64, 32, 2, 1},
    {16, 8, 1, 4},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const Geometry& g = kGeometries[data[0] % std::size(kGeometries)];
    fuzz::VirtualTime time;
    platform::VirtualClock& clock = time.Clock();
    sim::TouchpadParams params;
    params.blockSize = g.blockSize;
    params.firmwareBlockCount = g.firmwareBlocks;
    params.configBlockCount = g.configBlocks;
    params.subDeviceCount = g.subDevices;
    sim::Touchpad touchpad(params, clock);
    sim::RegisterReflashDevice device(touchpad);
    if (device.ReadFirmwareImgFromFile(nullptr, data + 1, static_cast<DWORD>(size - 1)) != 0)
        return 0;
    device.BeginRMIBackdoor();
    for (DWORD i = 0; i < device.ImageDescriptorCount() && i < g.subDevices; ++i) {
        device.WriteBusSelect(static_cast<WORD>(i));
        RMIDeviceInfo record;
        if (!device.QueryDeviceInfo(record))
            continue;
        ImageDescriptor descriptor = device.Descriptor(i);
        device.ReadFirmwareImageForDevice(record, descriptor);
    }
    device.EndRMIBackdoor();
    return 0;
}
