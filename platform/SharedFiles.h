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

// Creates the file anew for writing (rw-r--r--). A regular file of that name is
// replaced, never truncated: its inode may be another name's too (a hard link).
// A symbolic link or anything but a regular file there is refused. Null on failure.
std::FILE* OpenRegularFileForWriting(const std::string& path);

// Keeps the previous `keep` files as path.1 (the newest) to path.<keep> by
// renaming, so that `path` is free for a new file. Only names move: a link at
// any of them is moved or removed, never written through, and no file is opened.
void RotateFiles(const std::string& path, int keep);

}  // namespace platform
