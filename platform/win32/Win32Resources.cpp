/*
 * Finds resources by type, number and language in one module and hands out views of their bytes. A
 * search lists the languages present and returns a key with the language that matched; Load then
 * takes that key to the data. The user's languages are fixed at construction and set the order in
 * which FindForUser tries them.
 */
#include "platform/win32/Win32Resources.h"

#include <windows.h>

namespace platform {

namespace {

HMODULE ModuleOf(void* module) {
    return module ? static_cast<HMODULE>(module) : ::GetModuleHandleW(nullptr);
}

HRSRC Locate(void* module, std::uint16_t type, std::uint16_t id, std::uint16_t language) {
    return ::FindResourceExW(ModuleOf(module), MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id),
                             language);
}

// Called once for each language present; `found` carries the caller's vector, and TRUE keeps the
// listing going.
BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) {
    reinterpret_cast<std::vector<std::uint16_t>*>(found)->push_back(language);
    return TRUE;
}

}  // namespace

Win32Resources::Win32Resources(void* module, std::vector<std::uint16_t> userLanguages)
    : m_module(module), m_userLanguages(std::move(userLanguages)) {
    // Guarantees at least one language to try, so FindForUser starts from the user's side before
    // its fixed choices.
    if (m_userLanguages.empty())
        m_userLanguages.push_back(::GetUserDefaultUILanguage());
}

// The system's own search falls back across languages by itself; the callers
// need to know which language was found, so the languages present are listed.
bool Win32Resources::Has(std::uint16_t type, std::uint16_t id, std::uint16_t language) const {
    std::vector<std::uint16_t> languages;
    ::EnumResourceLanguagesW(ModuleOf(m_module), MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id),
                             &CollectLanguage, reinterpret_cast<LONG_PTR>(&languages));
    // If the listing fails, the vector stays empty and the answer is false.
    for (std::uint16_t present : languages) {
        if (present == language)
            return true;
    }
    return false;
}

std::optional<ResourceKey> Win32Resources::Find(std::uint16_t type, std::uint16_t id,
                                                std::uint16_t language) {
    if (Has(type, id, language))
        return ResourceKey{type, id, language};
    // A table stored under the primary language serves each of its sublanguages.
    const std::uint16_t neutral = PrimaryLanguage(language);
    // With 0x0407 asked for and 0x0007 as its primary language, a table under 0x0007 is found and
    // the key says 0x0007. The first test avoids a second listing for a language that is already
    // primary.
    if (neutral != language && Has(type, id, neutral))
        return ResourceKey{type, id, neutral};
    return std::nullopt;
}

std::optional<ResourceKey> Win32Resources::FindForUser(std::uint16_t type, std::uint16_t id) {
    // Each language gets its exact and primary match before the next is tried, so the user's order
    // outranks an exact match further down.
    for (std::uint16_t language : m_userLanguages) {
        if (auto found = Find(type, id, language))
            return found;
    }
    // The last resort, in this order: language-neutral, then US English.
    for (std::uint16_t language : {kLanguageNeutral, kLanguageEnglishUS}) {
        if (auto found = Find(type, id, language))
            return found;
    }
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> Win32Resources::Load(const ResourceKey& key) {
    const HRSRC found = Locate(m_module, key.type, key.id, key.language);
    if (!found)
        return std::nullopt;
    // A module's resources stay mapped for as long as the module is loaded.
    const HGLOBAL loaded = ::LoadResource(ModuleOf(m_module), found);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes)
        return std::nullopt;
    const DWORD size = ::SizeofResource(ModuleOf(m_module), found);
    // The span points into the module and owns nothing: it must not be used after the module is
    // unloaded.
    return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(bytes), size);
}

Resources* MakeWin32Resources() {
    // Built on the first call and shared by later ones; callers must not delete it.
    static Win32Resources resources;
    return &resources;
}

}  // namespace platform
