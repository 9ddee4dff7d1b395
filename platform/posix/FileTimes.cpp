#include <fcntl.h>
#include <sys/stat.h>

#include "platform/posix/PosixFileTimes.h"

namespace platform {

namespace {

std::int64_t Nanoseconds(const struct statx_timestamp& stamp) {
    return stamp.tv_sec * 1'000'000'000LL + stamp.tv_nsec;
}

}  // namespace

FileTimes FileTimesFromStatx(const struct statx& info) {
    FileTimes times;
    times.size = info.stx_size;
    times.modified = Nanoseconds(info.stx_mtime);
    // Some file systems (and older kernels) keep no birth time, and some report
    // the field without a value in it.
    times.hasBirthTime = (info.stx_mask & STATX_BTIME) != 0 &&
                         (info.stx_btime.tv_sec != 0 || info.stx_btime.tv_nsec != 0);
    times.created = times.hasBirthTime ? Nanoseconds(info.stx_btime) : times.modified;
    return times;
}

std::optional<FileTimes> GetFileTimes(const std::string& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
                &info) != 0)
        return std::nullopt;
    return FileTimesFromStatx(info);
}

}  // namespace platform
