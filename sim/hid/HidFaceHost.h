// A HID host whose only device is the emulated touchpad's HID face.
#pragma once

#include <memory>
#include <string>

#include "HidFace.h"
#include "platform/Hid.h"

namespace sim {

class HidFaceHost : public platform::HidHost {
public:
    static constexpr const char* kDevicePath = "emulated:touchpad-hid";

    // The face must outlive the host and every port it opened.
    explicit HidFaceHost(HidFace& face) : m_face(face) {}

    bool EnumerateDevices(std::vector<std::string>& paths) override;
    std::unique_ptr<platform::HidPort> Open(const std::string& path) override;

    // A touchpad that is unplugged is not listed and cannot be opened.
    void SetPresent(bool present) { m_present = present; }

private:
    HidFace& m_face;
    bool m_present = true;
};

}  // namespace sim
