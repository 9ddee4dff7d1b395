// How a statx answer becomes the file's times; apart so the fallback for file
// systems without a birth time can be checked without such a file system.
#pragma once

#include <sys/stat.h>

#include "platform/FileTimes.h"

namespace platform {

FileTimes FileTimesFromStatx(const struct statx& info);

}  // namespace platform
