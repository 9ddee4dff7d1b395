// The GNU options that every program of the package answers beside its own
// switches: --help and --version.
#pragma once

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

// Writes `usage` (--help) or "<program> <version>" (--version) to `out` and
// gives the exit status: 0, or 1 when `out` failed.
inline int AnswerStandardOption(StandardOption option, const char* program, const char* version,
                                const char* usage, std::ostream& out) {
    if (option == StandardOption::Help)
        out << usage;
    else
        out << program << " " << version << "\n";
    return out.flush() ? 0 : 1;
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
