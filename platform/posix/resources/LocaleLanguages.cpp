/*
 * Maps locale names to numeric language identifiers through a fixed table and gathers the user's
 * languages in order of preference. UserLanguagesFromEnvironment fetches the variables,
 * UserLanguagesFromLocale splits and orders them, and LanguageFromLocaleName normalizes each name
 * before looking it up, first with its country and then without. Nothing is kept between calls, so
 * each call sees the environment as it is then.
 */
#include "platform/posix/resources/LocaleLanguages.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

// Names are compared byte for byte, so an entry must have the form LanguageFromLocaleName builds:
// lower-case language, underscore, upper-case country.
struct LocaleEntry {
    const char* name;  // "ll" (the language's main country) or "ll_CC"
    std::uint16_t language;
};

// Bare languages first; a country not listed falls back to its language's entry.
constexpr LocaleEntry kLocales[] = {
    {"ar", 0x0401},
    {"bg", 0x0402},
    {"ca", 0x0403},
    {"zh", 0x0804},
    {"cs", 0x0405},
    {"da", 0x0406},
    {"de", 0x0407},
    {"el", 0x0408},
    {"en", 0x0409},
    {"es", 0x0C0A},
    {"fi", 0x040B},
    {"fr", 0x040C},
    {"he", 0x040D},
    {"iw", 0x040D},
    {"hu", 0x040E},
    {"is", 0x040F},
    {"it", 0x0410},
    {"ja", 0x0411},
    {"ko", 0x0412},
    {"nl", 0x0413},
    {"nb", 0x0414},
    {"no", 0x0414},
    {"nn", 0x0814},
    {"pl", 0x0415},
    {"pt", 0x0416},
    {"ro", 0x0418},
    {"ru", 0x0419},
    {"hr", 0x041A},
    {"sk", 0x041B},
    {"sq", 0x041C},
    {"sv", 0x041D},
    {"th", 0x041E},
    {"tr", 0x041F},
    {"ur", 0x0420},
    {"id", 0x0421},
    {"in", 0x0421},
    {"uk", 0x0422},
    {"be", 0x0423},
    {"sl", 0x0424},
    {"et", 0x0425},
    {"lv", 0x0426},
    {"lt", 0x0427},
    {"fa", 0x0429},
    {"vi", 0x042A},
    {"ms", 0x043E},
    {"sr", 0x081A},
    {"bs", 0x141A},
    // Countries whose identifier differs from the language's main one.
    {"ar_EG", 0x0C01},
    {"ar_AE", 0x3801},
    {"ar_MA", 0x1801},
    {"ar_JO", 0x2C01},
    {"zh_CN", 0x0804},
    {"zh_TW", 0x0404},
    {"zh_HK", 0x0C04},
    // Singapore writes the mainland's script, Macao Hong Kong's.
    {"zh_SG", 0x0804},
    {"zh_MO", 0x0C04},
    {"de_AT", 0x0C07},
    {"de_CH", 0x0807},
    {"de_LU", 0x1007},
    {"de_LI", 0x1407},
    {"en_GB", 0x0809},
    {"en_AU", 0x0C09},
    {"en_CA", 0x1009},
    {"en_NZ", 0x1409},
    {"en_IE", 0x1809},
    {"en_ZA", 0x1C09},
    {"en_IN", 0x4009},
    {"es_MX", 0x080A},
    {"es_AR", 0x2C0A},
    {"es_CO", 0x240A},
    {"es_CL", 0x340A},
    {"es_PE", 0x280A},
    {"es_VE", 0x200A},
    {"es_US", 0x540A},
    {"fr_BE", 0x080C},
    {"fr_CA", 0x0C0C},
    {"fr_CH", 0x100C},
    {"fr_LU", 0x140C},
    {"it_CH", 0x0810},
    {"nl_BE", 0x0813},
    {"pt_BR", 0x0416},
    {"pt_PT", 0x0816},
    {"sv_FI", 0x081D},
    {"ro_MD", 0x0818},
    {"ru_MD", 0x0819},
};

// An exact match or nothing; falling back from country to bare language is left to the caller.
std::optional<std::uint16_t> Lookup(std::string_view name) {
    for (const LocaleEntry& entry : kLocales) {
        if (name == entry.name)
            return entry.language;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> LanguageFromLocaleName(std::string_view name) {
    // Drop the encoding and the modifier: "de_DE.UTF-8@euro" -> "de_DE".
    name = name.substr(0, name.find_first_of(".@"));
    std::string language;
    std::string country;
    // Either separator will do, since the lookup key is rebuilt with an underscore: "pt-br"
    // becomes "pt_BR" and gives 0x0416.
    const std::size_t separator = name.find_first_of("_-");
    // tolower and toupper are undefined for negative values, which a plain char above 0x7F may be,
    // hence the casts.
    for (char c : name.substr(0, separator))
        language.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // Without this test npos + 1 would wrap to 0 and the whole name would be taken as the country.
    if (separator != std::string_view::npos) {
        for (char c : name.substr(separator + 1))
            country.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    // This turns away "C", "POSIX" and the empty name before any lookup.
    if (language.size() < 2 || language.size() > 3)
        return std::nullopt;
    // "de_AT" has its own entry, 0x0C07; "de_DE" has none and ends at "de", 0x0407.
    if (!country.empty()) {
        if (auto exact = Lookup(language + "_" + country))
            return exact;
    }
    return Lookup(language);
}

std::vector<std::uint16_t> UserLanguagesFromLocale(const char* language, const char* lcAll,
                                                   const char* lcMessages, const char* lang) {
    std::vector<std::uint16_t> languages;
    const auto add = [&languages](std::string_view name) {
        const auto id = LanguageFromLocaleName(name);
        // Repeats are judged by identifier, not by spelling: "pt_BR:pt" gives 0x0416 once.
        if (id && std::find(languages.begin(), languages.end(), *id) == languages.end())
            languages.push_back(*id);
    };
    if (language) {
        std::string_view list = language;
        while (!list.empty()) {
            const std::size_t colon = list.find(':');
            add(list.substr(0, colon));
            // The last item has no colon; npos + 1 would be 0, remove nothing and loop forever. An
            // empty item, as in "de::en", yields no language.
            list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
        }
    }
    for (const char* value : {lcAll, lcMessages, lang}) {
        // The first non-empty variable decides even if its language is unknown: with LC_ALL=C,
        // LANG is not consulted.
        if (value && *value) {
            add(value);
            break;
        }
    }
    return languages;
}

std::vector<std::uint16_t> UserLanguagesFromEnvironment() {
    return UserLanguagesFromLocale(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                   std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace platform
