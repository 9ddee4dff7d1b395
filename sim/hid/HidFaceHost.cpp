#include "HidFaceHost.h"

namespace sim {

namespace {

// Each open hands out its own port; all of them reach the one face.
class FacePort : public platform::HidPort {
public:
    explicit FacePort(HidFace& face) : m_face(face) {}

    bool GetAttributes(platform::HidAttributes& attributes) override {
        return m_face.GetAttributes(attributes);
    }
    bool GetCaps(platform::HidCaps& caps) override { return m_face.GetCaps(caps); }
    platform::HidTransfer ReadReport(std::uint8_t* buffer, std::uint32_t length,
                                     std::uint32_t timeoutMs) override {
        return m_face.ReadReport(buffer, length, timeoutMs);
    }
    platform::HidTransfer WriteReport(const std::uint8_t* buffer, std::uint32_t length,
                                      std::uint32_t timeoutMs) override {
        return m_face.WriteReport(buffer, length, timeoutMs);
    }
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override {
        return m_face.SetFeature(buffer, length);
    }

private:
    HidFace& m_face;
};

}  // namespace

bool HidFaceHost::EnumerateDevices(std::vector<std::string>& paths) {
    paths.clear();
    if (m_present)
        paths.emplace_back(kDevicePath);
    return true;
}

std::unique_ptr<platform::HidPort> HidFaceHost::Open(const std::string& path) {
    if (!m_present || path != kDevicePath)
        return nullptr;
    return std::make_unique<FacePort>(m_face);
}

}  // namespace sim
