/*
 * Reads a file's size and times by path, without opening it, and converts the times to the Unix
 * epoch.
 */
#include "platform/FileTimes.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace platform {

namespace {

// 100-ns ticks since 1601 to nanoseconds since 1970.
std::int64_t Nanoseconds(const FILETIME& time) {
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    // The constant is 1970 in these ticks; 10000000 ticks later gives 1000000000 ns.
    return (ticks - 116444736000000000LL) * 100;
}

}  // namespace

std::optional<FileTimes> GetFileTimes(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    FileTimes times;
    // A high half of 1 adds 4294967296 bytes.
    times.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    times.created = Nanoseconds(data.ftCreationTime);
    times.modified = Nanoseconds(data.ftLastWriteTime);
    times.hasBirthTime = true;
    return times;
}

}  // namespace platform
