// Reads the text format the Windows registry editor exports ("Windows Registry
// Editor Version 5.00" or "REGEDIT4", in either case), so a settings file can be
// written on either system: UTF-8, or UTF-16 in either byte order with a
// byte-order mark or without one (told by the NULs of the header).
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
    // A file without the editor's header adds nothing; a malformed line is
    // skipped and the rest is read. Each is named in `problems` (line and
    // reason; the file is left for the caller), when given.
    static void Parse(const std::vector<std::uint8_t>& bytes, RegistryRoot root,
                      MemoryRegistry& store, std::vector<RegistryProblem>* problems = nullptr);
    // Reads the file at `path`; a missing or unreadable file adds nothing.
    static void Load(const std::string& path, RegistryRoot root, MemoryRegistry& store);

    // A file with more refused lines than this is named by its first ones and a count.
    static constexpr std::size_t kMaxProblemsNamed = 50;
};

}  // namespace platform
