// The program's command line as the system keeps it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One UTF-8 token per argument, without the program's own name, split by the
// system's rules, so paths outside the ANSI code page survive.
std::vector<std::string> CommandLineArguments();

}  // namespace platform
