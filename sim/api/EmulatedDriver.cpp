/*
 * Plays the driver between the component objects and an emulated touchpad. Fixed properties are
 * answered from the parameters, the board ID and build ID come from the touchpad, and register
 * traffic goes through to it while the backdoor is open. A caller therefore opens the backdoor,
 * reads or writes registers, and closes it, which also saves a state file if there is one.
 * Register accesses first let the touchpad finish its running command on its own clock.
 */
#include "sim/api/EmulatedDriver.h"

#include "sim/EmulatedTouchpad.h"
#include "sim/Touchpad.h"

namespace sim {

namespace korprop = platform::korprop;
using platform::E_FAIL;
using platform::E_INVALIDARG;
using platform::E_NOTIMPL;
using platform::S_OK;

EmulatedDriver::EmulatedDriver(Touchpad& touchpad, EmulatedDriverParams params)
    : m_touchpad(touchpad), m_params(std::move(params)) {}

// The touchpad reference is taken from the member, since the parameter has been moved from by
// then. This relies on m_stateFile being declared before m_touchpad, as members are initialised in
// declaration order.
EmulatedDriver::EmulatedDriver(std::unique_ptr<EmulatedTouchpad> stateFile,
                               EmulatedDriverParams params)
    : m_stateFile(std::move(stateFile)),
      m_touchpad(m_stateFile->Device()),
      m_params(std::move(params)) {}

// The state file, if any, is written back as it goes.
EmulatedDriver::~EmulatedDriver() = default;

// The error pointer is optional and is written only on failure.
std::shared_ptr<EmulatedDriver> EmulatedDriver::OpenStateFile(const std::string& path,
                                                              platform::Clock& clock,
                                                              std::string* error) {
    auto stateFile = std::make_unique<EmulatedTouchpad>(path, clock);
    if (!stateFile->Ok()) {
        if (error)
            *error = stateFile->Error();
        return nullptr;
    }
    return std::make_shared<EmulatedDriver>(std::move(stateFile));
}

void EmulatedDriver::SaveState() {
    if (m_stateFile)
        m_stateFile->Save();
}

std::string EmulatedDriver::StateFileReadOnly() const {
    return m_stateFile ? m_stateFile->ReadOnlyReason() : std::string();
}

bool EmulatedDriver::IsDeviceHandle(DWORD handle) const {
    return handle == m_params.handle || handle == kDefaultHandle;
}

// Enumerates a single device: 0xFFFFFFFF is replaced by its handle, and any other value ends the
// walk and stays unchanged.
bool EmulatedDriver::NextHandle(DWORD& handle) const {
    if (handle != 0xFFFFFFFF)
        return false;
    handle = m_params.handle;
    return true;
}

// Places the low twelve bits of the build ID in bits 16 to 27, the next four in bits 8 to 11 and
// the next eight in bits 0 to 7. For example, 0x123456 becomes 0x04560312. Bits 24 and above of
// the build ID are dropped.
DWORD EmulatedDriver::PackBuildId(std::uint32_t buildId) {
    return ((buildId & 0x0FFF) << 16) | (((buildId >> 12) & 0x0F) << 8) | ((buildId >> 16) & 0xFF);
}

HRESULT EmulatedDriver::ReadProperty(DWORD id, DWORD& value) {
    switch (id) {
        case korprop::kDriverVersion:
            value = m_params.driverVersion;
            return S_OK;
        case korprop::kDeviceType:
            value = m_params.deviceType;
            return S_OK;
        case korprop::kConnectionFlags:
            value = m_params.connectionFlags;
            return S_OK;
        case korprop::kDeviceFlags:
            value = m_params.deviceFlags;
            return S_OK;
        case korprop::kCapabilities:
            value = m_params.capabilities;
            return S_OK;
        case korprop::kBoardIdVersion:
            value = m_params.boardIdVersion;
            return S_OK;
        case korprop::kBoardId:
            value = m_touchpad.Params().boardId;
            return S_OK;
        case korprop::kBlockWriteOffered:
            value = m_params.blockWrites ? 1 : 0;
            return S_OK;
        // The bootloader value 0xFFFFFFFF cannot collide with a real build ID, because PackBuildId
        // leaves the top four bits zero.
        case korprop::kPackedBuildId:
            // A controller in its bootloader runs no firmware to name.
            value = m_touchpad.Core(0).InBootloader()
                        ? 0xFFFFFFFF
                        : PackBuildId(m_touchpad.Core(0).RunningBuildId());
            return S_OK;
        // Here the value works both ways: it carries the register address in and the byte read
        // out. The address is passed by value, so storing the result cannot disturb it.
        case korprop::kRmiRegister:
            return ReadRegister(value, value);
        default:
            return E_INVALIDARG;
    }
}

HRESULT EmulatedDriver::ReadText(DWORD id, std::string& text) const {
    if (id != korprop::kDeviceName)
        return E_INVALIDARG;
    text = m_params.name;
    return S_OK;
}

HRESULT EmulatedDriver::WriteProperty(DWORD id, DWORD value) {
    switch (id) {
        case korprop::kBeginRmiBackdoor:
        case korprop::kEndRmiBackdoor:
            if (value != 1)
                return E_INVALIDARG;
            // Both properties take the value 1; which of the two was written decides whether the
            // backdoor opens or closes.
            m_backdoor = id == korprop::kBeginRmiBackdoor;
            if (!m_backdoor && m_stateFile)
                m_stateFile->Save();
            return S_OK;
        // Writing 0 is accepted and changes nothing here; other values are refused.
        case korprop::kFlashEnabled:
            return value == 0 ? S_OK : E_INVALIDARG;
        case korprop::kRmiRegister:
        case korprop::kRmiCommandRegister:
            return WriteRegister(value);
        default:
            return E_INVALIDARG;
    }
}

// The checks run in a fixed order, so a driver without block writes answers E_NOTIMPL even while
// the backdoor is closed. Null data is refused even for a length of zero.
HRESULT EmulatedDriver::WriteBlock(DWORD id, WORD address, const BYTE* data, WORD length) {
    if (id != korprop::kRmiRegisterBlock || !data)
        return E_INVALIDARG;
    if (!m_params.blockWrites)
        return E_NOTIMPL;
    if (!m_backdoor)
        return E_FAIL;
    WaitUntilIdle();
    return m_touchpad.WriteRegisters(address, data, length) ? S_OK : E_FAIL;
}

// The touchpad answers the driver's next request only once it has finished
// the command it is running, so every access waits for that first.
void EmulatedDriver::WaitUntilIdle() {
    // Visits every sub-device, as any of them may be busy. A core reporting kNever gives no time
    // to wait for and is skipped.
    for (std::size_t i = 0; i < m_touchpad.SubDeviceCount(); ++i) {
        const std::int64_t until = m_touchpad.Core(i).BusyUntil();
        if (until != TouchpadCore::kNever)
            m_touchpad.Time().ElapseUntil(until);
    }
}

// The driver hands register traffic to the touchpad only while its backdoor
// is open; otherwise the registers belong to the driver itself.
HRESULT EmulatedDriver::ReadRegister(DWORD address, DWORD& value) {
    if (!m_backdoor)
        return E_FAIL;
    WaitUntilIdle();
    BYTE byte = 0;
    if (!m_touchpad.ReadRegisters(static_cast<WORD>(address), &byte, 1))
        return E_FAIL;
    value = byte;
    return S_OK;
}

// One value carries both parts: the register address in the upper 16 bits and the byte in the
// lowest 8. For example, 0x00240081 writes 0x81 to register 0x0024; bits 8 to 15 are ignored.
HRESULT EmulatedDriver::WriteRegister(DWORD value) {
    if (!m_backdoor)
        return E_FAIL;
    WaitUntilIdle();
    const auto byte = static_cast<BYTE>(value & 0xFF);
    return m_touchpad.WriteRegisters(static_cast<WORD>(value >> 16), &byte, 1) ? S_OK : E_FAIL;
}

}  // namespace sim
