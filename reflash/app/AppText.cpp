/*
 * Looks up strings by number, fills formats and shows message boxes; ShowInfo and ShowError differ
 * only in the icon they pass through ShowBox to AppMessageBox.
 */
#include "reflash/app/AppText.h"

#include <cstdarg>
#include <cstdio>

#include "Lib/Localizer.h"
#include "platform/UserInterface.h"

namespace {

void ShowBox(OwnerWindow context, const std::string& text, UINT captionId, UINT icon) {
    AppMessageBox(context, text, LoadAppString(captionId), platform::MB_OK | icon);
}

}  // namespace

std::string LoadAppString(UINT id) {
    return CLocalizer::GetResourceString(id);
}

std::string FormatAppText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up the list it is given, so it gets a copy and `args` stays fresh
    // for the writing pass.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // A zero or negative length, the latter a formatting error, yields an empty string. The extra
    // byte is for the terminator, which lands on the string's own.
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

int AppMessageBox(OwnerWindow owner, std::string_view text, std::string_view caption, UINT type) {
    return LocalizedMessageBox(owner, text, caption, type);
}

void ShowInfo(OwnerWindow context, const std::string& text, UINT captionId) {
    ShowBox(context, text, captionId, platform::MB_ICONINFORMATION);
}

void ShowError(OwnerWindow context, const std::string& text, UINT captionId) {
    ShowBox(context, text, captionId, platform::MB_ICONERROR);
}
