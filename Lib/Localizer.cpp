/*
 * Picks one interface language from a priority list and reads the program's texts from that
 * language's string table. The list comes from numbered registry values or else from the built-in
 * table, and the choice is the first listed language whose string 1099 equals the one the platform
 * serves the user. List, choice and the tag behind the choice are class-wide state: asking for
 * language 0 fills in whatever is still missing, and a changed user tag makes the choice again.
 * Failed lookups give empty text.
 */
#include "Lib/Localizer.h"

#include "Lib/RegistryEx.h"
#include "Lib/Trace.h"
#include "platform/Platform.h"
#include "platform/Resources.h"
#include "platform/StringBlocks.h"
#include "platform/TextConvert.h"
#include "platform/UserInterface.h"

namespace {

constexpr const WCHAR* kLanguagesKey = u"Software\\Korvantel\\KorTP\\Languages";

platform::Resources* ProgramResources() {
    return platform::DefaultPlatform().resources;
}

std::u16string StringFromBlock(const platform::ResourceKey& key, WORD id) {
    platform::Resources* resources = ProgramResources();
    const auto bytes = resources ? resources->Load(key) : std::nullopt;
    if (!bytes)
        return {};
    return platform::DecodeBlockString(*bytes, platform::StringBlockIndex(id)).value_or(u"");
}

}  // namespace

// Order is priority: the first entry, 0x0409, becomes the default language when the registry lists
// none that can be used.
const LANGID CLocalizer::s_defaultLanguages[CLocalizer::kLanguageCount] = {
    0x0409, 0x0401, 0x0416, 0x0804, 0x0406, 0x0C0C, 0x040B, 0x040C, 0x0407, 0x040D, 0x0410,
    0x0411, 0x0412, 0x080A, 0x0419, 0x0413, 0x0414, 0x0816, 0x041D, 0x0C0A, 0x0404, 0x0C04,
    0x041E, 0x041F, 0x0415, 0x0405, 0x0408, 0x040E, 0x041B, 0x0421, 0x041A, 0x0418, 0x0424,
};

LANGID CLocalizer::s_langIdBestLanguageMatch = 0;
// The user's tag at the time of the choice, kept even when no language matched it.
std::u16string CLocalizer::s_strLanguageTag;
std::vector<LANGID> CLocalizer::s_languages;

void CLocalizer::Reset() {
    s_langIdBestLanguageMatch = 0;
    s_strLanguageTag.clear();
    s_languages.clear();
}

std::u16string CLocalizer::LoadString(WORD id, LANGID language) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CLocalizer::GetResourceString");
    // Language 0 can lead to InitLanguages and from there back here, but then only with ids other
    // than 0, so the recursion ends after one round.
    if (language == 0)
        language = GetBestLanguageMatch();
    const WORD block = platform::StringBlockNumber(id);
    platform::Resources* resources = ProgramResources();
    const auto key =
        resources ? resources->Find(platform::kResourceTypeString, block, language) : std::nullopt;
    if (!key) {
        TRACE_MSG(scope, TRACE_ALWAYS,
                  "Cannot find resource handle wResource 0x%x, MAKEINTRESOURCE 0x%x, liLanguage "
                  "0x%x",
                  id, block, language);
        return {};
    }
    const auto bytes = resources->Load(*key);
    if (!bytes) {
        TRACE_MSG(scope, TRACE_ALWAYS,
                  "Cannot load resource wResource 0x%x, MAKEINTRESOURCE 0x%x, liLanguage 0x%x", id,
                  block, language);
        return {};
    }
    return platform::DecodeBlockString(*bytes, platform::StringBlockIndex(id)).value_or(u"");
}

std::string CLocalizer::GetResourceString(DWORD dwResource, LANGID language) {
    TRACE_ASSERT(dwResource <= 0xFFFF);
    return kortext::Utf16ToUtf8(LoadString(LOWORD(dwResource), language));
}

std::u16string CLocalizer::LoadUserLanguageTag() {
    platform::Resources* resources = ProgramResources();
    const auto key = resources ? resources->FindForUser(platform::kResourceTypeString,
                                                        platform::StringBlockNumber(kLanguageTagId))
                               : std::nullopt;
    return key ? StringFromBlock(*key, kLanguageTagId) : std::u16string();
}

LANGID CLocalizer::GetBestLanguageMatch() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CLocalizer::GetBestLanguageMatch");
    if (s_langIdBestLanguageMatch != 0) {
        // The tag is read again on each call once a choice exists, so a language change is noticed
        // without a restart. The language list itself is kept.
        if (LoadUserLanguageTag() == s_strLanguageTag)
            return s_langIdBestLanguageMatch;
        TRACE_MSG(scope, TRACE_LOG, "Language is changed\n");
    }
    InitLanguages();
    TRACE_MSG(scope, TRACE_DETAIL, "s_langIdBestLanguageMatch=%x\n", s_langIdBestLanguageMatch);
    return s_langIdBestLanguageMatch;
}

void CLocalizer::InitLanguages() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CLocalizer::InitLanguages");
    const std::u16string tag = LoadUserLanguageTag();
    for (LANGID language : GetLanguages()) {
        // 0 would ask for the choice being made; a table that is missing
        // (empty tag) is passed over.
        if (language == 0)
            continue;
        const std::u16string own = LoadString(kLanguageTagId, language);
        // Without the empty check, a missing user tag would match the first language that lacks
        // string 1099.
        if (!own.empty() && own == tag) {
            s_langIdBestLanguageMatch = language;
            s_strLanguageTag = tag;
            return;
        }
    }
    TRACE_MSG(scope, TRACE_LOG,
              "The current system language is not supported, use the default language");
    s_langIdBestLanguageMatch = GetDefaultLanguage();
    // Keeping the unmatched tag lets the next GetBestLanguageMatch return the default at once
    // instead of searching again.
    s_strLanguageTag = tag;
}

std::vector<LANGID> CLocalizer::GetLanguages() {
    if (s_languages.empty())
        CreateLanguageList();
    return s_languages;
}

LANGID CLocalizer::GetDefaultLanguage() {
    if (s_languages.empty())
        CreateLanguageList();
    // CreateLanguageList falls back to the built-in table, so the list is filled by now and 0 is
    // just a guard for front().
    return s_languages.empty() ? LANGID(0) : s_languages.front();
}

void CLocalizer::CreateLanguageList() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CLocalizer::CreateLanguageList");
    LANGID listed[kLanguageCount] = {};
    std::size_t count = 0;
    CRegistryEx key;
    if (key.Open(HKEY_LOCAL_MACHINE, kLanguagesKey, 0, KEY_READ)) {
        // The list holds at most as many values as the program has languages.
        for (std::size_t index = 0; index < kLanguageCount; ++index) {
            const std::u16string name = u"Lang" + kortext::Utf8ToUtf16(std::to_string(index));
            DWORD value = 0;
            // The first gap ends the list: with Lang0, Lang1 and Lang3 present, Lang3 is not read.
            // A value of the wrong type ends it too.
            if (!key.QueryDWORD(name.c_str(), &value))
                break;
            // 0 stands for the chosen language and cannot name one; a
            // language without a string table would blank every text. Both
            // are skipped, as if they were not listed.
            const LANGID language = LOWORD(value);
            // LoadString with 0 would ask for the choice, which needs the list being built here,
            // and so would recurse without end.
            if (language == 0)
                continue;
            if (LoadString(kLanguageTagId, language).empty()) {
                TRACE_MSG(scope, TRACE_ERROR,
                          "Lang%u = 0x%x names a language without a string table; it is "
                          "skipped.\n",
                          static_cast<unsigned>(index), language);
                continue;
            }
            // Skipped entries leave no hole: Lang0 = 0x0407, Lang1 = 0 and Lang2 = 0x040C give
            // 0x0407, 0x040C if both have tables. The count stays within the array because each
            // index adds at most one entry.
            listed[count++] = language;
        }
    }
    if (count > 0)
        AddLanguages(listed, count);
    else
        AddDefaultLanguages();
}

void CLocalizer::AddLanguages(const LANGID* languages, std::size_t count) {
    s_languages.insert(s_languages.end(), languages, languages + count);
}

void CLocalizer::AddDefaultLanguages() {
    AddLanguages(s_defaultLanguages, kLanguageCount);
}

BOOL CLocalizer::IsRTLLanguage(LANGID language) {
    // Whole ids are compared, not the primary language: 0x0801, another Arabic id, gives FALSE. A
    // right-to-left language added to the list needs its id here too.
    return (language == 0x040D || language == 0x0401) ? TRUE : FALSE;
}

BOOL CLocalizer::IsRTL() {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CLocalizer::IsRTL");
    const BOOL rtl = IsRTLLanguage(GetBestLanguageMatch());
    TRACE_MSG(scope, TRACE_DETAIL, "IsRTL : %s", rtl ? "Yes" : "No");
    return rtl;
}

int LocalizedMessageBox(const void* /*owner*/, std::string_view text, std::string_view caption,
                        UINT type) {
    if (CLocalizer::IsRTL())
        type |= platform::MB_RIGHT | platform::MB_RTLREADING;
    platform::UserInterface* ui = platform::DefaultPlatform().ui;
    return ui ? ui->MessageBox(text, caption, type) : platform::IDCANCEL;
}
