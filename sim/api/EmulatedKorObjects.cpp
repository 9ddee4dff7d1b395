/*
 * Implements the two component objects a program uses to reach the emulated driver: one finds
 * devices, the other reads and writes their properties. CreateEmulatedKorObject picks the class by
 * its program ID. The objects check pointers and attachment, then pass the request to the shared
 * driver, which holds the backdoor state. A caller takes a handle from NextDevice and gives it to
 * AttachDevice before using anything but the driver version.
 */
#include "sim/api/EmulatedKorObjects.h"

#include <cstring>
#include <string>

namespace sim {

using platform::E_FAIL;
using platform::E_POINTER;
using platform::S_OK;

EmulatedKorAPI::EmulatedKorAPI(std::shared_ptr<EmulatedDriver> driver)
    : ComponentObject(platform::IID_IKorAPI), m_driver(std::move(driver)) {}

// A driver version of 0 plays a driver that is not running.
HRESULT EmulatedKorAPI::ConnectDriver() {
    return m_driver->Params().driverVersion != 0 ? S_OK : E_FAIL;
}

// Zero for either type matches any device; otherwise the value must equal the driver's exactly.
// The handle is both input and output, so start with 0xFFFFFFFF and pass back the last result to
// go on.
HRESULT EmulatedKorAPI::NextDevice(DWORD connectionType, DWORD deviceType, DWORD* handle) {
    if (!handle)
        return E_POINTER;
    const EmulatedDriverParams& params = m_driver->Params();
    if ((connectionType != 0 && connectionType != params.connectionFlags) ||
        (deviceType != 0 && deviceType != params.deviceType))
        return E_FAIL;
    return m_driver->NextHandle(*handle) ? S_OK : E_FAIL;
}

HRESULT EmulatedKorAPI::RefreshDevices(LONG redetect) {
    if (redetect)
        m_driver->Redetect();
    return S_OK;
}

EmulatedKorDevice::EmulatedKorDevice(std::shared_ptr<EmulatedDriver> driver)
    : ComponentObject(platform::IID_IKorDevice), m_driver(std::move(driver)) {}

HRESULT EmulatedKorDevice::ReadProperty(DWORD id, DWORD* value) {
    if (!value)
        return E_POINTER;
    // The driver version belongs to the driver, not to a device, so it can be read before
    // AttachDevice.
    if (id == platform::korprop::kDriverVersion)
        return m_driver->ReadProperty(id, *value);
    if (!m_attached)
        return E_FAIL;
    return m_driver->ReadProperty(id, *value);
}

HRESULT EmulatedKorDevice::ReadStringProperty(DWORD id, char* buffer, DWORD* length) {
    if (!buffer || !length)
        return E_POINTER;
    if (!m_attached)
        return E_FAIL;
    std::string text;
    HRESULT hr = m_driver->ReadText(id, text);
    if (platform::FAILED(hr))
        return hr;
    // A zero length has no room for the terminator, and subtracting 1 from it below would wrap to
    // a huge count.
    if (*length == 0)
        return platform::E_INVALIDARG;
    // Cut to the buffer, always terminated.
    const std::size_t count = std::min<std::size_t>(text.size(), *length - 1);
    // On return the length counts the characters without the terminator. With an 18-character name
    // and a length of 8, seven are copied, the eighth byte is the terminator and the length
    // becomes 7.
    std::memcpy(buffer, text.data(), count);
    buffer[count] = 0;
    *length = static_cast<DWORD>(count);
    return S_OK;
}

HRESULT EmulatedKorDevice::WriteProperty(DWORD id, DWORD value) {
    if (!m_attached)
        return E_FAIL;
    return m_driver->WriteProperty(id, value);
}

// A refused handle leaves an earlier attachment in place.
HRESULT EmulatedKorDevice::AttachDevice(DWORD handle) {
    if (!Running() || !m_driver->IsDeviceHandle(handle))
        return platform::E_INVALIDARG;
    m_attached = true;
    return S_OK;
}

HRESULT EmulatedKorDevice::WritePropertyBlock(DWORD id, WORD address, const BYTE* data,
                                              WORD length) {
    if (!m_attached)
        return E_FAIL;
    return m_driver->WriteBlock(id, address, data, length);
}

namespace {

// A new object starts with one reference. A successful lookup makes it two and Release brings it
// back to one; after a failed lookup Release drops it to zero and deletes the object.
template <typename Object>
HRESULT Hand(Object* created, const platform::Guid& iid, void** object) {
    // The caller's reference comes from QueryInterface; ours goes.
    HRESULT hr = created->QueryInterface(iid, object);
    created->Release();
    return hr;
}

}  // namespace

HRESULT CreateEmulatedKorObject(const std::shared_ptr<EmulatedDriver>& driver, const char* progId,
                                const platform::Guid& iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!progId)
        return platform::E_INVALIDARG;
    if (!driver)
        return platform::CLASS_E_CLASSNOTAVAILABLE;
    const std::string name(progId);
    if (name == platform::kProgIdKorAPI)
        return Hand(new EmulatedKorAPI(driver), iid, object);
    if (name == platform::kProgIdPointingDevice)
        return Hand(new EmulatedKorDevice(driver), iid, object);
    return platform::REGDB_E_CLASSNOTREG;
}

}  // namespace sim
