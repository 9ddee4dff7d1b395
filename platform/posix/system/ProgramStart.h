// Starting another program the way the shell's "open" verb would, but without
// a shell: the path is translated and the program runs on its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A Windows-style program path made native: quotes stripped, "\" made "/", a
// drive dropped, and a trailing ".exe" dropped because programs here carry no
// extension ("\"C:\\Tools\\App.exe\"" -> "/Tools/App").
std::string NativeProgramPath(std::string_view path);

// A command line split into arguments at blanks; double quotes group blanks
// into one argument and are removed.
std::vector<std::string> SplitParameters(std::string_view parameters);

// Starts `path` with `arguments` in a session of its own, without waiting for
// it; the child is reaped in the background. False when it could not start.
bool StartProgramDetached(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace platform
