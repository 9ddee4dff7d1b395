/*
 * Moves register blocks to and from the touchpad over SMBus. A block call merges the remembered
 * page into its address, finds or maps a window for exactly that address and length, and then
 * moves the data as one SMBus block with the window number as its command. The table of mapped
 * windows persists between calls, so a repeated access can skip the mapping step. Connect has to
 * open the driver and settle the bus address first, since transfers without a driver fail. Some
 * connection failures are also turned into advice for the user.
 */
#include "reflash/transport/smb/SMBReflashDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "Lib/Localizer.h"
#include "Lib/RegistryEx.h"
#include "Lib/Trace.h"
#include "platform/Platform.h"
#include "platform/StopSignal.h"
#include "reflash/transport/access/DeviceAccessNotice.h"

namespace {

constexpr const WCHAR* kParametersKey = u"SYSTEM\\CurrentControlSet\\Services\\KorTP\\Parameters";
constexpr const WCHAR* kBusAddressValue = u"RMIBusAddress";
constexpr WORD kTestRegister = 0xEF;
constexpr DWORD kConnectionFlag = 0x80000;
constexpr DWORD kMapRecordBytes = 4;
// Connect returns the first when no bus address is known or the test read fails, the second when
// no driver could be opened.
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

// A null driver is accepted: Connect then falls back to the default platform's. Nothing is opened
// here.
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
        if (!m_hDriver) {
            if (driver)
                TellWhyTheDriverIsClosed(driver->LastOpenError());
            return kNoDriver;
        }
    }
    if (m_byBusAddress == 0 && !ReadBusAddressFromRegistry())
        return kNoDevice;
    // The registry key can open and still yield 0, when the value is absent or its low byte is
    // zero; 0 stands for no address.
    if (m_byBusAddress == 0)
        return kNoDevice;
    BYTE value = 0;
    // This is the first traffic to the touchpad: it maps a window and reads one byte, so both
    // steps must work before the device counts as connected.
    if (!ReadRegistersBlock(kTestRegister, &value, 1, 0)) {
        TellWhyTheBusIsClosed(m_hDriver->LastError());
        return kNoDevice;
    }
    m_dwConnected = 1;
    return 0;
}

BOOL CSMBReflashDevice::ReadBusAddressFromRegistry() {
    CRegistryEx key;
    if (!key.Open(HKEY_LOCAL_MACHINE, kParametersKey, FALSE, KEY_READ))
        return FALSE;
    // Only the low byte is kept: 0x12C becomes 0x2C, and 0x100 becomes 0, which Connect treats as
    // missing.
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
    // The address sits in the low byte beneath the flag: 0x2C gives 0x8002C.
    return m_byBusAddress | kConnectionFlag;
}

WideString CSMBReflashDevice::GetDeviceName() {
    return u"Korvantel TouchPad on SMB Port";
}

BOOL CSMBReflashDevice::WritePageSelect(BYTE page) {
    // Nothing is sent: the page goes into the upper byte of each address mapped later.
    m_byPage = page;
    return TRUE;
}

BOOL CSMBReflashDevice::ReadCommunicationDetails(const BYTE* config) {
    // Compares just the first three bytes, so the config needs no terminator; a null pointer gives
    // FALSE.
    return config && std::memcmp(config, "SB2", 3) == 0;
}

WORD CSMBReflashDevice::RmiAddress(WORD address) const {
    // Page 2 and address 0x34 give 0x0234; with page 0 a full 16-bit address passes unchanged.
    return static_cast<WORD>(address | (m_byPage << 8));
}

BOOL CSMBReflashDevice::ReadRegistersBlock(WORD address, BYTE* data, WORD length, LONG retries) {
    TRACE_SCOPE(scope, TRACE_DETAIL, "ReadRegistersBlock");
    if (platform::StopSignal::Raised())  // a stopped reflash fails every later transfer at once
        return FALSE;
    const WORD rmiAddress = RmiAddress(address);
    TRACE_LINE(TRACE_LOG, "%.8X: R %X =", TraceClock(), rmiAddress);
    if (!AccessWindow(rmiAddress, length, retries,
                      [&](BYTE window) { return SmbBlockRead(window, data, length); })) {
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
    if (platform::StopSignal::Raised())  // a stopped reflash fails every later transfer at once
        return FALSE;
    const WORD rmiAddress = RmiAddress(address);
    TRACE_LINE(TRACE_LOG, "%.8X: W %X =", TraceClock(), rmiAddress);
    // Logged before the transfer, so the trace shows the intended bytes even when the write fails.
    for (WORD i = 0; i < length; ++i)
        TRACE_LINE(TRACE_LOG, " %02X", data[i]);
    TRACE_LINE(TRACE_LOG, "\n");
    if (!AccessWindow(rmiAddress, length, retries,
                      [&](BYTE window) { return SmbBlockWrite(window, data, length); })) {
        TRACE_MSG(scope, TRACE_DETAIL, "Fail to write address 0x%X, length = %d\n", rmiAddress,
                  length);
        return FALSE;
    }
    return TRUE;
}

// A window moves one SMBus block. A longer register block is refused rather
// than split: whether its tail lives at the following addresses or streams
// into the same packet register is the device's secret.
BOOL CSMBReflashDevice::AccessWindow(WORD rmiAddress, WORD length, LONG retries,
                                     const std::function<BOOL(BYTE window)>& transfer) {
    if (length > platform::SmbRequest::kMaxData)
        return FALSE;
    DWORD window = 0;
    if (!MapRegisterWindow(rmiAddress, static_cast<BYTE>(length), &window))
        return FALSE;
    // Only the data transfer is repeated here, not the mapping. Each attempt may itself send up to
    // kSendsPerTransfer times, so retries of 2 allow up to 3 times that many sends.
    return TryWithRetries(retries, [&] { return transfer(static_cast<BYTE>(window)); });
}

BOOL CSMBReflashDevice::MapRegisterWindow(WORD address, BYTE length, DWORD* window) {
    for (DWORD slot = 0; slot < kWindowCount; ++slot) {
        // Both must match: a window mapped for 8 bytes at an address is not used for 4 bytes
        // there. A hit costs no bus traffic.
        if (m_mapSlots[slot].address == address && m_mapSlots[slot].length == length) {
            *window = slot;
            return TRUE;
        }
    }
    const DWORD slot = m_dwNextSlot;
    // Slots are replaced in turn, however recently they were used, and the turn moves on even if
    // the record below fails.
    m_dwNextSlot = (m_dwNextSlot + 1) % kWindowCount;
    // Address 0x0234 with length 8 is sent as 34 02 08 00.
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
    // A send counts as good only if the driver call succeeds and the returned status is 0.
    for (DWORD send = 0; send < kSendsPerTransfer; ++send) {
        request = sent;
        if (m_hDriver->Transfer(request) && request.status == 0)
            return TRUE;
    }
    // Traced once, after the last send, and only if the driver has an error to give.
    if (const platform::DeviceAccessError error = m_hDriver->LastError())
        TRACE_LINE(TRACE_ERROR, "%s on %s failed: %s\n", error.call.c_str(), error.node.c_str(),
                   accessnotice::ErrorText(error.error).c_str());
    return FALSE;
}

void CSMBReflashDevice::TellWhyTheDriverIsClosed(const platform::DeviceAccessError& error) {
    if (!error)
        return;
    TRACE_LINE(TRACE_ERROR, "%s on %s failed: %s\n", error.call.c_str(), error.node.c_str(),
               accessnotice::ErrorText(error.error).c_str());
    // The adapter was reached but lacks the block transfers needed here, so advice about gaining
    // access would not help.
    if (error.call == "I2C_FUNCS" && error.error == EOPNOTSUPP) {
        accessnotice::TellUser(
            accessnotice::FormatString(accessnotice::kSmbNoBlockText, error.node.c_str()) + "\n");
        return;
    }
    const std::string advice =
        accessnotice::FormatString(accessnotice::kSmbAccessAdvice, error.node.c_str());
    // No adapter at all: nothing was seen, so only the remedy is said.
    if (error.error == ENODEV) {
        accessnotice::TellUser(advice + "\n");
        return;
    }
    accessnotice::TellUser(accessnotice::CannotOpenNotice({error}, advice));
}

void CSMBReflashDevice::TellWhyTheBusIsClosed(const platform::DeviceAccessError& error) {
    // Only a kernel driver holding the address is something the user can act on.
    if (error.error != EBUSY)
        return;
    accessnotice::TellUser(accessnotice::FormatString(accessnotice::kSmbAddressBusyText,
                                                      static_cast<unsigned>(m_byBusAddress),
                                                      error.node.c_str()) +
                           "\n");
}

BOOL CSMBReflashDevice::SmbBlockWrite(BYTE command, const BYTE* data, DWORD count) {
    // Keeps the copy below within request.data; map records come here without passing
    // AccessWindow's own check.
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

// The request names no length: the answer's count says how many bytes came. Asked for 8, an answer
// of 10 gives the first 8, and one of 5 fails with the buffer untouched.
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
