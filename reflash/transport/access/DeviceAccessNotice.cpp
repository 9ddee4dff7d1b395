#include "DeviceAccessNotice.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Lib/Localizer.h"
#include "Lib/Trace.h"

namespace accessnotice {

std::string ErrorText(int error) {
    return std::strerror(error);
}

std::string FormatString(UINT id, ...) {
    const std::string format = CLocalizer::GetResourceString(id);
    va_list args;
    va_start(args, id);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format.c_str(), copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format.c_str(), args);
    va_end(args);
    return text;
}

std::string CannotOpenNotice(const std::vector<platform::DeviceAccessError>& errors,
                             const std::string& advice) {
    std::string notice;
    for (const platform::DeviceAccessError& error : errors)
        notice +=
            FormatString(kCannotOpenText, error.node.c_str(), ErrorText(error.error).c_str()) +
            "\n";
    return notice + advice + "\n";
}

void TellUser(const std::string& notice) {
    TRACE_LINE(TRACE_ERROR, "%s", notice.c_str());
    std::fputs(notice.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace accessnotice
