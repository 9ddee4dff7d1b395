/*
 * Carries register traffic and device queries over driver properties, reached through m_device.
 * Connect must come first, since it stores the driver version that the capability and board ID
 * checks compare. SelectDevice attaches a handle and refreshes m_bBlockAccess, which then decides
 * whether writes go out as one block or byte by byte; reads go one register at a time in both
 * cases. Once the stop signal is raised, register transfers return FALSE without reaching the
 * device.
 */
#include "reflash/transport/api/APIReflashDevice.h"

#include <cstdio>
#include <string>

#include "Lib/Trace.h"
#include "platform/Clock.h"
#include "platform/StopSignal.h"
#include "platform/TextConvert.h"
#include "reflash/transport/api/KorAPI.h"

namespace {

constexpr WORD kPageSelectRegister = 0xFF;

std::string HexLinePrefix(char kind, WORD address) {
    char text[16];
    std::snprintf(text, sizeof(text), "%c %X =", kind, address);
    return text;
}

void AppendHexByte(std::string& line, BYTE value) {
    char text[8];
    std::snprintf(text, sizeof(text), " %2X", value);
    line += text;
}

}  // namespace

CAPIReflashDevice::CAPIReflashDevice(BOOL eraseBeforeWrite, const platform::Platform& platform)
    : CReflashDevice(eraseBeforeWrite),
      m_pLoader(platform.components),
      // The engine's own waits run on the default clock; ours do too unless told otherwise.
      m_pClock(platform.clock ? platform.clock : platform::DefaultPlatform().clock),
      m_device(platform.components) {}

// A version of 0 counts as no driver, because ReadPropertyShortcut answers 0 both without a server
// and on a failed read. Otherwise the default device is attached, which lets SelectDevice record
// its block access.
DWORD CAPIReflashDevice::Connect() {
    m_dwDriverVersion = m_device.ReadPropertyShortcut(platform::korprop::kDriverVersion);
    if (m_dwDriverVersion == 0) {
        TRACE_LINE(TRACE_LOG, "Cannot connect to Korvantel Driver\n");
        return 2;
    }
    SelectDevice(kDefaultDeviceHandle);
    return 0;
}

DWORD CAPIReflashDevice::IsDriverReflashCapable(BOOL strict) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CAPIReflashDevice::IsDriverReflashCapable");
    bool tooOld =
        m_dwDriverVersion < kMinimumDriverVersion ||
        (strict && m_bBlockAccess && m_dwDriverVersion < kMinimumBlockAccessDriverVersion);
    if (!tooOld)
        return 0;
    TRACE_MSG(scope, TRACE_LOG,
              "This driver version does not support RMI firmware reflash\nPlease install driver "
              "version >= %s\n",
              m_bBlockAccess ? "v16.0.0.0" : "v15.1.6.0");
    return 3;
}

// Three answers share the BOOL: 1 for capable, 0 for not capable, 2 for undecided. A missing
// capability bit counts as a refusal only when the firmware ID could be read, since the shortcut's
// 0 may also mean a failed read.
BOOL CAPIReflashDevice::IsDeviceReflashCapable() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CAPIReflashDevice::IsDeviceReflashCapable");
    if (m_bBlockAccess)
        return 1;
    DWORD id = 0;
    if (!GetVarnelID(&id))
        TRACE_MSG(scope, TRACE_LOG, "Fail to get firmware Id for this device\n");
    if (m_device.ReadPropertyShortcut(platform::korprop::kCapabilities) &
        platform::korprop::kCapabilityRmiBackdoor)
        return 1;
    if (id != 0) {
        TRACE_MSG(scope, TRACE_LOG, "This device does not have RMI backdoor capability\n");
        return 0;
    }
    TRACE_MSG(scope, TRACE_LOG, "Cannot get RMI Backdoor Capability for this device, continue\n");
    return 2;
}

// Refreshes m_bBlockAccess on each successful attach, because the write path depends on the
// device. A failed attach leaves the flag as it was.
BOOL CAPIReflashDevice::SelectDevice(DeviceHandle handle) {
    if (platform::FAILED(m_device->AttachDevice(handle)))
        return FALSE;
    m_bBlockAccess = m_device.ReadPropertyShortcut(platform::korprop::kBlockWriteOffered) != 0;
    return TRUE;
}

// Rearranges three fields: bits 16 to 27 become the low 12 bits, bits 8 to 11 move to bits 12 to
// 15, and the low byte moves to bits 16 to 23. For example 0x12345678 gives 0x234, 0x6000 and
// 0x780000, together 0x786234. The remaining bits are dropped.
DWORD CAPIReflashDevice::UnpackVarnelID(DWORD packed) {
    return ((packed >> 16) & 0x0FFF) | (((packed >> 8) & 0x0F) << 12) | ((packed & 0xFF) << 16);
}

BOOL CAPIReflashDevice::GetVarnelID(DWORD* id) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CAPIReflashDevice::GetVarnelID");
    DWORD value = 10;
    HRESULT hr = m_device->ReadProperty(platform::korprop::kPackedBuildId, &value);
    DWORD result = 0;
    if (platform::SUCCEEDED(hr) && value != 0xFFFFFFFF)
        result = UnpackVarnelID(value);
    if (id)
        *id = result;
    return result != 0;
}

// Answers 0 when the driver is too old or, without block access, when the reported board ID
// version is not above the threshold. A failed property read gives 0 as well.
DWORD CAPIReflashDevice::GetBoardID() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CAPIReflashDevice::GetBoardID");
    if (m_dwDriverVersion < kMinimumBoardIdDriverVersion)
        return 0;
    if (m_bBlockAccess || m_device.ReadPropertyShortcut(platform::korprop::kBoardIdVersion) >
                              kBoardIdVersionThreshold)
        return m_device.ReadPropertyShortcut(platform::korprop::kBoardId);
    return 0;
}

void CAPIReflashDevice::OnFlashEnabled() {
    m_device.WritePropertyShortcut(platform::korprop::kFlashEnabled, 0);
}

BOOL CAPIReflashDevice::BeginRMIBackdoor() {
    m_bBackdoorActive = m_device.WritePropertyShortcut(platform::korprop::kBeginRmiBackdoor, 1);
    return m_bBackdoorActive;
}

// A failed write leaves the flag alone, so the result is FALSE while the backdoor is still on, and
// TRUE if it was never begun.
BOOL CAPIReflashDevice::EndRMIBackdoor() {
    if (m_device.WritePropertyShortcut(platform::korprop::kEndRmiBackdoor, 1))
        m_bBackdoorActive = FALSE;
    return !m_bBackdoorActive;
}

// The first of the three high bits found wins, so 0x180000 becomes 0x80000. Values 0x20001 to
// 0x20004 fold into 0x20000; others, such as 0x20005, come back unchanged and are then turned down
// by IsListedDevice.
DWORD CAPIReflashDevice::ConnectionClass(DWORD flags) {
    for (DWORD bit : {0x80000u, 0x100000u, 0x200000u}) {
        if (flags & bit)
            return bit;
    }
    if (flags >= 0x20001 && flags <= 0x20004)
        return 0x20000;
    return flags;
}

bool CAPIReflashDevice::IsListedDevice() {
    LONG type = GetDeviceType();
    if (type != 2 && type != 5 && type != 10)
        return false;
    if (type == 5 && !(m_device.ReadPropertyShortcut(platform::korprop::kDeviceFlags) & 1))
        return false;
    DWORD connection = ConnectionClass(GetConnectionFlags());
    if (connection != 0x80000 && connection != 0x100000 && connection != 0x200000 &&
        connection != 0x20000)
        return false;
    // The undecided answer 2 is let through, so a device whose capability could not be read can
    // still be listed.
    BOOL capable = IsDeviceReflashCapable();
    return capable == 1 || capable == 2;
}

// Each handle is selected in turn to probe it, which moves m_device and m_bBlockAccess along. The
// previous selection is not restored, so the caller must select the device it wants afterwards.
BOOL CAPIReflashDevice::EnumerateDevices(DeviceHandleList& devices, BOOL redetect) {
    devices.clear();
    KorAPI api(m_pLoader);
    if (platform::FAILED(api->ConnectDriver()))
        return FALSE;
    if (redetect)
        api->RefreshDevices(1);
    DWORD handle = 0xFFFFFFFF;
    while (platform::SUCCEEDED(api->NextDevice(0, 0, &handle))) {
        if (SelectDevice(handle) && IsListedDevice())
            devices.push_back(handle);
    }
    return TRUE;
}

LONG CAPIReflashDevice::GetDeviceType() {
    return static_cast<LONG>(m_device.ReadPropertyShortcut(platform::korprop::kDeviceType));
}

DWORD CAPIReflashDevice::GetConnectionFlags() {
    return m_device.ReadPropertyShortcut(platform::korprop::kConnectionFlags);
}

WideString CAPIReflashDevice::GetDeviceName() {
    return kortext::Utf8ToUtf16(
        m_device.ReadStringPropertyShortcut(platform::korprop::kDeviceName));
}

BOOL CAPIReflashDevice::WriteRegistersBlock(WORD address, const BYTE* data, WORD length,
                                            LONG retries, BOOL command) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CAPIReflashDevice::WriteRegistersBlock");
    if (platform::StopSignal::Raised())  // a stopped reflash fails every later transfer at once
        return FALSE;
    std::string line = HexLinePrefix('W', address);
    for (WORD i = 0; i < length; ++i)
        AppendHexByte(line, data[i]);
    TRACE_LINE(TRACE_LOG, "%s\n", line.c_str());
    // With block access the data goes out in one call, so retries and command have no effect
    // there.
    if (m_bBlockAccess) {
        if (WriteRegistersWhole(address, data, length))
            return TRUE;
        TRACE_MSG(scope, TRACE_LOG, "Fail to write address 0x%X, length = %d\n", address, length);
        return FALSE;
    }
    return WriteRegistersBytewise(address, data, length, retries, command);
}

BOOL CAPIReflashDevice::WriteRegistersWhole(WORD address, const BYTE* data, WORD length) {
    return platform::SUCCEEDED(
        m_device->WritePropertyBlock(platform::korprop::kRmiRegisterBlock, address, data, length));
}

BOOL CAPIReflashDevice::WriteRegistersBytewise(WORD address, const BYTE* data, WORD length,
                                               LONG retries, BOOL command) {
    DWORD property =
        command ? platform::korprop::kRmiCommandRegister : platform::korprop::kRmiRegister;
    // One count for the whole block: a block gives up after retries + 1
    // failures, wherever they fall.
    LONG failures = 0;
    WORD i = 0;
    while (i < length) {
        WORD reg = static_cast<WORD>(address + i);
        // Register in the high word, data in the low byte: 0x5A for register 0x0103 is sent as
        // 0x0103005A.
        DWORD value = (static_cast<DWORD>(reg) << 16) | data[i];
        // Only a success moves i on, so a failure repeats the same byte and the bytes already
        // written are not sent again.
        if (platform::SUCCEEDED(m_device->WriteProperty(property, value))) {
            ++i;
            continue;
        }
        TRACE_LINE(TRACE_LOG, "Error writing address 0x%X data 0x%X\n", reg, data[i]);
        if (failures++ > retries) {
            TRACE_LINE(TRACE_LOG, "Fail to write address 0x%X data 0x%X\n", reg, data[i]);
            return FALSE;
        }
        TRACE_LINE(TRACE_LOG, "!");
        if (m_pClock)
            m_pClock->Sleep(kWriteRetryPauseMs);
    }
    return TRUE;
}

BOOL CAPIReflashDevice::ReadRegistersBlock(WORD address, BYTE* data, WORD length, LONG retries) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CAPIReflashDevice::ReadRegistersBlock");
    if (platform::StopSignal::Raised())  // a stopped reflash fails every later transfer at once
        return FALSE;
    std::string line = HexLinePrefix('R', address);
    LONG failures = 0;
    WORD i = 0;
    while (i < length) {
        WORD reg = static_cast<WORD>(address + i);
        // The property call takes the register number in and gives the byte back in the same
        // variable, so it must be set again before each attempt.
        DWORD value = reg;
        if (platform::SUCCEEDED(m_device->ReadProperty(platform::korprop::kRmiRegister, &value))) {
            data[i++] = static_cast<BYTE>(value & 0xFF);
            AppendHexByte(line, data[i - 1]);
            // Unlike in the bytewise write, the count starts afresh after each register read, so
            // scattered failures do not add up over a long block.
            failures = 0;
            continue;
        }
        line += "!";
        if (failures++ > retries) {
            TRACE_LINE(TRACE_LOG, "%s\n", line.c_str());
            TRACE_MSG(scope, TRACE_LOG, "Failed to read register at address 0x%X\n", reg);
            return FALSE;
        }
    }
    TRACE_LINE(TRACE_LOG, "%s\n", line.c_str());
    return TRUE;
}

BOOL CAPIReflashDevice::WritePageSelect(BYTE page) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CAPIReflashDevice::WritePageSelect");
    return WriteRegistersBlock(kPageSelectRegister, &page, 1, 0, FALSE);
}

BOOL CAPIReflashDevice::ReadCommunicationDetails(const BYTE* config) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CAPIReflashDevice::ReadCommunicationDetails");
    // config needs three readable bytes; the explicit length means no terminator is required.
    std::string protocol(reinterpret_cast<const char*>(config), 3);
    if (protocol == "PS2" || protocol == "SB2" || protocol == "SPB")
        return TRUE;
    TRACE_MSG(scope, TRACE_ERROR, "Unknown Protocol %s: No support", protocol.c_str());
    return FALSE;
}
