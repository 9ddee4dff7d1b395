#include "platform/win32/CommandLine.h"

#include "platform/win32/WideText.h"

// The C runtime's own split of the command line (msvcrt), the one a program
// with a wide main gets: the shell's CommandLineToArgvW splits it the same
// way, but would load the shell, and the window DLLs with it, at every start.
extern "C" {
struct KorvantelStartupInfo {
    int newMode;
};
int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expandWildcards,
                   KorvantelStartupInfo* startup);
}

namespace platform {

std::vector<std::string> CommandLineArguments() {
    int count = 0;
    wchar_t** tokens = nullptr;
    wchar_t** environment = nullptr;
    KorvantelStartupInfo startup{0};
    std::vector<std::string> arguments;
    if (__wgetmainargs(&count, &tokens, &environment, 0, &startup) < 0 || !tokens)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(Narrow(tokens[i]));
    return arguments;
}

}  // namespace platform
