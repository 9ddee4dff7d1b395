// The program's texts for the console come from more than one thread: the
// flash's progress from the worker, a held signal's notice from the thread
// that holds it, boxes from the main thread. Each text goes out whole, never
// inside another, however the C library writes it (mingw's printf writes an
// unbuffered stream one character at a time).
#pragma once

#include <cstdio>
#include <mutex>
#include <string_view>

namespace platform {

class ConsoleText {
public:
    // Writes all of `text` to `stream` and flushes it; false when it could not.
    static bool Write(std::FILE* stream, std::string_view text);
    // Held by a writer that writes a text some other way (to a descriptor)
    // for as long as it writes that text.
    [[nodiscard]] static std::unique_lock<std::mutex> Hold();
};

}  // namespace platform
