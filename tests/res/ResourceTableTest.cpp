/*
 * Checks how a string table or raw resource is chosen by language and then loaded. The fixture
 * fills an in-memory store with a string table for six languages, all holding string 1099.
 * FoundLanguage asks for one language and UserTable walks a preference list; both return the
 * language of the table that was found, so a test sees which fallback step answered.
 */
#include "platform/fake/MemoryResources.h"

#include <gtest/gtest.h>

namespace {

using platform::kResourceTypeRcData;
using platform::kResourceTypeString;
using platform::MemoryResources;

// Tables stored as the program stores them: some under the neutral sublanguage.
class ResourceTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::uint16_t language : {0x0007, 0x0409, 0x0C0C, 0x0816, 0x000A, 0x080A})
            m_resources.AddStringTable(language, {{1099, "tag"}});
    }
    std::optional<std::uint16_t> FoundLanguage(std::uint16_t language) {
        // String 1099 lies in block 69, since 1099 / 16 is 68 and blocks are numbered from 1.
        const auto key = m_resources.Find(kResourceTypeString, 69, language);
        return key ? std::optional<std::uint16_t>(key->language) : std::nullopt;
    }
    std::optional<std::uint16_t> UserTable(std::vector<std::uint16_t> languages) {
        m_resources.SetUserLanguages(std::move(languages));
        const auto key = m_resources.FindForUser(kResourceTypeString, 69);
        return key ? std::optional<std::uint16_t>(key->language) : std::nullopt;
    }
    MemoryResources m_resources;
};

// The low 10 bits of a language ID are the primary language: 0x0C07 has no table, so it is cut to
// 0x0007, which has one. 0x0809 is cut to 0x0009, and the 0x0409 table must not stand in for it.
TEST_F(ResourceTableTest, OneLanguageLookupTakesExactThenNeutralSublanguage) {
    const struct {
        std::uint16_t asked;
        std::optional<std::uint16_t> found;
    } cases[] = {
        {0x0407, 0x0007}, {0x0C07, 0x0007},       {0x0007, 0x0007},
        {0x0409, 0x0409}, {0x0809, std::nullopt},  // no neutral English table
        {0x0C0C, 0x0C0C}, {0x040C, std::nullopt},  // French of France has none here
        {0x0816, 0x0816}, {0x0416, std::nullopt},  // only Portugal's table
        {0x0C0A, 0x000A}, {0x080A, 0x080A},       {0x0419, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoundLanguage(c.asked), c.found) << std::hex << c.asked;
}

TEST_F(ResourceTableTest, UserLookupWalksPreferencesThenFallsBackToEnglish) {
    EXPECT_EQ(UserTable({}), 0x0409);
    EXPECT_EQ(UserTable({0x0407}), 0x0007);
    // 0x0425 has no table in either form, and 0x0C0C matches before 0x0407 gets its turn.
    EXPECT_EQ(UserTable({0x0425, 0x0C0C, 0x0407}), 0x0C0C);
    EXPECT_EQ(UserTable({0x0419}), 0x0409);
    EXPECT_EQ(UserTable({0x040C}), 0x0409);
    // A language-neutral table comes before the English one.
    m_resources.AddStringTable(0x0000, {{1099, "neutral"}});
    EXPECT_EQ(UserTable({0x0419}), 0x0000);
}

TEST_F(ResourceTableTest, RawResourcesAreKeptByTypeAndLoadFailuresAreReported) {
    m_resources.AddRaw({kResourceTypeRcData, 2000, 0}, {1, 2, 3});
    m_resources.AddRaw({kResourceTypeString, 2001, 0}, {'n', 0});
    const auto image = m_resources.FindForUser(kResourceTypeRcData, 2000);
    ASSERT_TRUE(image);
    EXPECT_EQ(m_resources.Load(*image)->size(), 3u);
    EXPECT_FALSE(m_resources.FindForUser(kResourceTypeRcData, 2001));
    EXPECT_TRUE(m_resources.FindForUser(kResourceTypeString, 2001));

    m_resources.FailLoad(*image);
    // The entry is still found; it is loading its bytes that fails.
    EXPECT_TRUE(m_resources.Find(kResourceTypeRcData, 2000, 0));
    EXPECT_FALSE(m_resources.Load(*image));
}

}  // namespace
