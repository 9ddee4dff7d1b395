/*
 * Models the bus in front of the sub-devices: the cores share one page register, one selection,
 * one attention flag, one fault plan and one clock. Register reads and writes start in
 * BeginAccess, which counts the access, lets its time pass, applies faults and updates the cores.
 * They then go to the selected core, while the page and bus select registers are kept here. The
 * public methods after the constructor take the recursive mutex, and the Locked helpers rely on it
 * being held.
 */
#include "sim/Touchpad.h"

#include <string>

namespace sim {

// Returns the first broken rule as text, or an empty string when all hold. The minimum areas of 16
// and 12 bytes match the header sizes in FlashAreaFormat.h.
std::string ValidateParams(const TouchpadParams& p) {
    if (p.blockSize == 0)
        return "the block size must not be 0";
    if (p.layout != F34Layout::Packet && p.blockSize > 112)
        return "without packet registers a block holds at most 112 bytes";
    if (p.firmwareBlockCount == 0 ||
        static_cast<std::size_t>(p.blockSize) * p.firmwareBlockCount < 16)
        return "the firmware area must hold at least 16 bytes";
    if (p.configBlockCount == 0 || static_cast<std::size_t>(p.blockSize) * p.configBlockCount < 12)
        return "the configuration area must hold at least 12 bytes";
    if (p.subDeviceCount < 1 || p.subDeviceCount > 8)
        return "there must be 1 to 8 sub-devices";
    // Keeps every state file within what the reader accepts.
    if (static_cast<std::size_t>(p.blockSize) * (p.firmwareBlockCount + p.configBlockCount) >
        kMaxFlashBytes)
        return "the flash of a sub-device holds at most 1 MiB";
    if (p.boardId > 99999)
        return "the board ID has at most 5 digits";
    if (p.timing.transferUs == 0)
        return "a register transfer must take some time, or a poll without pause never ends";
    if (static_cast<int>(p.layout) > 2)
        return "unknown F34 layout";
    return {};
}

Touchpad::Touchpad(const TouchpadParams& params, platform::Clock& clock)
    : m_params(params), m_time(clock) {
    for (int i = 0; i < params.subDeviceCount; ++i)
        m_cores.push_back(std::make_unique<TouchpadCore>(params, m_faults));
}

void Touchpad::SetFaults(const TouchpadFaults& faults) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_faults = faults;
    // Fault positions count from this call, so access 1 is the first one after it.
    m_accesses = 0;
    for (auto& core : m_cores)
        core->ArmFaults();
}

std::uint64_t Touchpad::AccessCount() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_accesses;
}

std::size_t Touchpad::SelectedSubDevice() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_selected;
}

std::uint8_t Touchpad::CurrentPage() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_page;
}

void Touchpad::UpdateLocked() {
    const std::int64_t now = m_time.NowNs();
    for (auto& core : m_cores) {
        if (core->Update(now))
            m_attention = true;
    }
}

std::int64_t Touchpad::NextCompletionLocked() const {
    // Stays kNever when there is no earlier completion, which lets WaitForAttention fall back to
    // its deadline.
    std::int64_t next = TouchpadCore::kNever;
    for (const auto& core : m_cores)
        next = std::min(next, core->BusyUntil());
    return next;
}

bool Touchpad::BeginAccess() {
    const std::uint64_t n = ++m_accesses;
    const TouchpadFaults& f = m_faults;
    // Subtracting instead of adding avoids overflow with a huge count. With failAccessAt 3 and
    // failAccessCount 2, accesses 3 and 4 fail; a position of 0 turns the fault off.
    const bool fails =
        f.failAccessAt != 0 && n >= f.failAccessAt && n - f.failAccessAt < f.failAccessCount;
    m_time.Elapse(static_cast<std::int64_t>(m_params.timing.transferUs) * 1000);
    if (fails) {
        m_time.Elapse(static_cast<std::int64_t>(f.accessTimeoutUs) * 1000);
        return false;
    }
    UpdateLocked();
    // The access itself continues after the cut and meets restarted cores on page 0 of device 0. A
    // failed access has already returned, so a cut set for the same number does not happen.
    if (f.powerCutAt != 0 && n == f.powerCutAt) {
        for (auto& core : m_cores)
            core->PowerCycle();
        m_page = 0;
        m_selected = 0;
        m_attention = false;
    }
    return true;
}

std::uint8_t Touchpad::PageOf(std::uint16_t address) const {
    // A transport that carries the page in the address wins over the select register.
    const auto high = static_cast<std::uint8_t>(address >> 8);
    // A high byte of 0 means the selected page: with page 2 selected, 0x0120 is on page 1 but
    // 0x0020 is on page 2.
    return high != 0 ? high : m_page;
}

bool Touchpad::ReadRegisters(std::uint16_t address, std::uint8_t* data, std::size_t length) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!BeginAccess())
        return false;
    const auto reg = static_cast<std::uint8_t>(address & 0xFF);
    // The core fills the buffer first; the first byte is then replaced when the read starts at a
    // select register.
    m_cores[m_selected]->Read(PageOf(address), reg, data, length);
    if (reg == kPageSelectRegister && length > 0)
        data[0] = m_page;
    else if (reg == kBusSelectRegister && length > 0)
        data[0] = static_cast<std::uint8_t>(m_selected);
    return true;
}

bool Touchpad::WriteRegisters(std::uint16_t address, const std::uint8_t* data, std::size_t length) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!BeginAccess())
        return false;
    const auto reg = static_cast<std::uint8_t>(address & 0xFF);
    // An empty write still costs an access and its time, but must stop before data[0] is read.
    if (length == 0)
        return true;
    if (reg == kPageSelectRegister) {
        m_page = data[0];
        return true;
    }
    if (reg == kBusSelectRegister) {
        // A device that is not there leaves the selection as it was.
        if (data[0] < m_cores.size())
            m_selected = data[0];
        return true;
    }
    m_cores[m_selected]->Write(PageOf(address), reg, data, length, m_time.NowNs());
    return true;
}

bool Touchpad::AttentionPending() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // This const method cannot update the cores, so it also checks whether a completion is already
    // due.
    return m_attention || NextCompletionLocked() <= m_time.NowNs();
}

bool Touchpad::WaitForAttention(std::uint32_t timeoutMs) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    UpdateLocked();
    if (!m_attention) {
        const std::int64_t deadline =
            m_time.NowNs() + static_cast<std::int64_t>(timeoutMs) * 1'000'000;
        const std::int64_t next = NextCompletionLocked();
        // Waits once, to the earlier of the next completion and the deadline: work due in 5 ms
        // ends a 3000 ms wait after 5 ms. The mutex stays held meanwhile, so other threads'
        // accesses wait too.
        m_time.ElapseUntil(next <= deadline ? next : deadline);
        UpdateLocked();
    }
    const bool raised = m_attention;
    m_attention = false;
    return raised;
}

}  // namespace sim
