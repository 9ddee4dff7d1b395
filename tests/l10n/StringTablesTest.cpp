// Checks every compiled string table against the English one: all strings
// present, the same printf directives in the same order, the same line breaks
// and mnemonics, the usage text's options, and a distinct language tag.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "Lib/Localizer.h"
#include "platform/ResourceTable.h"
#include "platform/StringBlocks.h"
#include "reflash/res/ProgramResources.h"
#include "tests/support/DefaultPlatformScope.h"

namespace {

constexpr LANGID kEnglish = 0x0409;

// Flags, width, precision and length are part of each match, so %d and %ld count as different. The
// text "%s: %-5.2f %%" gives "%s", "%-5.2f" and "%%". The order is kept because printf takes its
// arguments by position.
std::vector<std::string> Directives(const std::string& text) {
    static const std::regex directive(
        R"(%[-+ #0]*(\*|\d+)?(\.(\*|\d+))?(hh|h|ll|l|L|z|j|t)?[diouxXeEfgGcsp%])");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), directive);
         it != std::sregex_iterator(); ++it) {
        found.push_back(it->str());
    }
    return found;
}

// Counts matches that do not overlap, going on behind each one. The searched text must not be
// empty, because the position would then never advance.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + what.size()))
        ++n;
    return n;
}

// The option letters of the usage text, from its lines that start with a switch.
std::string UsageOptions(const std::string& usage) {
    // A line counts only if it is indented and its slash is followed by one capital and a space,
    // so a switch named in the middle of a sentence adds nothing.
    static const std::regex option(R"((^|\n) +/([A-Z]) )");
    std::string letters;
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option);
         it != std::sregex_iterator(); ++it) {
        letters += (*it)[2].str();
    }
    return letters;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    // Starts with one empty part, so n separators give n + 1 parts and empty ones are kept: "a||"
    // becomes "a", "" and "".
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

// Looks at the tables in two ways: m_stored is decoded straight from the compiled blocks, while
// Text asks the localizer. The first shows what each table really holds, the second what a user of
// that language gets.
class StringTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        CLocalizer::Reset();
        m_platform->resources = &m_table;
        for (const platform::ResourceData& entry : korres::ProgramResources()) {
            if (entry.key.type != platform::kResourceTypeString)
                continue;
            for (unsigned index = 0; index < platform::kStringsPerBlock; ++index) {
                const auto text = platform::DecodeBlockString(entry.bytes, index);
                // A fatal failure in SetUp keeps the test body from running on half-filled data.
                ASSERT_TRUE(text) << "malformed block " << entry.key.id;
                // Each block has a slot for every index, and an unused identifier appears as an
                // empty string, so empty slots are not counted as stored.
                if (!text->empty()) {
                    // Block numbers start at 1. With 16 strings to a block, block 72 and index 14
                    // give 71 * 16 + 14 = 1150.
                    const auto id = (entry.key.id - 1) * platform::kStringsPerBlock + index;
                    m_stored[entry.key.language].insert(static_cast<WORD>(id));
                }
            }
        }
    }
    void TearDown() override { CLocalizer::Reset(); }

    std::string Text(WORD id, LANGID language) {
        return CLocalizer::GetResourceString(id, language);
    }

    testsupport::DefaultPlatformScope m_platform;
    platform::ResourceTable m_table{korres::ProgramResources(), {}};
    std::map<LANGID, std::set<WORD>> m_stored;  // ids by storage language
};

TEST_F(StringTablesTest, TablesAreStoredUnderTheProgramsLanguagesWithTheSameIdentifiers) {
    // These are the languages the tables are stored under, not the ones asked for: German lies
    // under the neutral 0x0007 and is found from 0x0407.
    const std::set<LANGID> expected = {
        0x0007, 0x000A, 0x000C, 0x0010, 0x0013, 0x0016, 0x001D, 0x0401, 0x0404, 0x0405, 0x0406,
        0x0408, 0x0409, 0x040B, 0x040D, 0x040E, 0x0411, 0x0412, 0x0414, 0x0415, 0x0418, 0x0419,
        0x041A, 0x041B, 0x041E, 0x041F, 0x0421, 0x0424, 0x0804, 0x080A, 0x0816, 0x0C04, 0x0C0C};
    std::set<LANGID> stored;
    for (const auto& [language, ids] : m_stored)
        stored.insert(language);
    EXPECT_EQ(stored, expected);

    const std::set<WORD>& english = m_stored[kEnglish];
    // Pins the number of strings, so adding or removing one means changing this figure along with
    // all 33 tables.
    EXPECT_EQ(english.size(), 87u);
    for (const auto& [language, ids] : m_stored)
        EXPECT_EQ(ids, english) << std::hex << language;
}

TEST_F(StringTablesTest, EveryLanguageKeepsDirectivesBreaksAndMnemonics) {
    for (LANGID language : CLocalizer::s_defaultLanguages) {
        SCOPED_TRACE(testing::Message() << "language 0x" << std::hex << language);
        for (WORD id : m_stored[kEnglish]) {
            // The tag differs in each language by design and has its own test below.
            if (id == CLocalizer::kLanguageTagId)
                continue;
            const std::string english = Text(id, kEnglish);
            const std::string text = Text(id, language);
            EXPECT_FALSE(text.empty()) << id;
            // Compared as lists: a translation that swaps %s and %d would make the formatting code
            // read the wrong argument.
            EXPECT_EQ(Directives(text), Directives(english)) << id << ": " << text;
            EXPECT_EQ(Count(text, "\r\n"), Count(english, "\r\n")) << id << ": " << text;
            // Together with the count of "\r\n" this also fixes the number of bare "\n", as each
            // pair contains one.
            EXPECT_EQ(Count(text, "\n"), Count(english, "\n")) << id << ": " << text;
            // An ampersand marks a mnemonic, so a lost or added one changes which key works.
            EXPECT_EQ(Count(text, "&"), Count(english, "&")) << id << ": " << text;
        }
    }
}

TEST_F(StringTablesTest, UsageOptionsFileFilterAndSwitchMessagesStayUsable) {
    const std::string englishUsage = Text(1210, kEnglish);
    // Fatal, because a change of the English options makes the comparison below pointless until
    // the expected letters are updated.
    ASSERT_EQ(UsageOptions(englishUsage), "AFSNLIQPTH");
    for (LANGID language : CLocalizer::s_defaultLanguages) {
        SCOPED_TRACE(testing::Message() << "language 0x" << std::hex << language);
        const std::string usage = Text(1210, language);
        EXPECT_EQ(UsageOptions(usage), "AFSNLIQPTH") << usage;
        // Fixed words of the usage text that must come through translation unchanged.
        for (const char* literal : {"HID", "SMB", "VR1234567", "BD4417"})
            EXPECT_NE(usage.find(literal), std::string::npos) << literal;

        // The filter has the form "name|*.img|name|*.*||". Its five separators give six parts, the
        // last two of them empty.
        const auto filter = Split(Text(1186, language), '|');
        EXPECT_EQ(filter.size(), 6u);
        // The size check above does not stop the test, so this guard keeps the indexing within
        // bounds.
        if (filter.size() == 6) {
            EXPECT_EQ(filter[1], "*.img");
            EXPECT_EQ(filter[3], "*.*");
            EXPECT_EQ(filter[4] + filter[5], "");
        }

        // rfind with position 0 can match only at the start, so the message has to begin with the
        // switch.
        EXPECT_EQ(Text(1219, language).rfind("/I", 0), 0u);
        EXPECT_EQ(Text(1220, language).rfind("/I", 0), 0u);
    }
}

TEST_F(StringTablesTest, EachTableCarriesItsOwnDistinctLanguageTag) {
    static const std::regex pattern(R"(0x([0-9A-F]{4}) \([A-Z]{2}\) \S.*)");
    std::map<std::string, LANGID> seen;
    for (LANGID language : CLocalizer::s_defaultLanguages) {
        const std::string tag = Text(CLocalizer::kLanguageTagId, language);
        std::smatch match;
        // A tag of the wrong form is reported and skipped, so the remaining languages are still
        // checked and the number is parsed only after a match.
        if (!std::regex_match(tag, match, pattern)) {
            ADD_FAILURE() << "0x" << std::hex << language << " has tag '" << tag << "'";
            continue;
        }
        // The number in the tag must be the language asked for. A language that silently fell back
        // to another table would show that table's number here.
        EXPECT_EQ(std::stoul(match[1].str(), nullptr, 16), language) << tag;
        const auto [it, added] = seen.emplace(tag, language);
        // The map keeps the first language seen with a tag, so a failure can name both.
        EXPECT_TRUE(added) << tag << " also used by 0x" << std::hex << it->second;
    }
    EXPECT_EQ(Text(1099, 0x0409), "0x0409 (US) English - U.S.A.");
    EXPECT_EQ(Text(1099, 0x0407), "0x0407 (GR) German - Germany");
    EXPECT_EQ(Text(1099, 0x0C0A), "0x0C0A (SP) Spanish -Castilian");
    EXPECT_EQ(Text(1099, 0x0816), "0x0816 (PT) Portuguese - Portugal");
}

}  // namespace
