// Resources filled at run time with a settable user language: the test double.
#pragma once

#include <list>
#include <set>
#include <string>

#include "platform/ResourceTable.h"

namespace platform {

class MemoryResources : public ResourceTable {
public:
    // Stores the strings (UTF-8) as string-table blocks of `language`.
    void AddStringTable(std::uint16_t language,
                        const std::map<std::uint16_t, std::string>& strings);
    void AddRaw(const ResourceKey& key, std::vector<std::uint8_t> bytes);
    void SetUserLanguage(std::uint16_t language) { SetUserLanguages({language}); }
    // The resource is still found, but loading it fails.
    void FailLoad(const ResourceKey& key);

    std::optional<std::span<const std::uint8_t>> Load(const ResourceKey& key) override;

private:
    std::mutex m_storeMutex;
    std::list<std::vector<std::uint8_t>> m_store;  // stable addresses for the table's spans
    std::set<std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>> m_failing;
};

}  // namespace platform
