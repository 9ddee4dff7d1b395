// The devices of the transport and the messages for result codes.
#include "Lib/Trace.h"
#include "reflash/app/ExitStatus.h"
#include "reflash/app/KorvantelReflashApp.h"

namespace {

// Reduces the flags to one class. The bits are tested in order and the first one set wins, so
// 0x180000 gives 0x80000.
LONG ConnectionClass(DWORD flags) {
    if (flags & 0x80000)
        return 0x80000;
    if (flags & 0x100000)
        return 0x100000;
    if (flags & 0x200000)
        return 0x200000;
    // This compares the whole value, not a bit: 0x20003 becomes 0x20000, but 0x20005 is returned
    // unchanged.
    if (flags >= 0x20001 && flags <= 0x20004)
        return 0x20000;
    return static_cast<LONG>(flags);
}

}  // namespace

// The getters describe the selected device, so each handle is selected before it is read. The
// earlier selection is not restored; select the wanted device again before using it.
void CKorvantelReflashApp::CreateDeviceList(BOOL refresh) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CKorvantelReflashApp::CreateDeviceList");
    // Cleared first, so a missing device or a failed enumeration leaves an empty list rather than
    // a stale one.
    deviceList.clear();
    DeviceHandleList handles;
    if (!device || !device->EnumerateDevices(handles, refresh))
        return;
    for (const DeviceHandle handle : handles) {
        if (!device->SelectDevice(handle))
            continue;
        DeviceEntry entry;
        entry.handle = static_cast<LONG>(handle);
        entry.deviceType = device->GetDeviceType();
        entry.connectionClass = ConnectionClass(device->GetConnectionFlags());
        entry.name = device->GetDeviceName();
        DWORD id = 0;
        device->GetVarnelID(&id);
        entry.varnelId = id;
        entry.boardId = device->GetBoardID();
        entry.blockAccess = device->BlockAccess();
        deviceList.push_back(entry);
    }
}

// Returns the member itself, so a later rebuild invalidates references to its entries.
const std::vector<DeviceEntry>& CKorvantelReflashApp::GetDeviceList(BOOL refresh) {
    if (refresh)
        CreateDeviceList(TRUE);
    return deviceList;
}

// Searches the list as last built and returns a copy, without selecting anything on the device. An
// unknown handle gives a default entry.
DeviceEntry CKorvantelReflashApp::SelectDeviceEntry(LONG handle) const {
    for (const DeviceEntry& entry : deviceList) {
        if (entry.handle == handle)
            return entry;
    }
    return DeviceEntry{};
}

std::string CKorvantelReflashApp::GetErrorMessage(DWORD code) const {
    // Codes without a case show their number, such as "Error Code[15]".
    switch (code) {
        case 1:
            return LoadAppString(1150);
        case 2:
            return FormatAppText(LoadAppString(1151).c_str(), "v15.1.6.0");
        case 3:
            // The version named depends on the current device; without one it is v15.1.6.0.
            return FormatAppText(LoadAppString(1153).c_str(),
                                 device && device->BlockAccess() ? "v16.0.0.0" : "v15.1.6.0");
        case 4:
            return LoadAppString(1155);
        case 6:
            return LoadAppString(1156);
        case 17:
            return LoadAppString(1152);
        case 18:
            return LoadAppString(1154);
        case 19:
            return LoadAppString(1157);
        case exitstatus::kFlashNotWritable:
            return FormatAppText(
                "The touchpad's flash cannot be written: %s.\nNothing was written.\n",
                m_reflashRefusal.c_str());
        default:
            return FormatAppText("Error Code[%ld]\n", static_cast<long>(code));
    }
}
