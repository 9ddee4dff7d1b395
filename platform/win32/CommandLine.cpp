#include "platform/win32/CommandLine.h"

#include "platform/win32/WideText.h"

#include <windows.h>
// windows.h first: the shell's header builds on it.
#include <shellapi.h>

namespace platform {

std::vector<std::string> CommandLineArguments() {
    int count = 0;
    LPWSTR* tokens = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; tokens && i < count; ++i)
        arguments.push_back(Narrow(tokens[i]));
    ::LocalFree(tokens);
    return arguments;
}

}  // namespace platform
