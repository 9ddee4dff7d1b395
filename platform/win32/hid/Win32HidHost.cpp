#include "platform/win32/hid/Win32HidHost.h"

#include <cstddef>
#include <cwchar>
#include <new>
#include <utility>

#include "platform/win32/WideText.h"
#include "platform/win32/hid/Win32HidApi.h"
#include "platform/win32/hid/Win32HidPort.h"

namespace platform {

namespace {

// A device set that no listing ever ends: the system ends it with
// ERROR_NO_MORE_ITEMS long before.
constexpr DWORD kMaxInterfaces = 4096;
// The longest path the system can name, in bytes, with the record's head.
constexpr DWORD kMaxDetailSize =
    offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + 32768 * sizeof(wchar_t);

// The record's fixed part, which the system checks in its size field.
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 8, "a 64-bit detail record");

// The device set of one listing, released on every way out.
class DeviceSet {
public:
    DeviceSet(Win32HidApi& api, HDEVINFO set) : m_api(api), m_set(set) {}
    ~DeviceSet() {
        if (m_set != INVALID_HANDLE_VALUE)
            m_api.SetupDiDestroyDeviceInfoList(m_set);
    }
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;

    HDEVINFO Get() const { return m_set; }

private:
    Win32HidApi& m_api;
    HDEVINFO m_set;
};

// The device path of one interface; false when its detail cannot be had.
bool InterfacePath(Win32HidApi& api, HDEVINFO set, SP_DEVICE_INTERFACE_DATA& data,
                   std::string& path) {
    DWORD required = 0;
    api.SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) || required > kMaxDetailSize)
        return false;
    // Whole words, so that the record is aligned as the system expects.
    const std::size_t words = (required + sizeof(DWORD) - 1) / sizeof(DWORD);
    std::unique_ptr<DWORD[]> storage(new (std::nothrow) DWORD[words]());
    if (!storage)
        return false;
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.get());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!api.SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr))
        return false;
    const std::size_t room =
        (required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
    path = Narrow(std::wstring_view(detail->DevicePath, ::wcsnlen(detail->DevicePath, room)));
    return !path.empty();
}

}  // namespace

Win32HidHost::Win32HidHost(Win32HidApi& api) : m_api(api) {}

Win32HidHost::Win32HidHost(std::unique_ptr<Win32HidApi> api)
    : m_owned(std::move(api)), m_api(*m_owned) {}

Win32HidHost::~Win32HidHost() = default;

bool Win32HidHost::EnumerateDevices(std::vector<std::string>& paths) {
    paths.clear();
    GUID guid{};
    m_api.HidD_GetHidGuid(&guid);
    const DeviceSet set(m_api,
                        m_api.SetupDiGetClassDevsW(&guid, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (set.Get() == INVALID_HANDLE_VALUE)
        return false;
    for (DWORD index = 0; index < kMaxInterfaces; ++index) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof(data);
        if (!m_api.SetupDiEnumDeviceInterfaces(set.Get(), &guid, index, &data)) {
            if (m_api.GetLastError() == ERROR_NO_MORE_ITEMS)
                break;
            continue;
        }
        std::string path;
        if (!InterfacePath(m_api, set.Get(), data, path))
            break;
        paths.push_back(std::move(path));
    }
    return true;
}

std::unique_ptr<HidPort> Win32HidHost::Open(const std::string& path) {
    return Win32HidPort::Open(m_api, path);
}

std::unique_ptr<HidHost> CreateWin32HidHost() {
    return std::make_unique<Win32HidHost>(CreateSystemHidApi());
}

}  // namespace platform
