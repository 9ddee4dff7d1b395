// The parts of reading a regular file that every system shares.
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>

namespace platform {

std::string DescribeFileReadFailure(const FileReadResult& result) {
    switch (result.status) {
        case FileReadStatus::kOk:
            return "readable";
        case FileReadStatus::kNotRegularFile:
            return result.error == EISDIR ? "a folder, not a regular file" : "not a regular file";
        case FileReadStatus::kTooLarge:
            return "too large (" + std::to_string(result.size) + " bytes)";
        case FileReadStatus::kCannotOpen:
        case FileReadStatus::kReadFailed:
            break;
    }
    return std::strerror(result.error);
}

}  // namespace platform
