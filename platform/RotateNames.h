// The order of a rotation of kept files, for each system's way of moving a name.
#pragma once

#include <string>

namespace platform {

// Moves path.<keep-1> to path.<keep>, ..., path.1 to path.2, then path to
// path.1: the oldest goes first, so no move overwrites a file still kept.
template <typename MoveName>
void RotateNames(const std::string& path, int keep, MoveName moveName) {
    for (int i = keep - 1; i >= 1; --i)
        moveName(path + "." + std::to_string(i), path + "." + std::to_string(i + 1));
    if (keep >= 1)
        moveName(path, path + ".1");
}

}  // namespace platform
