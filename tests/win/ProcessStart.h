// Starting a program of the build from a test, proof against Wine's own
// start-up failures.
#pragma once

#include <string>

#include <windows.h>

namespace wintest {

// CreateProcessW with the program named by the command line. Wine now and
// then loses a new process in its own start-up, before any of the program has
// run, and answers ERROR_INTERNAL_ERROR; the start is tried again then, which
// is safe because nothing of the program ran. False with the last error set
// when it did not start.
bool StartProcess(std::wstring& commandLine, BOOL inheritHandles, DWORD flags, void* environment,
                  const wchar_t* folder, STARTUPINFOW& startup, PROCESS_INFORMATION& process);

}  // namespace wintest
