// A file's size and times as the image logs and the catalogue report them: its
// creation is its birth where the file system keeps one, else its last write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct FileTimes {
    std::uint64_t size = 0;
    // Nanoseconds since 1970-01-01 00:00 UTC.
    std::int64_t created = 0;
    std::int64_t modified = 0;
    // False when `created` is only the last-write time.
    bool hasBirthTime = false;
};

// None when the file cannot be looked up.
std::optional<FileTimes> GetFileTimes(const std::string& path);

}  // namespace platform
