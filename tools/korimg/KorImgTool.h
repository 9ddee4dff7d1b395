// The image tool: "korimg make" writes plain and container firmware images,
// "korimg info" verifies one and prints its header.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace korimg {

// Runs one command line (without the program name). Returns the exit status:
// 0 for success or a valid image, 1 for an invalid image or a failed write,
// 2 for a usage error. Reasons go to `err`.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace korimg
