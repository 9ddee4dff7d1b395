// The order of a rotation of kept files, for each system's way of moving a name.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Moves path.<keep-1> to path.<keep>, ..., path.1 to path.2, then path to
// path.1: the oldest goes first, so no move overwrites a file still kept.
// `moveName(from, to, replace)` may replace what is at `to` only when `replace`
// is set, for the oldest place, whose file is the one given up; any other
// place is free unless the move before failed, and then the file there stays.
// It returns what went wrong, or an empty text. The texts are returned in order.
template <typename MoveName>
std::vector<std::string> RotateNames(const std::string& path, int keep, MoveName moveName) {
    std::vector<std::string> problems;
    const auto move = [&](const std::string& from, const std::string& to, bool replace) {
        std::string problem = moveName(from, to, replace);
        if (!problem.empty())
            problems.push_back(std::move(problem));
    };
    for (int i = keep - 1; i >= 1; --i)
        move(path + "." + std::to_string(i), path + "." + std::to_string(i + 1), i + 1 == keep);
    if (keep >= 1)
        move(path, path + ".1", keep == 1);
    return problems;
}

// The last name of a path, for messages about files of one folder.
inline std::string LastName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace platform
