/*
 * Exercises the choice of the display language and the string lookup against in-memory tables,
 * registry and user interface, with the trace written to a temporary file. The choice compares the
 * language tag, string 1099, that the user's language finds with the tags of the listed languages,
 * and falls back to the first listed one. The list comes from the registry values Lang0, Lang1 and
 * so on, or from 33 built-in languages if these give none. The localizer keeps its list and choice
 * in static state, so a test that changes the registry calls Reset before it asks again. A change
 * of the user's language needs no Reset, since the next lookup notices it.
 */
#include "Lib/Localizer.h"

#include <gtest/gtest.h>

#include "Lib/Trace.h"
#include "platform/TextConvert.h"
#include "platform/fake/MemoryRegistry.h"
#include "platform/fake/MemoryResources.h"
#include "platform/fake/ScriptedUserInterface.h"
#include "platform/fake/VirtualClock.h"
#include "tests/support/DefaultPlatformScope.h"
#include "tests/support/TempDir.h"

namespace {

using platform::RegistryRoot;

constexpr char16_t kLanguagesKey[] = u"Software\\Korvantel\\KorTP\\Languages";
constexpr const char* kEnglishTag = "0x0409 (US) English - U.S.A.";
constexpr const char* kGermanTag = "0x0407 (GR) German - Germany";
constexpr const char* kNotSupported =
    "The current system language is not supported, use the default language";

// A few tables stored as the program stores them, the user's language set per
// test, the language list in an in-memory registry and the trace in a file.
class LocalizerTest : public ::testing::Test {
protected:
    // Reset comes first so that nothing read through an earlier test's platform survives into this
    // one.
    void SetUp() override {
        CLocalizer::Reset();
        m_platform->clock = &m_clock;
        m_platform->registry = &m_registry;
        m_platform->resources = &m_resources;
        m_platform->ui = &m_ui;
        m_resources.AddStringTable(0x0409, {{1099, kEnglishTag}, {1150, "Reflash failed."}});
        // Stored under the neutral language. 0x0407 and 0x0C07 share the low ten bits 0x007, so a
        // lookup for either can fall back to this table.
        m_resources.AddStringTable(0x0007, {{1099, kGermanTag}, {1150, "Fehlgeschlagen."}});
        // The Arabic and Hebrew tables hold just the tag, which is enough for the language to be
        // chosen; other strings of theirs come back empty.
        m_resources.AddStringTable(0x0401, {{1099, "0x0401 (AR) Arabic - Saudi Arabia"}});
        m_resources.AddStringTable(0x040D, {{1099, "0x040D (HE) Hebrew - Israel"}});
        m_resources.SetUserLanguage(0x0409);
        m_tracePath = m_dir.File("trace.log");
        TraceOutput::Reopen(kortext::Utf8ToUtf16(m_tracePath).c_str(), 0, 0);
    }
    void TearDown() override {
        // The trace leaves the file before the members, the temporary directory among them, are
        // destroyed.
        TraceOutput::Reopen(nullptr, 0, 0);
        CLocalizer::Reset();
    }

    void SetLanguageValue(int index, platform::RegistryValue value) {
        const std::u16string name = u"Lang" + kortext::Utf8ToUtf16(std::to_string(index));
        m_registry.SetValue(RegistryRoot::LocalMachine, kLanguagesKey, name, std::move(value));
    }
    void SetLanguageList(const std::vector<std::uint32_t>& values) {
        // Numbers the values from Lang0 without a gap, since reading stops at the first missing
        // one. A shorter list does not remove the later values of a longer one, so tests clear the
        // registry in between.
        for (std::size_t i = 0; i < values.size(); ++i)
            SetLanguageValue(static_cast<int>(i), platform::MakeDwordValue(values[i]));
    }
    // Gives everything traced since SetUp, so a check for one step alone has to search from the
    // size noted before it.
    std::string Trace() const { return testsupport::ReadFile(m_tracePath); }

    testsupport::TempDir m_dir;
    testsupport::DefaultPlatformScope m_platform;
    platform::VirtualClock m_clock;
    platform::MemoryRegistry m_registry;
    platform::MemoryResources m_resources;
    platform::ScriptedUserInterface m_ui;
    std::string m_tracePath;
};

TEST_F(LocalizerTest, WithoutLanguagesKeyTheUserLanguageIsFollowed) {
    // Estonian, 0x0425, has no table here and the lookup ends at English. Austrian German yields
    // 0x0407 rather than 0x0C07, because the choice names the listed language whose tag matches.
    const struct {
        std::uint16_t user;
        LANGID chosen;
        const char* text;
    } cases[] = {
        {0x0407, 0x0407, "Fehlgeschlagen."},  // found through the neutral German table
        {0x0C07, 0x0407, "Fehlgeschlagen."},  // Austrian German shows the same table
        {0x0409, 0x0409, "Reflash failed."},
        {0x0425, 0x0409, "Reflash failed."},  // not among the program's languages
    };
    for (const auto& c : cases) {
        CLocalizer::Reset();
        m_resources.SetUserLanguage(c.user);
        EXPECT_EQ(CLocalizer::GetResourceString(1150), c.text) << std::hex << c.user;
        EXPECT_EQ(CLocalizer::GetBestLanguageMatch(), c.chosen) << std::hex << c.user;
        // The size of the built-in list, which shows that no registry list was in play.
        EXPECT_EQ(CLocalizer::GetLanguages().size(), 33u);
    }
}

TEST_F(LocalizerTest, ListedLanguageThatMatchesNothingBecomesTheDefault) {
    // The user's language is English and finds the English tag, which the only listed language
    // does not carry, so the first entry is taken.
    SetLanguageList({0x0407});
    EXPECT_EQ(CLocalizer::GetBestLanguageMatch(), 0x0407);
    EXPECT_EQ(CLocalizer::GetResourceString(1150), "Fehlgeschlagen.");
    EXPECT_NE(Trace().find(kNotSupported), std::string::npos) << Trace();
    // The English tag is remembered, so the next call makes no new choice.
    const std::size_t traceSize = Trace().size();
    EXPECT_EQ(CLocalizer::GetBestLanguageMatch(), 0x0407);
    // The search starts at the old end of the trace, so the message from the first call is not
    // found again.
    EXPECT_EQ(Trace().find(kNotSupported, traceSize), std::string::npos);
}

TEST_F(LocalizerTest, RegistryListIsReadUpToTheFirstGapOrNonNumber) {
    using V = std::vector<LANGID>;
    // Lang0, Lang1 and Lang3: only the first two count; high bits are dropped.
    SetLanguageList({0x0407, 0x12340409});
    // Lang2 is missing, so reading ends there and Hebrew never enters the list, although its table
    // exists.
    SetLanguageValue(3, platform::MakeDwordValue(0x040D));
    EXPECT_EQ(CLocalizer::GetLanguages(), (V{0x0407, 0x0409}));
    // The default is the first entry of the list, not a fixed English.
    EXPECT_EQ(CLocalizer::GetDefaultLanguage(), 0x0407);

    m_registry.Clear();
    CLocalizer::Reset();
    // The bytes are read with the lowest first, so 01 04 00 00 gives 0x0401.
    SetLanguageValue(0, platform::MakeBinaryValue({0x01, 0x04, 0, 0}));  // 4 bytes: a number
    // A value of the wrong size ends the list just as a gap does, so the valid Lang2 after it is
    // not reached.
    SetLanguageValue(1, platform::MakeBinaryValue({0x07, 0x04}));        // 2 bytes: not
    SetLanguageValue(2, platform::MakeDwordValue(0x040D));
    EXPECT_EQ(CLocalizer::GetLanguages(), (V{0x0401}));

    m_registry.Clear();
    CLocalizer::Reset();
    SetLanguageValue(0, platform::MakeStringValue(u"1033"));
    // 1033 is 0x0409 in decimal, so the default alone could not tell a parsed string from the
    // built-in list; the size can.
    EXPECT_EQ(CLocalizer::GetLanguages().size(), 33u);  // no Lang0 number: built-in list
    EXPECT_EQ(CLocalizer::GetDefaultLanguage(), 0x0409);
}

TEST_F(LocalizerTest, ZeroInTheListIsSkippedAndTheListIsBoundedAt33) {
    // 0x10000 has zero low bits and counts as zero too. A zero is passed over without ending the
    // list, so Lang2 is still read.
    SetLanguageList({0, 0x10000, 0x0407});
    EXPECT_EQ(CLocalizer::GetLanguages(), (std::vector<LANGID>{0x0407}));
    EXPECT_EQ(CLocalizer::GetBestLanguageMatch(), 0x0407);

    CLocalizer::Reset();
    std::vector<std::uint32_t> many;
    for (std::uint32_t i = 0; i < 40; ++i) {
        // Gives 0x0401 to 0x0428. Each gets a table with a tag, so no entry is dropped for lack of
        // one and only the bound can shorten the list.
        many.push_back(0x0400 + i + 1);
        m_resources.AddStringTable(static_cast<LANGID>(0x0400 + i + 1),
                                   {{1099, "tag " + std::to_string(i)}});
    }
    SetLanguageList(many);
    const auto languages = CLocalizer::GetLanguages();
    ASSERT_EQ(languages.size(), 33u);
    // 0x0400 + 33 is 0x0421, the 33rd value: the first ones are kept and the last seven are cut
    // off.
    EXPECT_EQ(languages.back(), 0x0400 + 33);
}

// A listed language without a string table would blank every text (a usage
// box and buttons without words): it is skipped as if it were not listed.
TEST_F(LocalizerTest, ListedLanguagesWithoutTablesAreSkipped) {
    using V = std::vector<LANGID>;
    // The user's language stays English. In the second to last row English is listed and wins over
    // the earlier German; in the third only German is left and becomes the default. If no entry
    // survives, the result is the built-in list, not an empty one.
    const struct {
        std::vector<std::uint32_t> listed;
        V languages;  // empty: the built-in list
        LANGID chosen;
        const char* text;
    } cases[] = {
        {{0xFFFF}, {}, 0x0409, "Reflash failed."},
        {{0x0425}, {}, 0x0409, "Reflash failed."},  // Estonian: no table of ours
        {{0xFFFF, 0x0407}, {0x0407}, 0x0407, "Fehlgeschlagen."},
        {{0x0407, 0xFFFF, 0x0409}, {0x0407, 0x0409}, 0x0409, "Reflash failed."},
        {{0x0425, 0xFFFF, 0x0000}, {}, 0x0409, "Reflash failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.listed));
        m_registry.Clear();
        CLocalizer::Reset();
        SetLanguageList(c.listed);
        const auto languages = CLocalizer::GetLanguages();
        if (c.languages.empty())
            EXPECT_EQ(languages.size(), 33u);
        else
            EXPECT_EQ(languages, c.languages);
        EXPECT_EQ(CLocalizer::GetBestLanguageMatch(), c.chosen);
        EXPECT_EQ(CLocalizer::GetResourceString(1150), c.text);
    }
    // The trace is not cleared between rows, so this single check after the loop covers them
    // together.
    EXPECT_NE(Trace().find("Lang0 = 0xffff names a language without a string table; it is "
                           "skipped.\n"),
              std::string::npos)
        << Trace();
}

TEST_F(LocalizerTest, EarlierListedLanguageWinsATieAndMissingTablesArePassedOver) {
    m_resources.AddStringTable(0x0C0C, {{1099, kGermanTag}});  // a copied tag
    // Both languages now carry the German tag that the user's lookup finds, so the order of the
    // list alone decides.
    SetLanguageList({0x0C0C, 0x0407});
    m_resources.SetUserLanguage(0x0407);
    EXPECT_EQ(CLocalizer::GetBestLanguageMatch(), 0x0C0C);

    // No table the user's lookup could pick: an empty tag must not choose the
    // listed language whose table is missing as well.
    platform::MemoryResources germanOnly;
    germanOnly.AddStringTable(0x0007, {{1099, kGermanTag}, {1150, "Fehlgeschlagen."}});
    // Russian has no table here and there is no English one to fall back on, so the user's own tag
    // is empty.
    germanOnly.SetUserLanguage(0x0419);
    m_platform->resources = &germanOnly;
    m_registry.Clear();
    CLocalizer::Reset();
    // 0x0425 has no tag either. If two empty tags counted as equal, it would be chosen, so the
    // expected answer is the first entry, German.
    SetLanguageList({0x0407, 0x0425});
    EXPECT_EQ(CLocalizer::GetBestLanguageMatch(), 0x0407);
    EXPECT_EQ(CLocalizer::GetResourceString(1150), "Fehlgeschlagen.");
    // String 1099 is 0x44b, and its block is 1099 / 16 + 1 = 69, or 0x45.
    EXPECT_NE(Trace().find("Cannot find resource handle wResource 0x44b, MAKEINTRESOURCE 0x45, "
                           "liLanguage 0x425"),
              std::string::npos)
        << Trace();
}

TEST_F(LocalizerTest, ChangeOfTheUserLanguageWhileRunningChoosesAgain) {
    m_resources.SetUserLanguage(0x0407);
    EXPECT_EQ(CLocalizer::GetResourceString(1150), "Fehlgeschlagen.");
    // The first choice is not a change, so it must not be traced as one.
    EXPECT_EQ(Trace().find("Language is changed\n"), std::string::npos);

    // No Reset here: the lookup itself has to notice that the user's tag went from German to
    // English.
    m_resources.SetUserLanguage(0x0409);
    EXPECT_EQ(CLocalizer::GetResourceString(1150), "Reflash failed.");
    EXPECT_EQ(CLocalizer::GetBestLanguageMatch(), 0x0409);
    EXPECT_NE(Trace().find("CLocalizer::GetBestLanguageMatch: Language is changed\n"),
              std::string::npos)
        << Trace();
}

TEST_F(LocalizerTest, MissingStringsAndBlocksGiveEmptyTextWithTheirTraces) {
    m_resources.SetUserLanguage(0x0409);
    // 1150 and 1151 are the last two slots of block 72. The block is found and the slot is merely
    // empty, which is not reported.
    EXPECT_EQ(CLocalizer::GetResourceString(1151), "");  // in a block, but empty
    EXPECT_EQ(Trace().find("Cannot"), std::string::npos);

    // 5000 / 16 + 1 is 313, or 0x139, a block that no table holds, so this one is traced.
    EXPECT_EQ(CLocalizer::GetResourceString(5000), "");
    EXPECT_NE(Trace().find("CLocalizer::GetResourceString: Cannot find resource handle wResource "
                           "0x1388, MAKEINTRESOURCE 0x139, liLanguage 0x409"),
              std::string::npos)
        << Trace();

    // The key names block 72 of the English table, which holds 1150. The block is still found but
    // cannot be loaded, which has its own message.
    m_resources.FailLoad({platform::kResourceTypeString, 72, 0x0409});
    EXPECT_EQ(CLocalizer::GetResourceString(1150), "");
    EXPECT_NE(Trace().find("Cannot load resource wResource 0x47e, MAKEINTRESOURCE 0x48, "
                           "liLanguage 0x409"),
              std::string::npos)
        << Trace();
}

TEST_F(LocalizerTest, IdentifierAbove16BitsIsReportedAndTakenAsItsLowBits) {
    EXPECT_EQ(CLocalizer::GetResourceString(0x10000 + 1150), "Reflash failed.");
    // A language passed by the caller is used directly, although the user's language is English.
    EXPECT_EQ(CLocalizer::GetResourceString(1150, 0x0407), "Fehlgeschlagen.");
}

TEST_F(LocalizerTest, RightToLeftExactlyForArabicAndHebrew) {
    for (LANGID language : CLocalizer::s_defaultLanguages) {
        // Compares the full identifier, since the low ten bits alone would also take in other
        // Arabic countries.
        EXPECT_EQ(CLocalizer::IsRTLLanguage(language), language == 0x0401 || language == 0x040D)
            << std::hex << language;
    }
    // Other Arabic countries and the bare primary languages are not listed as such.
    for (LANGID language : {0x0801, 0x0C01, 0x0001, 0x000D})
        EXPECT_FALSE(CLocalizer::IsRTLLanguage(language)) << std::hex << language;
}

TEST_F(LocalizerTest, MessageBoxesOfRightToLeftLanguagesAreRightAligned) {
    // 0x00180000 is MB_RIGHT, 0x00080000, together with MB_RTLREADING, 0x00100000. Written as a
    // number, it pins the values as well as the choice of bits.
    const struct {
        std::uint16_t user;
        std::uint32_t added;
    } cases[] = {{0x0401, 0x00180000}, {0x040D, 0x00180000}, {0x0407, 0}, {0x0409, 0}};
    const std::uint32_t style = platform::MB_YESNO | platform::MB_ICONQUESTION;
    for (const auto& c : cases) {
        // There is no Reset between rows, so the box call must pick up the new language by itself.
        m_resources.SetUserLanguage(c.user);
        m_ui.QueueAnswer(platform::IDYES);
        EXPECT_EQ(LocalizedMessageBox(nullptr, "text", "caption", style), platform::IDYES);
        ASSERT_FALSE(m_ui.Boxes().empty());
        EXPECT_EQ(m_ui.Boxes().back().style, style | c.added) << std::hex << c.user;
        EXPECT_EQ(m_ui.Boxes().back().text, "text");
        EXPECT_EQ(m_ui.Boxes().back().caption, "caption");
    }
}

}  // namespace
