// Reads the text format the Windows registry editor exports ("Windows Registry
// Editor Version 5.00" in UTF-16LE with a byte-order mark, or "REGEDIT4"), so a
// settings file can be written on either system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fake/MemoryRegistry.h"

namespace platform {

class RegFileReader {
public:
    // Largest file read; anything beyond is not a settings file.
    static constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

    // Adds the keys and values under `root` found in the file's bytes to `store`.
    // A file without the editor's header adds nothing; a malformed line is skipped.
    static void Parse(const std::vector<std::uint8_t>& bytes, RegistryRoot root,
                      MemoryRegistry& store);
    // Reads the file at `path`; a missing or unreadable file adds nothing.
    static void Load(const std::string& path, RegistryRoot root, MemoryRegistry& store);
};

}  // namespace platform
