// A HID host whose only raw device is the emulated touchpad's HID face, split
// into its collections by the same code that splits a hidraw node.
#pragma once

#include <memory>
#include <string>

#include "platform/HidCollectionHost.h"
#include "sim/hid/HidFace.h"

namespace sim {

class HidFaceBus;

class HidFaceHost : public platform::HidCollectionHost {
public:
    static constexpr const char* kDevicePath = "emulated:touchpad-hid";

    // The face must outlive the host and every port it opened.
    explicit HidFaceHost(HidFace& face);

    // A touchpad that is unplugged is not listed and cannot be opened.
    void SetPresent(bool present);

private:
    HidFaceBus* m_bus;
};

}  // namespace sim
