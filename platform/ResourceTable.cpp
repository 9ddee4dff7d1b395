/*
 * Serves resource lookups from a map keyed by type, id and language. A lookup yields the key under
 * which the entry is stored, which may carry the primary language instead of the one asked for,
 * and Load then needs exactly that key. One mutex guards both the entries and the user's language
 * list, so they can be changed while other threads look things up.
 */
#include "platform/ResourceTable.h"

namespace platform {

ResourceTable::ResourceTable(std::span<const ResourceData> entries,
                             std::vector<std::uint16_t> userLanguages)
    : m_userLanguages(std::move(userLanguages)) {
    for (const ResourceData& entry : entries)
        m_entries[{entry.key.type, entry.key.id, entry.key.language}] = entry.bytes;
}

std::optional<ResourceKey> ResourceTable::FindExact(std::uint16_t type, std::uint16_t id,
                                                    std::uint16_t language) const {
    if (m_entries.count({type, id, language}) == 0)
        return std::nullopt;
    return ResourceKey{type, id, language};
}

// The caller must hold m_mutex, which is not recursive, so this must not lock it again. For 0x0409
// it tries 0x0409, then 0x0009.
std::optional<ResourceKey> ResourceTable::FindLocked(std::uint16_t type, std::uint16_t id,
                                                     std::uint16_t language) const {
    if (auto found = FindExact(type, id, language))
        return found;
    // A table stored under the primary language serves each of its sublanguages.
    const std::uint16_t neutral = PrimaryLanguage(language);
    if (neutral != language)
        return FindExact(type, id, neutral);
    return std::nullopt;
}

std::optional<ResourceKey> ResourceTable::Find(std::uint16_t type, std::uint16_t id,
                                               std::uint16_t language) {
    std::lock_guard lock(m_mutex);
    return FindLocked(type, id, language);
}

std::optional<ResourceKey> ResourceTable::FindForUser(std::uint16_t type, std::uint16_t id) {
    // Held across both loops, so SetUserLanguages cannot replace the list while it is being
    // walked.
    std::lock_guard lock(m_mutex);
    for (std::uint16_t language : m_userLanguages) {
        if (auto found = FindLocked(type, id, language))
            return found;
    }
    for (std::uint16_t language : {kLanguageNeutral, kLanguageEnglishUS}) {
        if (auto found = FindLocked(type, id, language))
            return found;
    }
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> ResourceTable::Load(const ResourceKey& key) {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find({key.type, key.id, key.language});
    if (it == m_entries.end())
        return std::nullopt;
    // The span is a view: the table copies no bytes, so the storage given to Add or the
    // constructor must outlive its readers.
    return it->second;
}

void ResourceTable::Add(const ResourceData& entry) {
    std::lock_guard lock(m_mutex);
    m_entries[{entry.key.type, entry.key.id, entry.key.language}] = entry.bytes;
}

void ResourceTable::SetUserLanguages(std::vector<std::uint16_t> languages) {
    std::lock_guard lock(m_mutex);
    m_userLanguages = std::move(languages);
}

std::vector<std::uint16_t> ResourceTable::UserLanguages() const {
    std::lock_guard lock(m_mutex);
    return m_userLanguages;
}

}  // namespace platform
