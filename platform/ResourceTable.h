// Resources kept as a table of entries with the lookup rules of the system's
// resource loader; the Linux backend serves the compiled-in tables through it
// and the test double fills it at run time.
#pragma once

#include <map>
#include <mutex>
#include <span>
#include <tuple>
#include <vector>

#include "platform/Resources.h"

namespace platform {

struct ResourceData {
    ResourceKey key;
    std::span<const std::uint8_t> bytes;
};

class ResourceTable : public Resources {
public:
    ResourceTable() = default;
    ResourceTable(std::span<const ResourceData> entries, std::vector<std::uint16_t> userLanguages);

    std::optional<ResourceKey> Find(std::uint16_t type, std::uint16_t id,
                                    std::uint16_t language) override;
    std::optional<ResourceKey> FindForUser(std::uint16_t type, std::uint16_t id) override;
    std::optional<std::span<const std::uint8_t>> Load(const ResourceKey& key) override;

    // A later entry with the same key replaces the earlier one.
    void Add(const ResourceData& entry);
    // The user's interface languages, most preferred first.
    void SetUserLanguages(std::vector<std::uint16_t> languages);
    std::vector<std::uint16_t> UserLanguages() const;

private:
    using Key = std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>;
    std::optional<ResourceKey> FindExact(std::uint16_t type, std::uint16_t id,
                                         std::uint16_t language) const;
    std::optional<ResourceKey> FindLocked(std::uint16_t type, std::uint16_t id,
                                          std::uint16_t language) const;

    mutable std::mutex m_mutex;
    std::map<Key, std::span<const std::uint8_t>> m_entries;
    std::vector<std::uint16_t> m_userLanguages;
};

}  // namespace platform
