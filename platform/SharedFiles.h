// Folders and files that a privileged program makes in a folder shared by all
// users: nothing is reached through a symbolic link, and only regular files
// are written.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Creates the folder (rwxr-xr-x) when it is missing. True when the path is then
// a real folder: an existing link or file there gives false.
bool CreateSharedFolder(const std::string& path);

// Opens the file for writing from its start (created rw-r--r--, truncated when
// it exists). A link or anything but a regular file is refused. Null on failure.
std::FILE* OpenRegularFileForWriting(const std::string& path);

}  // namespace platform
