// The system calls the SMBus driver backend makes, behind one seam so that
// tests can stand a driver of their own in for the system's. Each method does
// what the system call of the same name does.
#pragma once

#include <memory>

#include <windows.h>

namespace platform {

class Win32SmbApi {
public:
    virtual ~Win32SmbApi() = default;

    virtual HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share, DWORD creation,
                               DWORD flags) = 0;
    virtual BOOL DeviceIoControl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out,
                                 DWORD outSize, DWORD* returned) = 0;
    virtual BOOL CloseHandle(HANDLE handle) = 0;
    virtual DWORD GetLastError() = 0;
};

// The system's own calls.
std::unique_ptr<Win32SmbApi> CreateSystemSmbApi();

}  // namespace platform
