// Standard input, output and error must be open before the program opens any
// file of its own: a program started with one of them closed would otherwise
// get its lock, log, state file or device node on that number, and text meant
// for the console would be written into it.
#pragma once

namespace platform {

// Opens the null device on each of descriptors 0, 1 and 2 that is closed;
// false when one of them could not be opened.
bool OpenClosedStandardDescriptors();

}  // namespace platform
