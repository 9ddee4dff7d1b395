// The GNU options that every program of the package answers beside its own
// switches: --help and --version.
#pragma once

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kor {

enum class StandardOption { None, Help, Version };

inline StandardOption StandardOptionOf(const std::string& token) {
    if (token == "--help")
        return StandardOption::Help;
    if (token == "--version")
        return StandardOption::Version;
    return StandardOption::None;
}

// The first of the two among `args`, wherever it stands.
inline StandardOption FindStandardOption(const std::vector<std::string>& args) {
    for (const std::string& token : args) {
        const StandardOption option = StandardOptionOf(token);
        if (option != StandardOption::None)
            return option;
    }
    return StandardOption::None;
}

// Says on standard error that `program`'s answer could not be written to
// standard output (a full disk, a closed pipe); errno holds the reason.
inline void ReportLostOutput(const char* program) {
    const int error = errno;
    std::cerr << program << ": standard output could not be written"
              << (error ? std::string(": ") + std::strerror(error) : std::string()) << "\n";
}

// Writes `usage` (--help) or "<program> <version>" (--version) to `out` and
// gives the exit status: 0, or 1 (with the reason on standard error) when
// `out` failed.
inline int AnswerStandardOption(StandardOption option, const char* program, const char* version,
                                const char* usage, std::ostream& out) {
    if (option == StandardOption::Help)
        out << usage;
    else
        out << program << " " << version << "\n";
    if (out.flush())
        return 0;
    ReportLostOutput(program);
    return 1;
}

// For a tool whose first argument is its command: answers it when it is one
// of the two options, else gives nothing.
inline std::optional<int> AnswerStandardOption(const std::vector<std::string>& args,
                                               const char* program, const char* version,
                                               const char* usage, std::ostream& out) {
    const StandardOption option = args.empty() ? StandardOption::None : StandardOptionOf(args[0]);
    if (option == StandardOption::None)
        return std::nullopt;
    return AnswerStandardOption(option, program, version, usage, out);
}

}  // namespace kor
