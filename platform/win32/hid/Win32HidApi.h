// The system calls the HID backend makes, behind one seam so that tests can
// stand a HID class of their own in for the system's. Each method does what
// the system call of the same name does.
#pragma once

#include <memory>

#include <windows.h>

#include <setupapi.h>

// The HID headers declare plain C functions without saying so.
extern "C" {
#include <hidsdi.h>
}

namespace platform {

class Win32HidApi {
public:
    virtual ~Win32HidApi() = default;

    // Device set-up services.
    virtual void HidD_GetHidGuid(GUID* guid) = 0;
    virtual HDEVINFO SetupDiGetClassDevsW(const GUID* guid, DWORD flags) = 0;
    virtual BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, const GUID* guid, DWORD index,
                                             SP_DEVICE_INTERFACE_DATA* data) = 0;
    virtual BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                                  SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail,
                                                  DWORD size, DWORD* required) = 0;
    virtual BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) = 0;

    // Files and overlapped transfers.
    virtual HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share, DWORD creation,
                               DWORD flags) = 0;
    virtual BOOL CloseHandle(HANDLE handle) = 0;
    virtual HANDLE CreateEventW(BOOL manualReset, BOOL initialState) = 0;
    virtual BOOL ReadFile(HANDLE file, void* buffer, DWORD length, OVERLAPPED* overlapped) = 0;
    virtual BOOL WriteFile(HANDLE file, const void* buffer, DWORD length,
                           OVERLAPPED* overlapped) = 0;
    virtual DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) = 0;
    virtual BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* bytes,
                                     BOOL wait) = 0;
    virtual BOOL CancelIo(HANDLE file) = 0;
    virtual DWORD GetLastError() = 0;

    // HID class services.
    virtual BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data) = 0;
    virtual BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data) = 0;
    virtual BOOLEAN HidD_GetAttributes(HANDLE device, HIDD_ATTRIBUTES* attributes) = 0;
    virtual BOOLEAN HidD_SetFeature(HANDLE device, void* report, ULONG length) = 0;
    virtual BOOLEAN HidD_FlushQueue(HANDLE device) = 0;
    virtual NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps) = 0;
    virtual NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps,
                                        USHORT* count, PHIDP_PREPARSED_DATA data) = 0;
    virtual NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps, USHORT* count,
                                       PHIDP_PREPARSED_DATA data) = 0;
};

// The system's own HID class and set-up services.
std::unique_ptr<Win32HidApi> CreateSystemHidApi();

}  // namespace platform
