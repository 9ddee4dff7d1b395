/*
 * Forwards each call of the seam straight to the system, with the arguments the seam leaves out
 * passed as null.
 */
#include "platform/win32/smb/Win32SmbApi.h"

namespace platform {

namespace {

class SystemSmbApi : public Win32SmbApi {
public:
    HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share, DWORD creation,
                       DWORD flags) override {
        return ::CreateFileW(path, access, share, nullptr, creation, flags, nullptr);
    }
    BOOL DeviceIoControl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out,
                         DWORD outSize, DWORD* returned) override {
        // No overlapped record is passed, so on a handle opened without the overlapped flag the
        // call returns only once the driver has answered.
        return ::DeviceIoControl(device, code, in, inSize, out, outSize, returned, nullptr);
    }
    BOOL CloseHandle(HANDLE handle) override { return ::CloseHandle(handle); }
    DWORD GetLastError() override { return ::GetLastError(); }
};

}  // namespace

std::unique_ptr<Win32SmbApi> CreateSystemSmbApi() {
    return std::make_unique<SystemSmbApi>();
}

}  // namespace platform
