/*
 * Builds the localized notices about devices that could not be opened and writes them out.
 * FormatString fills in resource strings, CannotOpenNotice joins one line per error with the
 * advice, and TellUser traces the result as it stands, then sends it to the standard error stream
 * line by line.
 */
#include "reflash/transport/access/DeviceAccessNotice.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Lib/Localizer.h"
#include "Lib/Trace.h"
#include "platform/ConsoleText.h"

namespace accessnotice {

std::string ErrorText(int error) {
    return std::strerror(error);
}

std::string FormatString(UINT id, ...) {
    const std::string format = CLocalizer::GetResourceString(id);
    va_list args;
    va_start(args, id);
    // The first vsnprintf only measures, and it uses up its argument list, hence the copy for it.
    // A negative length gives an empty text.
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
    // Right-to-left lines are isolated as such, as the console's message boxes are.
    std::string console;
    const bool rtl = CLocalizer::IsRTL();
    for (std::size_t start = 0; start < notice.size();) {
        // A last line without a newline ends at the size of the notice and is still written, with
        // a newline added.
        const std::size_t end = std::min(notice.find('\n', start), notice.size());
        const std::string line = notice.substr(start, end - start);
        console += rtl ? "\u2067" + line + "\u2069\n" : line + "\n";
        start = end + 1;
    }
    platform::ConsoleText::Write(stderr, console);
}

}  // namespace accessnotice
