/*
 * Plays the system for the SMBus backend: an open becomes a channel of the test's driver, and the
 * invented handle it returns is the key by which later transfers and the close find that channel.
 * Opens and transfers enter the owner's log before anything can refuse them, so the log holds the
 * failed ones too. A refusal leaves its code for GetLastError, and a later success does not clear
 * it.
 */
#include "tests/win/FakeSmbSystem.h"

#include <cstring>
#include <map>

#include "platform/win32/WideText.h"
#include "platform/win32/smb/Win32SmbApi.h"

namespace wintest {

class FakeSmbSystem::Calls : public platform::Win32SmbApi {
public:
    Calls(FakeSmbSystem& owner, platform::SmbDriver* driver) : m_owner(owner), m_driver(driver) {}

    // Other modes are only counted and do not fail the open. No driver, another path and a driver
    // that gives no channel all end in ERROR_FILE_NOT_FOUND.
    HANDLE CreateFileW(const wchar_t* path, DWORD access, DWORD share, DWORD creation,
                       DWORD flags) override {
        const std::string name = platform::Narrow(path);
        m_owner.log.opened.push_back(name);
        if (access != (GENERIC_READ | GENERIC_WRITE) || share != 0 || creation != OPEN_EXISTING ||
            flags != 0)
            ++m_owner.log.opensWithOtherModes;
        std::unique_ptr<platform::SmbChannel> channel;
        if (m_driver && name == "\\\\.\\SmbDriver")
            channel = m_driver->Open();
        if (!channel) {
            m_lastError = ERROR_FILE_NOT_FOUND;
            return INVALID_HANDLE_VALUE;
        }
        // The first handle is 0x2008, the next 0x2010; numbers are not reused, so a closed handle
        // is not found again.
        const HANDLE handle = reinterpret_cast<HANDLE>(m_nextHandle += 8);
        m_channels[handle] = std::move(channel);
        ++m_owner.log.liveHandles;
        return handle;
    }

    BOOL DeviceIoControl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out,
                         DWORD outSize, DWORD* returned) override {
        FakeSmbLog::Call call;
        call.code = code;
        call.inSize = inSize;
        call.outSize = outSize;
        call.oneBuffer = in == out;
        const auto* bytes = static_cast<const std::uint8_t*>(in);
        // Copied before the transfer, because with one buffer for both directions the answer
        // overwrites the request.
        call.request.assign(bytes, bytes + inSize);
        m_owner.log.calls.push_back(call);
        const auto channel = m_channels.find(device);
        if (channel == m_channels.end())
            return Fail(ERROR_INVALID_HANDLE);
        if (m_owner.callsFail)
            return Fail(ERROR_GEN_FAILURE);
        if (inSize != sizeof(platform::SmbRequest) || outSize != sizeof(platform::SmbRequest))
            return Fail(ERROR_INVALID_PARAMETER);
        platform::SmbRequest request;
        // The transfer works on a local copy, so a failed one leaves the caller's buffer as it
        // was.
        std::memcpy(&request, in, sizeof(request));
        if (!channel->second->Transfer(request))
            return Fail(ERROR_IO_DEVICE);
        std::memcpy(out, &request, sizeof(request));
        *returned = sizeof(request);
        return TRUE;
    }

    BOOL CloseHandle(HANDLE handle) override {
        // Erasing destroys the channel. A second close of the same handle erases nothing and fails
        // without lowering liveHandles.
        if (!m_channels.erase(handle))
            return Fail(ERROR_INVALID_HANDLE);
        --m_owner.log.liveHandles;
        return TRUE;
    }

    DWORD GetLastError() override { return m_lastError; }

private:
    BOOL Fail(DWORD error) {
        m_lastError = error;
        return FALSE;
    }

    FakeSmbSystem& m_owner;
    platform::SmbDriver* m_driver;
    std::map<HANDLE, std::unique_ptr<platform::SmbChannel>> m_channels;
    std::uintptr_t m_nextHandle = 0x2000;
    DWORD m_lastError = 0;
};

FakeSmbSystem::FakeSmbSystem(platform::SmbDriver* driver)
    : m_calls(std::make_unique<Calls>(*this, driver)) {}

FakeSmbSystem::~FakeSmbSystem() = default;

platform::Win32SmbApi& FakeSmbSystem::Api() {
    return *m_calls;
}

}  // namespace wintest
