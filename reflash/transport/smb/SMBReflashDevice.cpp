#include "SMBReflashDevice.h"

#include <algorithm>
#include <cstring>

#include "Lib/RegistryEx.h"
#include "Lib/Trace.h"
#include "platform/Platform.h"

namespace {

constexpr const WCHAR* kParametersKey = u"SYSTEM\\CurrentControlSet\\Services\\KorTP\\Parameters";
constexpr const WCHAR* kBusAddressValue = u"RMIBusAddress";
constexpr WORD kTestRegister = 0xEF;
constexpr DWORD kConnectionFlag = 0x80000;
constexpr DWORD kMapRecordBytes = 4;
constexpr int kNoDevice = 18;
constexpr int kNoDriver = 19;

// One try plus `retries` more; a negative count still tries once.
template <typename Attempt>
BOOL TryWithRetries(LONG retries, Attempt attempt) {
    for (LONG left = std::max<LONG>(retries, 0);; --left) {
        if (attempt())
            return TRUE;
        if (left == 0)
            return FALSE;
    }
}

DWORD TraceClock() {
    return static_cast<DWORD>(TraceMilliseconds());
}

}  // namespace

CSMBReflashDevice::CSMBReflashDevice(BYTE busAddress, DWORD rebootRequired, BOOL eraseBeforeWrite,
                                     platform::SmbDriver* driver)
    : CReflashDevice(eraseBeforeWrite),
      m_pDriver(driver),
      m_byBusAddress(busAddress),
      m_dwRebootRequired(rebootRequired) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CSMBReflashDevice::CSMBReflashDevice");
    m_bBlockAccess = TRUE;
}

CSMBReflashDevice::~CSMBReflashDevice() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CSMBReflashDevice::~CSMBReflashDevice");
}

DWORD CSMBReflashDevice::Connect() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CSMBReflashDevice::Connect");
    if (!m_hDriver) {
        platform::SmbDriver* driver = m_pDriver ? m_pDriver : platform::DefaultPlatform().smb;
        if (driver)
            m_hDriver = driver->Open();
        if (!m_hDriver)
            return kNoDriver;
    }
    if (m_byBusAddress == 0 && !ReadBusAddressFromRegistry())
        return kNoDevice;
    if (m_byBusAddress == 0)
        return kNoDevice;
    BYTE value = 0;
    if (!ReadRegistersBlock(kTestRegister, &value, 1, 0))
        return kNoDevice;
    m_dwConnected = 1;
    return 0;
}

BOOL CSMBReflashDevice::ReadBusAddressFromRegistry() {
    CRegistryEx key;
    if (!key.Open(HKEY_LOCAL_MACHINE, kParametersKey, FALSE, KEY_READ))
        return FALSE;
    m_byBusAddress = static_cast<BYTE>(key.GetDWORD(kBusAddressValue, 0) & 0xFF);
    return TRUE;
}

BOOL CSMBReflashDevice::GetVarnelID(DWORD* id) {
    if (id)
        *id = 0;
    return TRUE;
}

BOOL CSMBReflashDevice::EnumerateDevices(DeviceHandleList& devices, BOOL /*redetect*/) {
    if (m_dwConnected)
        devices.push_back(0);
    return TRUE;
}

DWORD CSMBReflashDevice::GetConnectionFlags() {
    return m_byBusAddress | kConnectionFlag;
}

WideString CSMBReflashDevice::GetDeviceName() {
    return u"Korvantel TouchPad on SMB Port";
}

BOOL CSMBReflashDevice::WritePageSelect(BYTE page) {
    m_byPage = page;
    return TRUE;
}

BOOL CSMBReflashDevice::ReadCommunicationDetails(const BYTE* config) {
    return config && std::memcmp(config, "SB2", 3) == 0;
}

WORD CSMBReflashDevice::RmiAddress(WORD address) const {
    return static_cast<WORD>(address | (m_byPage << 8));
}

BOOL CSMBReflashDevice::ReadRegistersBlock(WORD address, BYTE* data, WORD length, LONG retries) {
    TRACE_SCOPE(scope, TRACE_DETAIL, "ReadRegistersBlock");
    const WORD rmiAddress = RmiAddress(address);
    TRACE_LINE(TRACE_LOG, "%.8X: R %X =", TraceClock(), rmiAddress);
    if (!ReadPieces(rmiAddress, data, length, retries)) {
        TRACE_MSG(scope, TRACE_LOG, "Fail to read address 0x%X, length = %d\n", rmiAddress, length);
        return FALSE;
    }
    for (WORD i = 0; i < length; ++i)
        TRACE_LINE(TRACE_LOG, " %2X", data[i]);
    TRACE_LINE(TRACE_LOG, "\n");
    return TRUE;
}

BOOL CSMBReflashDevice::WriteRegistersBlock(WORD address, const BYTE* data, WORD length,
                                            LONG retries, BOOL /*command*/) {
    TRACE_SCOPE(scope, TRACE_DETAIL, "WriteRegistersBlock");
    const WORD rmiAddress = RmiAddress(address);
    TRACE_LINE(TRACE_LOG, "%.8X: W %X =", TraceClock(), rmiAddress);
    for (WORD i = 0; i < length; ++i)
        TRACE_LINE(TRACE_LOG, " %02X", data[i]);
    TRACE_LINE(TRACE_LOG, "\n");
    if (!WritePieces(rmiAddress, data, length, retries)) {
        TRACE_MSG(scope, TRACE_DETAIL, "Fail to write address 0x%X, length = %d\n", rmiAddress,
                  length);
        return FALSE;
    }
    return TRUE;
}

// A block longer than one SMBus transfer holds is moved through one window per
// 32 registers; each piece has its own tries.
template <typename Transfer>
BOOL CSMBReflashDevice::ForEachPiece(WORD rmiAddress, WORD length, LONG retries,
                                     Transfer transfer) {
    WORD done = 0;
    do {
        const BYTE piece =
            static_cast<BYTE>(std::min<DWORD>(length - done, platform::SmbRequest::kMaxData));
        DWORD window = 0;
        if (!MapRegisterWindow(static_cast<WORD>(rmiAddress + done), piece, &window))
            return FALSE;
        if (!TryWithRetries(retries,
                            [&] { return transfer(static_cast<BYTE>(window), done, piece); }))
            return FALSE;
        done = static_cast<WORD>(done + piece);
    } while (done < length);
    return TRUE;
}

BOOL CSMBReflashDevice::ReadPieces(WORD rmiAddress, BYTE* data, WORD length, LONG retries) {
    return ForEachPiece(rmiAddress, length, retries, [&](BYTE window, WORD offset, BYTE piece) {
        return SmbBlockRead(window, data + offset, piece);
    });
}

BOOL CSMBReflashDevice::WritePieces(WORD rmiAddress, const BYTE* data, WORD length, LONG retries) {
    return ForEachPiece(rmiAddress, length, retries, [&](BYTE window, WORD offset, BYTE piece) {
        return SmbBlockWrite(window, data + offset, piece);
    });
}

BOOL CSMBReflashDevice::MapRegisterWindow(WORD address, BYTE length, DWORD* window) {
    for (DWORD slot = 0; slot < kWindowCount; ++slot) {
        if (m_mapSlots[slot].address == address && m_mapSlots[slot].length == length) {
            *window = slot;
            return TRUE;
        }
    }
    const DWORD slot = m_dwNextSlot;
    m_dwNextSlot = (m_dwNextSlot + 1) % kWindowCount;
    const BYTE record[kMapRecordBytes] = {static_cast<BYTE>(address & 0xFF),
                                          static_cast<BYTE>(address >> 8), length, 0};
    // The touchpad may have taken part of a failed record: until a record
    // lands, the window covers nothing we know of.
    m_mapSlots[slot] = MapSlot();
    if (!SmbBlockWrite(static_cast<BYTE>(kMapCommandBase + slot), record, kMapRecordBytes))
        return FALSE;
    m_mapSlots[slot].address = address;
    m_mapSlots[slot].length = length;
    *window = slot;
    return TRUE;
}

BOOL CSMBReflashDevice::SmbTransfer(platform::SmbRequest& request) {
    if (!m_hDriver)
        return FALSE;
    // Every send carries the request as it was first sent, not a failed answer.
    const platform::SmbRequest sent = request;
    for (DWORD send = 0; send < kSendsPerTransfer; ++send) {
        request = sent;
        if (m_hDriver->Transfer(request) && request.status == 0)
            return TRUE;
    }
    return FALSE;
}

BOOL CSMBReflashDevice::SmbBlockWrite(BYTE command, const BYTE* data, DWORD count) {
    if (count > platform::SmbRequest::kMaxData)
        return FALSE;
    platform::SmbRequest request;
    request.operation = platform::kSmbBlockWrite;
    request.address = m_byBusAddress;
    request.command = command;
    request.count = static_cast<BYTE>(count);
    std::memcpy(request.data, data, count);
    return SmbTransfer(request);
}

BOOL CSMBReflashDevice::SmbBlockRead(BYTE command, BYTE* buffer, DWORD count) {
    platform::SmbRequest request;
    request.operation = platform::kSmbBlockRead;
    request.address = m_byBusAddress;
    request.command = command;
    if (!SmbTransfer(request))
        return FALSE;
    // A short answer would leave part of the buffer as it was, and a count past
    // the data field is no answer at all.
    if (request.count < count || request.count > platform::SmbRequest::kMaxData)
        return FALSE;
    std::memcpy(buffer, request.data, std::min<DWORD>(count, request.count));
    return TRUE;
}
