/*
 * Keeps resource bytes in m_store and hands the base table spans into it. Load checks the list of
 * forced failures before the base class is asked, so a failing key stays in the table.
 */
#include "platform/fake/MemoryResources.h"

#include "platform/StringBlocks.h"
#include "platform/TextConvert.h"

namespace platform {

void MemoryResources::AddStringTable(std::uint16_t language,
                                     const std::map<std::uint16_t, std::string>& strings) {
    std::map<std::uint16_t, std::u16string> wide;
    for (const auto& [id, text] : strings)
        wide[id] = kortext::Utf8ToUtf16(text);
    for (auto& [block, bytes] : EncodeStringBlocks(wide))
        AddRaw({kResourceTypeString, block, language}, std::move(bytes));
}

void MemoryResources::AddRaw(const ResourceKey& key, std::vector<std::uint8_t> bytes) {
    // The span must outlive later additions: a list never moves its elements, and moving a vector
    // in keeps its buffer.
    std::span<const std::uint8_t> view;
    {
        std::lock_guard lock(m_storeMutex);
        view = m_store.emplace_back(std::move(bytes));
    }
    // m_storeMutex is released first, so the base class is entered without it, as in Load.
    Add({key, view});
}

void MemoryResources::FailLoad(const ResourceKey& key) {
    std::lock_guard lock(m_storeMutex);
    m_failing.insert({key.type, key.id, key.language});
}

std::optional<std::span<const std::uint8_t>> MemoryResources::Load(const ResourceKey& key) {
    {
        std::lock_guard lock(m_storeMutex);
        if (m_failing.count({key.type, key.id, key.language}))
            return std::nullopt;
    }
    return ResourceTable::Load(key);
}

}  // namespace platform
