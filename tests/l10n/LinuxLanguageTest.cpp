// The language choice end to end through the Linux backend: the locale
// environment picks the table, the Localizer finds its language.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "Lib/Localizer.h"
#include "Lib/Trace.h"
#include "platform/fake/ScriptedUserInterface.h"
#include "platform/posix/ConsoleUserInterface.h"
#include "platform/posix/resources/LinuxResources.h"
#include "reflash/res/ProgramResources.h"
#include "tests/support/DefaultPlatformScope.h"
#include "tests/support/TempDir.h"

namespace {

// m_resources owns the backend and the platform scope gets a plain pointer to it, so StartWith has
// to run before the first localizer call of a test.
class LinuxLanguageTest : public ::testing::Test {
protected:
    // The localizer's choice is static state, so one kept from an earlier test would answer here
    // instead of the new environment.
    void SetUp() override { CLocalizer::Reset(); }
    void TearDown() override {
        CLocalizer::Reset();
        // setenv changes the whole process, so a variable left behind would steer the tests that
        // run after this one.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            ::unsetenv(name);
    }

    // Starts the backend as the program would under this environment.
    void StartWith(const char* language) {
        ::setenv("LANGUAGE", language, 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", "C.UTF-8", 1);
        // Built after the variables are set, so the backend meets this environment whether it
        // reads them at once or on a later call.
        m_resources = platform::MakeLinuxResources(korres::ProgramResources());
        m_platform->resources = m_resources.get();
        m_platform->ui = &m_ui;
    }

    testsupport::DefaultPlatformScope m_platform;
    platform::ScriptedUserInterface m_ui;
    std::unique_ptr<platform::Resources> m_resources;
};

TEST_F(LinuxLanguageTest, GermanLocaleGivesTheGermanStrings) {
    StartWith("de_DE");
    EXPECT_EQ(CLocalizer::GetBestLanguageMatch(), 0x0407);
    EXPECT_EQ(CLocalizer::GetResourceString(1150), CLocalizer::GetResourceString(1150, 0x0407));
    // Without this difference the equality above would also hold if English had been chosen.
    EXPECT_NE(CLocalizer::GetResourceString(1150), CLocalizer::GetResourceString(1150, 0x0409));
    EXPECT_EQ(CLocalizer::GetResourceString(1099), "0x0407 (GR) German - Germany");
    EXPECT_FALSE(CLocalizer::IsRTL());
    LocalizedMessageBox(nullptr, "t", "c", platform::MB_OK);
    EXPECT_EQ(m_ui.Boxes().back().style, platform::MB_OK);
}

TEST_F(LinuxLanguageTest, ArabicLocaleGivesArabicWithRightToLeftBoxes) {
    StartWith("ar");
    EXPECT_EQ(CLocalizer::GetBestLanguageMatch(), 0x0401);
    EXPECT_EQ(CLocalizer::GetResourceString(1150), CLocalizer::GetResourceString(1150, 0x0401));
    EXPECT_TRUE(CLocalizer::IsRTL());
    LocalizedMessageBox(nullptr, CLocalizer::GetResourceString(1200),
                        CLocalizer::GetResourceString(1100), platform::MB_ICONINFORMATION);
    // The caller passes only the icon bit; both extra bits come from the chosen language, whereas
    // the German box above keeps its style unchanged.
    EXPECT_EQ(m_ui.Boxes().back().style,
              platform::MB_ICONINFORMATION | platform::MB_RIGHT | platform::MB_RTLREADING);

    // On the console the right-to-left box's lines are isolated as such.
    testsupport::TempDir dir;
    const std::string path = dir.File("console.txt");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    platform::ConsoleUserInterface console(-1, fd);
    // The platform holds a plain pointer to this local, so no box may be shown through it after
    // the test body ends.
    m_platform->ui = &console;
    LocalizedMessageBox(nullptr, CLocalizer::GetResourceString(1200), "caption", platform::MB_OK);
    ::close(fd);
    const std::string shown = testsupport::ReadFile(path);
    // U+2067 opens a right-to-left isolate and U+2069 closes it. The search needs the whole string
    // between them, so it also fails if the text is broken over two lines.
    EXPECT_NE(shown.find("\u2067" + CLocalizer::GetResourceString(1200) + "\u2069"),
              std::string::npos)
        << shown;
}

TEST_F(LinuxLanguageTest, UnknownLanguageFallsBackToEnglish) {
    StartWith("xx");
    EXPECT_EQ(CLocalizer::GetBestLanguageMatch(), 0x0409);
    EXPECT_EQ(CLocalizer::GetResourceString(1150), "Reflash failed.");
    EXPECT_FALSE(CLocalizer::IsRTL());
}

TEST_F(LinuxLanguageTest, LocaleVariablesServeWhenNoLanguageListIsSet) {
    // The first row sets both variables and expects Brazilian Portuguese, so LC_ALL outranks LANG.
    // The other rows leave LC_ALL unset and let LANG decide, with the country kept: fr_CA gives
    // 0x0C0C.
    const struct {
        const char* lcAll;
        const char* lang;
        LANGID chosen;
    } cases[] = {
        {"pt_BR.UTF-8", "de_DE.UTF-8", 0x0416}, {nullptr, "zh_TW.UTF-8", 0x0404},
        {nullptr, "fr_CA.UTF-8", 0x0C0C},       {nullptr, "es_MX.UTF-8", 0x080A},
        {nullptr, "nb_NO.UTF-8", 0x0414},
    };
    for (const auto& c : cases) {
        // Without a reset the language chosen for the previous row could be carried over.
        CLocalizer::Reset();
        ::unsetenv("LANGUAGE");
        // A null entry removes LC_ALL, otherwise the value from the first row would outrank LANG
        // in all later rows.
        c.lcAll ? ::setenv("LC_ALL", c.lcAll, 1) : ::unsetenv("LC_ALL");
        ::setenv("LANG", c.lang, 1);
        m_resources = platform::MakeLinuxResources(korres::ProgramResources());
        // The assignment above destroyed the previous row's backend, so the pointer must be
        // renewed before the localizer is called again.
        m_platform->resources = m_resources.get();
        EXPECT_EQ(CLocalizer::GetBestLanguageMatch(), c.chosen) << c.lang;
    }
}

}  // namespace
