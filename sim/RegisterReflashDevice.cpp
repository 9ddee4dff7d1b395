/*
 * Answers the reflash engine's device calls from the registers of an emulated touchpad. Identity
 * queries first locate function 01 through the page description table, then read at fixed offsets
 * from its query base. Other answers come from the options, and counters record backdoor, redetect
 * and attention calls.
 */
#include "sim/RegisterReflashDevice.h"

#include <cctype>

namespace sim {

namespace {
constexpr BYTE kPdtTop = 0xE9;
constexpr BYTE kPdtBottom = 0x0A;
}  // namespace

RegisterReflashDevice::RegisterReflashDevice(RegisterDevice& device, RegisterFaceOptions options,
                                             BOOL eraseBeforeWrite)
    : CReflashDevice(eraseBeforeWrite), m_device(device), m_options(std::move(options)) {
    m_bBlockAccess = m_options.blockAccess;
    m_bCombinedWrite = m_options.combinedWrite;
}

bool RegisterReflashDevice::FindF01Query(BYTE& query) {
    // Entries are six bytes long and are read downwards: 0xE9, 0xE3, and so on to 0x0B. Byte 5 is
    // the function number, where 0 ends the table, and byte 0 is the query base. The addresses
    // carry no page, so Touchpad reads them on the page last selected.
    for (int a = kPdtTop; a > kPdtBottom; a -= 6) {
        BYTE entry[6] = {};
        if (!m_device.ReadRegisters(static_cast<std::uint16_t>(a), entry, sizeof entry))
            return false;
        if (entry[5] == 0)
            return false;
        if (entry[5] == 0x01) {
            query = entry[0];
            return true;
        }
    }
    return false;
}

BOOL RegisterReflashDevice::GetVarnelID(DWORD* id) {
    BYTE q = 0;
    BYTE bytes[3] = {};
    // The ID is three bytes, lowest first: 56 34 12 in hex gives 0x123456. On failure *id is left
    // untouched.
    if (!id || !FindF01Query(q) || !m_device.ReadRegisters(q + 18, bytes, sizeof bytes))
        return FALSE;
    *id = bytes[0] | (bytes[1] << 8) | (static_cast<DWORD>(bytes[2]) << 16);
    return TRUE;
}

DWORD RegisterReflashDevice::GetBoardID() {
    BYTE q = 0;
    char product[11] = {};
    if (!FindF01Query(q) || !m_device.ReadRegisters(q + 11, reinterpret_cast<BYTE*>(product), 10))
        return 0;
    DWORD board = 0;
    // Takes the first run of digits, so "TM-02970-0" gives 2970. The eleventh byte of the buffer
    // stays zero and ends the scan.
    const char* p = product;
    while (*p && !std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        board = board * 10 + static_cast<DWORD>(*p - '0');
    return board;
}

BOOL RegisterReflashDevice::BeginRMIBackdoor() {
    ++m_backdoorBegins;
    if (!m_options.backdoorWorks)
        return FALSE;
    ++m_backdoorDepth;
    return TRUE;
}

BOOL RegisterReflashDevice::EndRMIBackdoor() {
    ++m_backdoorEnds;
    // One end closes any number of begins.
    m_backdoorDepth = 0;
    return TRUE;
}

BOOL RegisterReflashDevice::EnumerateDevices(DeviceHandleList& devices, BOOL redetect) {
    if (redetect)
        ++m_redetects;
    devices.assign(1, 0);
    return TRUE;
}

BOOL RegisterReflashDevice::WriteRegistersBlock(WORD address, const BYTE* data, WORD length,
                                                LONG retries, BOOL /*command*/) {
    // The retries come on top of the first attempt: 2 allows three calls, and a negative count
    // makes none and returns FALSE.
    for (LONG attempt = 0; attempt <= retries; ++attempt) {
        if (m_device.WriteRegisters(address, data, length))
            return TRUE;
    }
    return FALSE;
}

BOOL RegisterReflashDevice::ReadRegistersBlock(WORD address, BYTE* data, WORD length,
                                               LONG retries) {
    for (LONG attempt = 0; attempt <= retries; ++attempt) {
        if (m_device.ReadRegisters(address, data, length))
            return TRUE;
    }
    return FALSE;
}

BOOL RegisterReflashDevice::WritePageSelect(BYTE page) {
    return m_device.WriteRegisters(0xFF, &page, 1) ? TRUE : FALSE;
}

BOOL RegisterReflashDevice::ReadCommunicationDetails(const BYTE* config) {
    if (!config)
        return FALSE;
    // The caller must supply at least three readable bytes; the match is exact, including case.
    const std::string name(reinterpret_cast<const char*>(config), 3);
    return m_options.protocols.count(name) ? TRUE : FALSE;
}

BOOL RegisterReflashDevice::WaitForAttention(RMIDeviceInfo& /*record*/) {
    ++m_attentionWaits;
    return m_device.WaitForAttention(m_options.attentionTimeoutMs) ? TRUE : FALSE;
}

BOOL RegisterReflashDevice::SetRMIMode(LONG /*mode*/) {
    return TRUE;
}

}  // namespace sim
