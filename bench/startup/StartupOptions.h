// The start-up benchmarks' command line: [--runs N] [--verbose] [--smoke].
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>

struct StartupOptions {
    int runs = 30;
    bool verbose = false;
    // One run of each command, to keep the benchmark working in the test run.
    bool smoke = false;
};

// False on an argument it does not know.
inline bool ParseStartupOptions(int argc, char** argv, StartupOptions& options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            options.smoke = true;
        else if (std::strcmp(argv[i], "--verbose") == 0)
            options.verbose = true;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else
            return false;
    }
    if (options.smoke)
        options.runs = 1;
    return true;
}
