// The few C library calls of the shared tests that the Windows runtime names
// differently. Forced into every test program of the Windows build.
#pragma once

#include <direct.h>
#include <stdlib.h>

#include <cerrno>
#include <random>
#include <string>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name))
        return 0;
    // The runtime copies the text into the process environment.
    return ::_putenv((std::string(name) + "=" + value).c_str());
}

inline int unsetenv(const char* name) {
    return ::_putenv((std::string(name) + "=").c_str());
}

// Replaces the trailing "XXXXXX" until a new folder could be made.
inline char* mkdtemp(char* pattern) {
    const std::string text(pattern);
    if (text.size() < 6 || text.compare(text.size() - 6, 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static std::mt19937 random{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = text.size() - 6; i < text.size(); ++i)
            pattern[i] = letters[random() % (sizeof(letters) - 1)];
        if (::_mkdir(pattern) == 0)
            return pattern;
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}
