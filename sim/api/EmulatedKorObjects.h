// The emulated driver's component objects: "KorCom.KorAPI" walks the driver's
// devices, "KorCom.PointingDevice" attaches one and reaches its properties.
#pragma once

#include <memory>

#include "sim/api/ComponentObject.h"
#include "sim/api/EmulatedDriver.h"

namespace sim {

class EmulatedKorAPI final
    : public ComponentObject<platform::KorAPIReservedSlots<platform::E_NOTIMPL>> {
public:
    explicit EmulatedKorAPI(std::shared_ptr<EmulatedDriver> driver);

    HRESULT ConnectDriver() override;
    HRESULT NextDevice(DWORD connectionType, DWORD deviceType, DWORD* handle) override;
    HRESULT RefreshDevices(LONG redetect) override;

private:
    std::shared_ptr<EmulatedDriver> m_driver;
};

class EmulatedKorDevice final
    : public ComponentObject<platform::KorDeviceReservedSlots<platform::E_NOTIMPL>> {
public:
    explicit EmulatedKorDevice(std::shared_ptr<EmulatedDriver> driver);

    HRESULT ReadProperty(DWORD id, DWORD* value) override;
    HRESULT ReadStringProperty(DWORD id, char* buffer, DWORD* length) override;
    HRESULT WriteProperty(DWORD id, DWORD value) override;
    HRESULT AttachDevice(DWORD handle) override;
    HRESULT WritePropertyBlock(DWORD id, WORD address, const BYTE* data, WORD length) override;

private:
    bool Running() const { return m_driver->Params().driverVersion != 0; }

    std::shared_ptr<EmulatedDriver> m_driver;
    bool m_attached = false;
};

// Makes the object a ProgID names over the driver, as a component's factory does.
HRESULT CreateEmulatedKorObject(const std::shared_ptr<EmulatedDriver>& driver, const char* progId,
                                const platform::Guid& iid, void** object);

}  // namespace sim
