/*
 * Scans the host's HID devices during construction, keeps the first one that proves to be the
 * touchpad and forwards register traffic to it. Discovery fills an owning array, and selection
 * then points a non-owning current pointer into it. Until a selection is made, the mode, attention
 * and register calls return FALSE without touching a device. A register read takes two reports: a
 * request sent out, then a wait for the reply.
 */
#include "reflash/transport/hid/HIDDeviceList.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ConsoleText.h"
#include "platform/Hid.h"

CHIDDeviceList::CHIDDeviceList(platform::HidHost* host) : m_pHost(host) {
    Discover();
}

CHIDDeviceList::~CHIDDeviceList() {
    m_pCurrent = nullptr;
    for (auto& device : m_devices) {
        if (device)
            device->Close();
        device.reset();
    }
}

BOOL CHIDDeviceList::Discover() {
    std::vector<std::string> paths;
    if (!m_pHost || !m_pHost->EnumerateDevices(paths))
        return FALSE;
    for (const std::string& path : paths) {
        auto device = std::make_unique<CHIDDevice>(*m_pHost);
        if (!device->Open(path)) {
            // Must come straight after the failed open, since the host offers only its last open
            // error.
            NoteUnopened();
            continue;
        }
        // The first touchpad found is the only one kept.
        if (device->IsKorvantel() && m_dwCount < kMaxDevices) {
            m_devices[m_dwCount++] = std::move(device);
            return TRUE;
        }
    }
    return m_dwCount != 0;
}

void CHIDDeviceList::NoteUnopened() {
    platform::DeviceAccessError error = m_pHost->LastOpenError();
    if (error)
        m_unopened.push_back(std::move(error));
}

BOOL CHIDDeviceList::Select(DWORD index) {
    if (index >= m_dwCount)
        return FALSE;
    // Stays current even if the mode switch below fails, so later calls still reach this device.
    m_pCurrent = m_devices[index].get();
    // Reports that came before the selection answer nothing asked of it.
    m_pCurrent->FlushInput();
    const BOOL result = m_pCurrent->SetRmiMode(TRUE);
    platform::ConsoleText::Write(stdout, "Set RMI Mode = " + std::to_string(result) + "\n");
    return result;
}

BOOL CHIDDeviceList::SetRmiMode(BOOL on) {
    return m_pCurrent ? m_pCurrent->SetRmiMode(on) : FALSE;
}

BOOL CHIDDeviceList::ReadAttention(DWORD& value) {
    return m_pCurrent ? m_pCurrent->ReadAttention(value) : FALSE;
}

BOOL CHIDDeviceList::WriteRegisters(CHIDReport& report, DWORD timeoutMs) {
    return m_pCurrent ? m_pCurrent->SendReport(report, timeoutMs) : FALSE;
}

BOOL CHIDDeviceList::ReadRegisters(CHIDReport& report, DWORD timeoutMs) {
    if (!m_pCurrent || report.GetReportType() == HIDReportFeature)
        return FALSE;
    CHIDReport request;
    // The request carries only address and length, so it needs no data buffer. The send and the
    // wait each get the full timeoutMs, so the pair can outlast a single one.
    request.Init(ReadRequest, report.GetAddress(), report.GetLength(), nullptr);
    if (!m_pCurrent->SendReport(request, timeoutMs))
        return FALSE;
    return m_pCurrent->ReadExpectedReport(report, timeoutMs);
}
