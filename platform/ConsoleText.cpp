/*
 * One process-wide mutex keeps texts apart, whether written here or by a caller of Hold.
 */
#include "platform/ConsoleText.h"

namespace platform {

namespace {

std::mutex& ConsoleMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

bool ConsoleText::Write(std::FILE* stream, std::string_view text) {
    const std::lock_guard<std::mutex> hold(ConsoleMutex());
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written && !std::ferror(stream);
}

// The mutex is not recursive: a thread must not call Write while it keeps this lock.
std::unique_lock<std::mutex> ConsoleText::Hold() {
    return std::unique_lock<std::mutex>(ConsoleMutex());
}

}  // namespace platform
