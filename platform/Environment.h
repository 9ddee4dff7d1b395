// Environment references and Windows-style paths as the portable code writes
// them ("%TEMP%\trace.log", "%ProgramFiles%\..."), translated for this system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A variable's value. Names compare without regard to case, as on Windows, and
// the well-known Windows folders (ProgramFiles, TEMP, APPDATA, ...) map onto
// this system's folders when the environment does not name them.
std::optional<std::string> LookupEnvironment(std::string_view name);

// Replaces each %NAME% whose variable is known; an unknown reference stays as written.
std::u16string ExpandEnvironmentReferences(std::u16string_view text);

// A Windows-style path made native: "\" becomes "/"; a drive prefix ("C:") is dropped.
std::string NativePath(std::string_view path);

}  // namespace platform
