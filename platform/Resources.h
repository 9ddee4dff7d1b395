// The program's own resources: string-table blocks by language and raw data
// (built-in images), found either in one named language or by the user's
// interface languages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace platform {

// Resource types, numbered as the resource compiler numbers them.
enum : std::uint16_t {
    kResourceTypeString = 6,   // string-table blocks (also read raw)
    kResourceTypeRcData = 10,  // raw data
};

// Language identifiers: primary language in the low 10 bits, sublanguage above.
inline constexpr std::uint16_t kLanguageNeutral = 0x0000;
inline constexpr std::uint16_t kLanguageEnglishUS = 0x0409;
inline constexpr std::uint16_t PrimaryLanguage(std::uint16_t language) {
    return static_cast<std::uint16_t>(language & 0x3FF);
}

// What a lookup found: the resource as it is stored (its language may be the
// neutral form of the one asked for).
struct ResourceKey {
    std::uint16_t type = 0;
    std::uint16_t id = 0;
    std::uint16_t language = 0;

    friend bool operator==(const ResourceKey&, const ResourceKey&) = default;
};

class Resources {
public:
    virtual ~Resources() = default;

    // Lookup in one language: the exact identifier, then its primary language
    // with the neutral sublanguage.
    virtual std::optional<ResourceKey> Find(std::uint16_t type, std::uint16_t id,
                                            std::uint16_t language) = 0;
    // The ordinary lookup: the user's interface languages in order (each exact,
    // then neutral), then the neutral language, then English.
    virtual std::optional<ResourceKey> FindForUser(std::uint16_t type, std::uint16_t id) = 0;
    // The resource's bytes; they stay valid as long as this object lives.
    virtual std::optional<std::span<const std::uint8_t>> Load(const ResourceKey& key) = 0;
};

}  // namespace platform
