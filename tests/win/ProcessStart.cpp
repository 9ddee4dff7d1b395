/*
 * Retries CreateProcessW on one particular error, with a fixed pause between tries.
 */
#include "tests/win/ProcessStart.h"

namespace wintest {

bool StartProcess(std::wstring& commandLine, BOOL inheritHandles, DWORD flags, void* environment,
                  const wchar_t* folder, STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inheritHandles, flags,
                             environment, folder, &startup, &process))
            return true;
        // Tested before the pause, so five failures cost four sleeps, 800 ms, and the last error
        // is still CreateProcessW's for the caller.
        if (::GetLastError() != ERROR_INTERNAL_ERROR || attempt == kAttempts)
            return false;
        ::Sleep(200);
    }
}

}  // namespace wintest
