/*
 * Checks how POSIX locale names become Windows language identifiers, first one name at a time,
 * then as the ordered list drawn from several locale settings.
 */
#include "platform/posix/resources/LocaleLanguages.h"

#include <gtest/gtest.h>

namespace {

using platform::LanguageFromLocaleName;
using platform::UserLanguagesFromLocale;

TEST(LocaleLanguagesTest, LocaleNamesMapToLanguageIdentifiers) {
    // The low ten bits hold the language and the rest the regional variant: de_DE is 0x0407 and
    // de_AT 0x0C07, both with 0x07. A country without an entry, as in de_BE, falls back to the
    // language's default, while an unknown language gives nothing even with a known country.
    const struct {
        const char* name;
        std::optional<std::uint16_t> language;
    } cases[] = {
        {"de_DE", 0x0407},      {"de_DE.UTF-8", 0x0407}, {"de_DE.UTF-8@euro", 0x0407},
        {"de", 0x0407},         {"de_AT", 0x0C07},       {"de_BE", 0x0407},
        {"pt_BR", 0x0416},      {"pt_PT", 0x0816},       {"pt-PT", 0x0816},
        {"zh_CN", 0x0804},      {"zh_TW", 0x0404},       {"zh_HK", 0x0C04},
        {"zh", 0x0804},         {"es_ES", 0x0C0A},       {"es_MX", 0x080A},
        {"es", 0x0C0A},         {"fr_CA", 0x0C0C},       {"fr_FR", 0x040C},
        {"fr", 0x040C},         {"nb_NO", 0x0414},       {"no", 0x0414},
        {"nb", 0x0414},         {"ar", 0x0401},          {"he_IL", 0x040D},
        {"en_US", 0x0409},      {"en_GB", 0x0809},       {"EN_us", 0x0409},
        {"sv_SE.utf8", 0x041D}, {"id_ID", 0x0421},       {"sl_SI", 0x0424},
        {"C", std::nullopt},    {"POSIX", std::nullopt}, {"C.UTF-8", std::nullopt},
        {"xx", std::nullopt},   {"", std::nullopt},      {"xx_DE", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageFromLocaleName(c.name), c.language) << c.name;
}

TEST(LocaleLanguagesTest, LanguageListComesFirstThenTheFirstSetLocaleVariable) {
    using V = std::vector<std::uint16_t>;
    // "xx" is skipped and the second fr_CA dropped as a duplicate. Then ar_SA, the first locale
    // set, is added, and the two after it are not consulted.
    EXPECT_EQ(UserLanguagesFromLocale("fr_CA:de:xx:fr_CA", "ar_SA.UTF-8", "ja_JP", "ko_KR"),
              (V{0x0C0C, 0x0407, 0x0401}));
    // An empty string counts as unset, so the search moves on to ja_JP.
    EXPECT_EQ(UserLanguagesFromLocale(nullptr, "", "ja_JP.UTF-8", "ko_KR"), (V{0x0411}));
    EXPECT_EQ(UserLanguagesFromLocale("", nullptr, nullptr, "ko_KR"), (V{0x0412}));
    EXPECT_EQ(UserLanguagesFromLocale("xx", nullptr, nullptr, "C"), V{});
    EXPECT_EQ(UserLanguagesFromLocale(nullptr, nullptr, nullptr, nullptr), V{});
}

}  // namespace
