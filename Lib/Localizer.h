// The reflash program's interface language: which of its string tables to use,
// the strings in that language, and right-to-left message boxes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/KorTypes.h"

// All state is class-wide; there is no instance. The string tables are reached
// through the default platform's resources.
class CLocalizer {
public:
    // String `dwResource` (UTF-8) in `language`; 0 means the chosen language.
    // Empty when the string is absent.
    static std::string GetResourceString(DWORD dwResource, LANGID language = 0);
    // The chosen language, choosing it first (again, when the user's interface
    // language has changed since).
    static LANGID GetBestLanguageMatch();
    static BOOL IsRTL();
    // The program's languages in priority order, built on first need.
    static std::vector<LANGID> GetLanguages();
    static LANGID GetDefaultLanguage();
    static void InitLanguages();
    static void CreateLanguageList();
    static void AddLanguages(const LANGID* languages, std::size_t count);
    static void AddDefaultLanguages();
    static BOOL IsRTLLanguage(LANGID language);

    // Forgets the list and the choice, as at process start.
    static void Reset();

    static constexpr std::size_t kLanguageCount = 33;
    static constexpr WORD kLanguageTagId = 1099;
    static const LANGID s_defaultLanguages[kLanguageCount];

private:
    // String 1099 the ordinary way: the table the platform picks for the user.
    static std::u16string LoadUserLanguageTag();
    static std::u16string LoadString(WORD id, LANGID language);

    static LANGID s_langIdBestLanguageMatch;
    static std::u16string s_strLanguageTag;
    static std::vector<LANGID> s_languages;
};

// Shows a box through the platform's user interface and returns the button
// pressed; right-to-left languages get MB_RIGHT | MB_RTLREADING. The owner is
// the dialog showing the box, or null.
int LocalizedMessageBox(const void* owner, std::string_view text, std::string_view caption,
                        UINT type);
