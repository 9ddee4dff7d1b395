// The driver's component objects as the program sees them: a small object model
// with reference counting and interface identifiers, the two interfaces of the
// pointing-device driver (IKorAPI, IKorDevice) with their methods at fixed
// positions, and the loader that creates objects by ProgID.
#pragma once

#include <cstdint>

#include "Lib/KorTypes.h"

namespace platform {

// --- Result codes. ---------------------------------------------------------

inline constexpr HRESULT MakeHresult(std::uint32_t bits) {
    return static_cast<HRESULT>(bits);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHresult(0x80004003u);
inline constexpr HRESULT E_FAIL = MakeHresult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFFu);
inline constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000Eu);
// No component answers to the ProgID.
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154u);
// The component exists but cannot make that object now.
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111u);

inline constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// --- Interface identifiers. ------------------------------------------------

struct Guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];

    friend constexpr bool operator==(const Guid&, const Guid&) = default;
};

inline constexpr Guid IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid IID_IKorAPI = {
    0x6D2B1F40, 0x93C8, 0x4E57, {0xA1, 0xD6, 0x3F, 0x8E, 0x0B, 0x7C, 0x2A, 0x95}};
inline constexpr Guid IID_IKorDevice = {
    0xA3C7E912, 0x5B04, 0x4F6D, {0x8E, 0x21, 0xC4, 0x9D, 0x7F, 0x60, 0xB3, 0x18}};

inline constexpr char kProgIdKorAPI[] = "KorCom.KorAPI";
inline constexpr char kProgIdPointingDevice[] = "KorCom.PointingDevice";

// --- Interfaces. -----------------------------------------------------------

// Every component object answers these three first. Objects are destroyed by
// their last Release, never through a pointer to an interface.
class IUnknown {
public:
    virtual HRESULT QueryInterface(const Guid& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// The driver as a whole. Positions count from 1 after the three above; the
// program uses 1, 2 and 11, the others keep their slots.
class IKorAPI : public IUnknown {
public:
    /* 1 */ virtual HRESULT ConnectDriver() = 0;
    // connectionType and deviceType 0 match any device; *handle -1 starts the walk.
    /* 2 */ virtual HRESULT NextDevice(DWORD connectionType, DWORD deviceType, DWORD* handle) = 0;
    /* 3 */ virtual HRESULT Reserved3() = 0;
    /* 4 */ virtual HRESULT Reserved4() = 0;
    /* 5 */ virtual HRESULT Reserved5() = 0;
    /* 6 */ virtual HRESULT Reserved6() = 0;
    /* 7 */ virtual HRESULT Reserved7() = 0;
    /* 8 */ virtual HRESULT Reserved8() = 0;
    /* 9 */ virtual HRESULT Reserved9() = 0;
    /* 10 */ virtual HRESULT Reserved10() = 0;
    // 1 makes the driver detect its devices again.
    /* 11 */ virtual HRESULT RefreshDevices(LONG redetect) = 0;
    /* 12 */ virtual HRESULT Reserved12() = 0;
    /* 13 */ virtual HRESULT Reserved13() = 0;

protected:
    ~IKorAPI() = default;
};

// One pointing device of the driver, reached through numbered properties.
class IKorDevice : public IUnknown {
public:
    static constexpr DWORD kStringPropertyBufferSize = 256;

    // *value goes in (some properties take an argument) and comes back.
    /* 1 */ virtual HRESULT ReadProperty(DWORD id, DWORD* value) = 0;
    /* 2 */ virtual HRESULT Reserved2() = 0;
    // buffer holds *length bytes (kStringPropertyBufferSize); on success the
    // text is zero-terminated and *length is its length without the zero.
    /* 3 */ virtual HRESULT ReadStringProperty(DWORD id, char* buffer, DWORD* length) = 0;
    /* 4 */ virtual HRESULT WriteProperty(DWORD id, DWORD value) = 0;
    /* 5 */ virtual HRESULT Reserved5() = 0;
    /* 6 */ virtual HRESULT Reserved6() = 0;
    /* 7 */ virtual HRESULT Reserved7() = 0;
    /* 8 */ virtual HRESULT Reserved8() = 0;
    /* 9 */ virtual HRESULT Reserved9() = 0;
    /* 10 */ virtual HRESULT Reserved10() = 0;
    /* 11 */ virtual HRESULT Reserved11() = 0;
    /* 12 */ virtual HRESULT Reserved12() = 0;
    /* 13 */ virtual HRESULT AttachDevice(DWORD handle) = 0;
    /* 14 */ virtual HRESULT Reserved14() = 0;
    /* 15 */ virtual HRESULT Reserved15() = 0;
    /* 16 */ virtual HRESULT Reserved16() = 0;
    /* 17 */ virtual HRESULT Reserved17() = 0;
    /* 18 */ virtual HRESULT Reserved18() = 0;
    /* 19 */ virtual HRESULT Reserved19() = 0;
    /* 20 */ virtual HRESULT Reserved20() = 0;
    /* 21 */ virtual HRESULT Reserved21() = 0;
    /* 22 */ virtual HRESULT Reserved22() = 0;
    /* 23 */ virtual HRESULT Reserved23() = 0;
    /* 24 */ virtual HRESULT Reserved24() = 0;
    /* 25 */ virtual HRESULT Reserved25() = 0;
    /* 26 */ virtual HRESULT Reserved26() = 0;
    /* 27 */ virtual HRESULT Reserved27() = 0;
    /* 28 */ virtual HRESULT WritePropertyBlock(DWORD id, WORD address, const BYTE* data,
                                                WORD length) = 0;
    /* 29 */ virtual HRESULT Reserved29() = 0;
    /* 30 */ virtual HRESULT Reserved30() = 0;
    /* 31 */ virtual HRESULT Reserved31() = 0;
    /* 32 */ virtual HRESULT Reserved32() = 0;

protected:
    ~IKorDevice() = default;
};

// The slots a class of objects leaves unused, all answering one code.
template <HRESULT kAnswer>
class KorAPIReservedSlots : public IKorAPI {
public:
    HRESULT Reserved3() override { return kAnswer; }
    HRESULT Reserved4() override { return kAnswer; }
    HRESULT Reserved5() override { return kAnswer; }
    HRESULT Reserved6() override { return kAnswer; }
    HRESULT Reserved7() override { return kAnswer; }
    HRESULT Reserved8() override { return kAnswer; }
    HRESULT Reserved9() override { return kAnswer; }
    HRESULT Reserved10() override { return kAnswer; }
    HRESULT Reserved12() override { return kAnswer; }
    HRESULT Reserved13() override { return kAnswer; }

protected:
    ~KorAPIReservedSlots() = default;
};

template <HRESULT kAnswer>
class KorDeviceReservedSlots : public IKorDevice {
public:
    HRESULT Reserved2() override { return kAnswer; }
    HRESULT Reserved5() override { return kAnswer; }
    HRESULT Reserved6() override { return kAnswer; }
    HRESULT Reserved7() override { return kAnswer; }
    HRESULT Reserved8() override { return kAnswer; }
    HRESULT Reserved9() override { return kAnswer; }
    HRESULT Reserved10() override { return kAnswer; }
    HRESULT Reserved11() override { return kAnswer; }
    HRESULT Reserved12() override { return kAnswer; }
    HRESULT Reserved14() override { return kAnswer; }
    HRESULT Reserved15() override { return kAnswer; }
    HRESULT Reserved16() override { return kAnswer; }
    HRESULT Reserved17() override { return kAnswer; }
    HRESULT Reserved18() override { return kAnswer; }
    HRESULT Reserved19() override { return kAnswer; }
    HRESULT Reserved20() override { return kAnswer; }
    HRESULT Reserved21() override { return kAnswer; }
    HRESULT Reserved22() override { return kAnswer; }
    HRESULT Reserved23() override { return kAnswer; }
    HRESULT Reserved24() override { return kAnswer; }
    HRESULT Reserved25() override { return kAnswer; }
    HRESULT Reserved26() override { return kAnswer; }
    HRESULT Reserved27() override { return kAnswer; }
    HRESULT Reserved29() override { return kAnswer; }
    HRESULT Reserved30() override { return kAnswer; }
    HRESULT Reserved31() override { return kAnswer; }
    HRESULT Reserved32() override { return kAnswer; }

protected:
    ~KorDeviceReservedSlots() = default;
};

// --- Device properties. -----------------------------------------------------

// Property identifiers of IKorDevice the program relies on.
namespace korprop {
inline constexpr DWORD kDriverVersion = 0x01000064;  // major in the top byte
inline constexpr DWORD kDeviceType = 0x010000C8;
inline constexpr DWORD kDeviceName = 0x020000C9;      // text
inline constexpr DWORD kBoardIdVersion = 0x010000CB;  // board ID valid above 0x08000000
inline constexpr DWORD kConnectionFlags = 0x010000CD;
inline constexpr DWORD kCapabilities = 0x010000D5;      // kCapabilityRmiBackdoor
inline constexpr DWORD kPackedBuildId = 0x010000E3;     // all ones: none
inline constexpr DWORD kEndRmiBackdoor = 0x000000E9;    // write 1
inline constexpr DWORD kDeviceFlags = 0x01000297;       // bit 0 needed for type 5
inline constexpr DWORD kFlashEnabled = 0x0100031B;      // write 0
inline constexpr DWORD kBeginRmiBackdoor = 0x0100033F;  // write 1
// Read: value in = register address, out = register byte. Write: address << 16 | byte.
inline constexpr DWORD kRmiRegister = 0x01000341;
inline constexpr DWORD kRmiCommandRegister = 0x01000370;  // write, as kRmiRegister
inline constexpr DWORD kBoardId = 0x01000374;
inline constexpr DWORD kBlockWriteOffered = 0x0100037D;
inline constexpr DWORD kRmiRegisterBlock = 0x0200037E;  // WritePropertyBlock

inline constexpr DWORD kCapabilityRmiBackdoor = 0x1000;
}  // namespace korprop

// --- Creating objects. -----------------------------------------------------

class ComponentLoader {
public:
    virtual ~ComponentLoader() = default;

    // Called once in each thread before that thread's first creation.
    virtual HRESULT InitializeThread() = 0;
    // Creates the object registered under progId and puts its interface iid,
    // holding one reference, in *object (null on failure).
    virtual HRESULT CreateInstance(const char* progId, const Guid& iid, void** object) = 0;
};

}  // namespace platform

// The one function a component library exports, by this name, with C linkage.
// It behaves as ComponentLoader::CreateInstance.
#define KORCOM_FACTORY_SYMBOL "KorComCreateInstance"
extern "C" {
using KorComCreateInstanceFn = HRESULT (*)(const char* progId, const platform::Guid* iid,
                                           void** object);
}
