// The user's interface languages from the locale environment, as language
// identifiers the resource lookup understands.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// "de_DE.UTF-8@euro", "pt-BR", "zh" -> identifier; a bare language gets its
// main country. None for "C", "POSIX" and unknown languages.
std::optional<std::uint16_t> LanguageFromLocaleName(std::string_view name);

// LANGUAGE (a colon-separated list, most preferred first), then the first set
// one of LC_ALL, LC_MESSAGES and LANG; unknown names are left out, repeats kept once.
std::vector<std::uint16_t> UserLanguagesFromLocale(const char* language, const char* lcAll,
                                                   const char* lcMessages, const char* lang);

// The same from this process's environment.
std::vector<std::uint16_t> UserLanguagesFromEnvironment();

}  // namespace platform
