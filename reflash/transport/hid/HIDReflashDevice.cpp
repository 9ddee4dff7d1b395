/*
 * Carries out the reflash engine's register transfers, mode switches and attention waits over HID
 * reports. The device list scans during construction, Connect selects its first entry, and
 * transfers then go to the selected device. A block call wraps the caller's buffer in a report
 * that lives for that call and hands it to the list with a fixed time limit. Transfers, waits and
 * mode changes check the shared stop signal first. The board and Varnel identifiers are worked out
 * from query registers read through the same block path.
 */
#include "reflash/transport/hid/HIDReflashDevice.h"

#include <cstdio>
#include <cstring>

#include "Lib/Localizer.h"
#include "Lib/Trace.h"
#include "platform/ConsoleText.h"
#include "platform/Platform.h"
#include "platform/StopSignal.h"
#include "reflash/app/SystemControl.h"
#include "reflash/transport/access/DeviceAccessNotice.h"

namespace {

constexpr DWORD kNoDeviceFound = 18;
constexpr WORD kProductIdQuery = 11;
constexpr WORD kProductIdLength = 10;
constexpr WORD kBuildIdQuery = 18;

platform::HidHost* HostOrDefault(platform::HidHost* host) {
    return host ? host : platform::DefaultPlatform().hid;
}

bool IsDigit(BYTE c) {
    return c >= '0' && c <= '9';
}

void PrintOut(const char* text) {
    platform::ConsoleText::Write(stdout, text);
}

}  // namespace

CHIDReflashDevice::CHIDReflashDevice(BOOL eraseBeforeWrite, platform::HidHost* host)
    : CReflashDevice(eraseBeforeWrite), m_deviceList(HostOrDefault(host)) {
    m_bBlockAccess = 1;
    m_bCombinedWrite = 1;
    // The tray application plays no part when the touchpad is reached as HID.
    trayAppControl = 0;
}

CHIDReflashDevice::~CHIDReflashDevice() = default;

DWORD CHIDReflashDevice::Connect() {
    if (m_deviceList.Select(0))
        return 0;
    // Seen but closed to us: say which and what to do, rather than only "not found".
    // Discovery ran before the log was opened, so the reasons are traced here.
    if (m_deviceList.Count() != 0 || m_deviceList.Unopened().empty())
        return kNoDeviceFound;
    for (const platform::DeviceAccessError& error : m_deviceList.Unopened())
        TRACE_LINE(TRACE_ERROR, "Cannot open %s (%s): %s\n", error.node.c_str(), error.call.c_str(),
                   accessnotice::ErrorText(error.error).c_str());
    accessnotice::TellUser(accessnotice::CannotOpenNotice(
        m_deviceList.Unopened(), CLocalizer::GetResourceString(accessnotice::kHidAccessAdvice)));
    return kNoDeviceFound;
}

DWORD CHIDReflashDevice::IsDriverReflashCapable(BOOL) {
    return 0;
}

BOOL CHIDReflashDevice::SelectDevice(DeviceHandle handle) {
    return m_deviceList.Select(handle);
}

BOOL CHIDReflashDevice::EnumerateDevices(DeviceHandleList&, BOOL) {
    return TRUE;
}

BOOL CHIDReflashDevice::WriteRegistersBlock(WORD address, const BYTE* data, WORD length, LONG,
                                            BOOL) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CHIDReflashDevice::WriteRegistersBlock");
    if (platform::StopSignal::Raised())  // a stopped reflash fails every later transfer at once
        return FALSE;
    CHIDReport report;
    // The report holds one non-const pointer for both directions; packing a write only reads
    // through it, so the cast does not let the caller's data change.
    report.Init(WriteData, address, length, const_cast<BYTE*>(data));
    return m_deviceList.WriteRegisters(report, HIDRegisterTimeout);
}

BOOL CHIDReflashDevice::ReadRegistersBlock(WORD address, BYTE* data, WORD length, LONG) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CHIDReflashDevice::ReadRegistersBlock");
    if (platform::StopSignal::Raised())  // a stopped reflash fails every later transfer at once
        return FALSE;
    CHIDReport report;
    report.Init(ReadData, address, length, data);
    return m_deviceList.ReadRegisters(report, HIDRegisterTimeout);
}

DWORD CHIDReflashDevice::LongestRegisterWrite() {
    const CHIDDevice* current = m_deviceList.Current();
    return current ? current->LongestRegisterWrite() : 0;
}

BOOL CHIDReflashDevice::ReadCommunicationDetails(const BYTE* config) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CHIDReflashDevice::ReadCommunicationDetails");
    // Three bytes plus a terminator, so the name compares as a string even if the config text runs
    // on. A null config matches neither list and is refused as unknown.
    char name[4] = {};
    if (config)
        std::memcpy(name, config, 3);
    for (const char* accepted : {"I2C", "SPB", "USB"})
        if (std::strcmp(name, accepted) == 0)
            return TRUE;
    for (const char* refused : {"PS2", "SB2", "SPI"}) {
        if (std::strcmp(name, refused) == 0) {
            TRACE_MSG(scope, TRACE_ERROR, "%s Protocol: No support", refused);
            return FALSE;
        }
    }
    TRACE_MSG(scope, TRACE_ERROR, "Unknown Protocol %s: No support", name);
    return FALSE;
}

BOOL CHIDReflashDevice::WaitForAttention(RMIDeviceInfo& record) {
    if (platform::StopSignal::Raised())  // a stopped reflash fails every later transfer at once
        return FALSE;
    DWORD value = 0;
    // The report's value is not used, only its arrival. Without one, the interrupt status is read
    // instead and a non-zero status counts as attention.
    if (m_deviceList.ReadAttention(value))
        return TRUE;
    return ReadDeviceIntStatus(record) != 0;
}

BOOL CHIDReflashDevice::SetRMIMode(LONG mode) {
    if (platform::StopSignal::Raised())  // a stopped reflash fails every later transfer at once
        return FALSE;
    return m_deviceList.SetRmiMode(mode != 0);
}

WORD CHIDReflashDevice::F01QueryBase() {
    RMIDeviceInfo record;
    ReadPageDescriptionTable(record);
    return record.f01QueryBase;
}

// Takes the first run of digits in the ten product ID bytes as a decimal number: "TM2714-003"
// skips to the 2, collects 2714 and stops at the dash, giving 2714. With no digit the result is 0.
DWORD CHIDReflashDevice::GetBoardID() {
    const WORD query = F01QueryBase();
    BYTE productId[kProductIdLength + 1] = {};
    ReadRegistersBlock(static_cast<WORD>(query + kProductIdQuery), productId, kProductIdLength, 0);

    // One spare zeroed byte ends the string even when all ten bytes are digits.
    char digits[kProductIdLength + 1] = {};
    std::size_t from = 0;
    while (from < kProductIdLength && !IsDigit(productId[from]))
        ++from;
    for (std::size_t n = 0; from < kProductIdLength && IsDigit(productId[from]); ++from, ++n)
        digits[n] = static_cast<char>(productId[from]);
    DWORD boardId = 0;
    for (const char* c = digits; *c; ++c)
        boardId = boardId * 10 + static_cast<DWORD>(*c - '0');
    return boardId;
}

// Walks a chain of presence flags, each telling whether the next step applies, and writes *id only
// when all are set and id is not null. The other paths still return TRUE and leave *id as it was.
BOOL CHIDReflashDevice::GetVarnelID(DWORD* id) {
    const WORD query = F01QueryBase();
    BYTE head[2] = {};
    ReadRegistersBlock(query, head, 2, 0);
    const BYTE properties = head[1];
    if (!(properties & 0x80)) {
        PrintOut("No query42 \n");
        return TRUE;
    }
    // Absent optional queries move the later ones down. With 0x04 and 0x08 both set the offset
    // stays 42; without 0x04 it is 22, without 0x08 it is 41, and without both it is 21.
    WORD offset = 42;
    if (!(properties & 0x04))
        offset -= 20;
    if (!(properties & 0x08))
        offset -= 1;

    BYTE query42[2] = {};
    ReadRegistersBlock(static_cast<WORD>(query + offset), query42, 2, 0);
    if (!(query42[0] & 0x01)) {
        PrintOut("No DS4 query. \n");
        return TRUE;
    }
    ++offset;
    BYTE query43[3] = {};
    ReadRegistersBlock(static_cast<WORD>(query + offset), query43, 3, 0);
    if (!(query43[1] & 0x02)) {
        PrintOut("No Varnel ID supported in Query43. \n");
        return TRUE;
    }
    BYTE buildId[3] = {};
    ReadRegistersBlock(static_cast<WORD>(query + kBuildIdQuery), buildId, 3, 0);
    // Low byte first: 0x56, 0x34, 0x12 gives 0x123456.
    if (id)
        *id = static_cast<DWORD>(buildId[0]) | (static_cast<DWORD>(buildId[1]) << 8) |
              (static_cast<DWORD>(buildId[2]) << 16);
    return TRUE;
}
