// What the wrappers call when the driver's component could not be created:
// reference counting answers 1, everything else E_UNEXPECTED.
#pragma once

#include "platform/Component.h"

// Lets users of the wrappers check a result code instead of testing for a null pointer first: with
// no component, each driver call simply fails, so device enumeration, for example, stops at
// ConnectDriver.
class CDummyKorAPI final : public platform::KorAPIReservedSlots<platform::E_UNEXPECTED> {
public:
    HRESULT QueryInterface(const platform::Guid&, void** object) override;
    // The count is constant because KorWrap holds the object as a member, so its life does not
    // depend on references.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT ConnectDriver() override { return platform::E_UNEXPECTED; }
    HRESULT NextDevice(DWORD, DWORD, DWORD*) override { return platform::E_UNEXPECTED; }
    HRESULT RefreshDevices(LONG) override { return platform::E_UNEXPECTED; }
};

class CDummyKorDevice final : public platform::KorDeviceReservedSlots<platform::E_UNEXPECTED> {
public:
    HRESULT QueryInterface(const platform::Guid&, void** object) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    // The output value is left untouched, so callers must check the result before using it.
    HRESULT ReadProperty(DWORD, DWORD*) override { return platform::E_UNEXPECTED; }
    HRESULT ReadStringProperty(DWORD, char*, DWORD*) override { return platform::E_UNEXPECTED; }
    HRESULT WriteProperty(DWORD, DWORD) override { return platform::E_UNEXPECTED; }
    HRESULT AttachDevice(DWORD) override { return platform::E_UNEXPECTED; }
    HRESULT WritePropertyBlock(DWORD, WORD, const BYTE*, WORD) override {
        return platform::E_UNEXPECTED;
    }
};
