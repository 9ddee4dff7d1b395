// korvantel-sim: creates and shows emulated touchpad state files.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "sim/TouchpadParams.h"

namespace simtool {

// The parameters a new state file gets: a small flash and real-time device
// times, so a reflash in emulation mode takes seconds.
sim::TouchpadParams CreateDefaults();

// Runs one command line (without the program name): 0 on success, 1 when the
// file cannot be made or read, 2 for a usage error.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace simtool
