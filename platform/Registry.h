// Typed registry values, read-only. Values keep the bytes the Windows registry
// would hold (strings as UTF-16LE with their terminator), so size and type rules
// of the callers hold unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

// Value types, numbered as the registry numbers them.
enum : std::uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
    kRegQword = 11,
};

// A settings file, or one line of it, that could not be read. Line 0 stands
// for the whole file.
struct RegistryProblem {
    std::string file;
    std::size_t line = 0;
    std::string reason;
};

// One line for a console: the first problem and how many more there are.
std::string SummarizeRegistryProblems(const std::vector<RegistryProblem>& problems);
// One line for the log, naming the file, the line and the reason.
std::string DescribeRegistryProblem(const RegistryProblem& problem);

struct RegistryValue {
    std::uint32_t type = kRegNone;
    std::vector<std::uint8_t> data;
};

class Registry {
public:
    virtual ~Registry() = default;

    // Key paths use "\" between names and compare without regard to case.
    virtual bool KeyExists(RegistryRoot root, std::u16string_view path) = 0;
    // Value names compare without regard to case; an empty name is the default value.
    virtual std::optional<RegistryValue> QueryValue(RegistryRoot root, std::u16string_view keyPath,
                                                    std::u16string_view valueName) = 0;
    // What could not be read when the registry was loaded; a registry that
    // cannot have such problems has none.
    virtual std::vector<RegistryProblem> Problems() const { return {}; }
};

// Helpers for building values the way the registry stores them.
RegistryValue MakeStringValue(std::u16string_view text, std::uint32_t type = kRegSz);
RegistryValue MakeDwordValue(std::uint32_t value);
RegistryValue MakeBinaryValue(std::vector<std::uint8_t> bytes);
RegistryValue MakeMultiStringValue(const std::vector<std::u16string>& texts);

}  // namespace platform
