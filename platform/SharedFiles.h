// Folders and files that a privileged program makes in a folder shared by all
// users: nothing is reached through a symbolic link, and only regular files
// are written.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// Creates the folder (rwxr-xr-x) when it is missing. True when the path is then
// a real folder: an existing link or file there gives false, and `why` (when
// given) says what is wrong.
bool CreateSharedFolder(const std::string& path, std::string* why = nullptr);

// Creates the file anew for writing (rw-r--r--). A regular file of that name is
// replaced, never truncated: its inode may be another name's too (a hard link).
// A symbolic link or anything but a regular file there is refused. Null on failure.
std::FILE* OpenRegularFileForWriting(const std::string& path);

// Opens an existing regular file of ours to write at its end: a link, anything
// but a regular file, or a file with another name too (a hard link) is
// refused. Null on failure, with errno set.
std::FILE* OpenRegularFileForAppending(const std::string& path);

// Keeps the previous `keep` files as path.1 (the newest) to path.<keep> by
// renaming, so that `path` is free for a new file. Only names move: a link at
// any of them is removed, never written through, and no file is opened. A file
// that cannot be moved stays where it is, and so do the newer ones above it:
// none is removed. Returns what could not be moved and why, one text each.
std::vector<std::string> RotateFiles(const std::string& path, int keep);

}  // namespace platform
