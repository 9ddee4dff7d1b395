/*
 * Presents one HidFace as a raw HID bus with a single node path. The base host lists and opens
 * nodes through HidFaceBus, and each node passes its calls straight to the shared face, so nodes
 * opened side by side draw from the same report queue. Presence is checked when listing and
 * opening, not on transfers.
 */
#include "sim/hid/HidFaceHost.h"

#include <cerrno>

namespace sim {

namespace {

// Each open hands out its own node; all of them reach the one face.
class FaceNode : public platform::HidRawDevice {
public:
    explicit FaceNode(HidFace& face) : m_face(face) {}

    bool GetAttributes(platform::HidAttributes& attributes) override {
        return m_face.GetAttributes(attributes);
    }
    bool GetReportDescriptor(std::vector<std::uint8_t>& descriptor) override {
        return m_face.GetReportDescriptor(descriptor);
    }
    platform::HidTransfer ReadInput(std::uint8_t* buffer, std::uint32_t length,
                                    std::uint32_t timeoutMs) override {
        return m_face.ReadInput(buffer, length, timeoutMs);
    }
    platform::HidTransfer WriteOutput(const std::uint8_t* buffer, std::uint32_t length,
                                      std::uint32_t timeoutMs) override {
        return m_face.WriteOutput(buffer, length, timeoutMs);
    }
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override {
        return m_face.SetFeature(buffer, length);
    }
    std::int64_t NowMs() override { return m_face.NowMs(); }

private:
    HidFace& m_face;
};

}  // namespace

class HidFaceBus : public platform::HidRawBus {
public:
    explicit HidFaceBus(HidFace& face) : m_face(face) {}

    bool EnumerateNodes(std::vector<std::string>& nodes) override {
        nodes.clear();
        // An unplugged touchpad gives an empty list, which is still a successful enumeration.
        if (m_present)
            nodes.emplace_back(HidFaceHost::kDevicePath);
        return true;
    }
    std::unique_ptr<platform::HidRawDevice> OpenNode(const std::string& node,
                                                     platform::DeviceAccessError& error) override {
        // Unplugged and unknown paths get the same error, as when a device file is absent.
        if (!m_present || node != HidFaceHost::kDevicePath) {
            error.error = ENOENT;
            error.call = "open";
            return nullptr;
        }
        return std::make_unique<FaceNode>(m_face);
    }

    bool m_present = true;

private:
    HidFace& m_face;
};

HidFaceHost::HidFaceHost(HidFace& face)
    : HidCollectionHost(std::make_unique<HidFaceBus>(face)), m_bus(nullptr) {
    // The base class owns the bus and is built first, so the pointer is fetched back from it. The
    // cast relies on Bus() being the HidFaceBus passed above.
    m_bus = static_cast<HidFaceBus*>(&Bus());
}

void HidFaceHost::SetPresent(bool present) {
    // Nodes that are already open keep working after this.
    m_bus->m_present = present;
}

}  // namespace sim
