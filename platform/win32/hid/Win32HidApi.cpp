/*
 * Passes each call of the HID backend on to the system function of the same name, filling in the
 * arguments the backend has no use for with null. The object holds no state: results, handles and
 * error codes go straight back to the caller, who releases what it obtained. The leading :: on
 * each call matters, since without it the name would resolve to the method itself.
 */
#include "platform/win32/hid/Win32HidApi.h"

namespace platform {

namespace {

class SystemHidApi : public Win32HidApi {
public:
    void HidD_GetHidGuid(GUID* guid) override { ::HidD_GetHidGuid(guid); }
    HDEVINFO SetupDiGetClassDevsW(const GUID* guid, DWORD flags) override {
        return ::SetupDiGetClassDevsW(guid, nullptr, nullptr, flags);
    }
    BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, const GUID* guid, DWORD index,
                                     SP_DEVICE_INTERFACE_DATA* data) override {
        return ::SetupDiEnumDeviceInterfaces(set, nullptr, guid, index, data);
    }
    // Win32HidHost calls this twice for each interface: first with no buffer and size 0 to learn
    // the required size, then with a record of that size.
    BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                          SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD size,
                                          DWORD* required) override {
        return ::SetupDiGetDeviceInterfaceDetailW(set, data, detail, size, required, nullptr);
    }
    BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) override {
        return ::SetupDiDestroyDeviceInfoList(set);
    }

    // Failure is INVALID_HANDLE_VALUE here but null from CreateEventW, so the two handles need
    // different checks. Overlapped transfers need FILE_FLAG_OVERLAPPED among the flags.
    HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share, DWORD creation,
                       DWORD flags) override {
        return ::CreateFileW(path, access, share, nullptr, creation, flags, nullptr);
    }
    BOOL CloseHandle(HANDLE handle) override { return ::CloseHandle(handle); }
    HANDLE CreateEventW(BOOL manualReset, BOOL initialState) override {
        return ::CreateEventW(nullptr, manualReset, initialState, nullptr);
    }
    // No byte count is returned, so `overlapped` must not be null and the count comes from
    // GetOverlappedResult. FALSE with ERROR_IO_PENDING means the transfer has started, and its
    // buffer and OVERLAPPED must stay alive until it completes. The same holds for WriteFile.
    BOOL ReadFile(HANDLE file, void* buffer, DWORD length, OVERLAPPED* overlapped) override {
        return ::ReadFile(file, buffer, length, nullptr, overlapped);
    }
    BOOL WriteFile(HANDLE file, const void* buffer, DWORD length, OVERLAPPED* overlapped) override {
        return ::WriteFile(file, buffer, length, nullptr, overlapped);
    }
    DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) override {
        return ::WaitForSingleObject(handle, milliseconds);
    }
    BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* bytes,
                             BOOL wait) override {
        return ::GetOverlappedResult(file, overlapped, bytes, wait);
    }
    // Cancels only requests the calling thread issued on this handle. Cancelled transfers still
    // have to complete before their buffers can go.
    BOOL CancelIo(HANDLE file) override { return ::CancelIo(file); }
    // Meaningful only right after the failed call and on the same thread, as another system call
    // may replace the value.
    DWORD GetLastError() override { return ::GetLastError(); }

    BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data) override {
        return ::HidD_GetPreparsedData(device, data);
    }
    BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data) override {
        return ::HidD_FreePreparsedData(data);
    }
    BOOLEAN HidD_GetAttributes(HANDLE device, HIDD_ATTRIBUTES* attributes) override {
        return ::HidD_GetAttributes(device, attributes);
    }
    BOOLEAN HidD_SetFeature(HANDLE device, void* report, ULONG length) override {
        return ::HidD_SetFeature(device, report, length);
    }
    BOOLEAN HidD_FlushQueue(HANDLE device) override { return ::HidD_FlushQueue(device); }
    NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps) override {
        return ::HidP_GetCaps(data, caps);
    }
    // `count` works both ways: the room in `caps`, in elements, going in, and the number filled
    // coming out. HidP_GetValueCaps does likewise.
    NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps, USHORT* count,
                                PHIDP_PREPARSED_DATA data) override {
        return ::HidP_GetButtonCaps(type, caps, count, data);
    }
    NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps, USHORT* count,
                               PHIDP_PREPARSED_DATA data) override {
        return ::HidP_GetValueCaps(type, caps, count, data);
    }
};

}  // namespace

std::unique_ptr<Win32HidApi> CreateSystemHidApi() {
    return std::make_unique<SystemHidApi>();
}

}  // namespace platform
