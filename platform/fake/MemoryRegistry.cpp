/*
 * Keeps registry keys in a flat map from full lower-case path to values, so lookups ignore ASCII
 * case. The tree exists only because AddKey enters every ancestor along with the key. Values hold
 * raw bytes, low byte first, which the Make functions build. The methods that touch the map take
 * the mutex, and Normalize runs without it.
 */
#include "platform/fake/MemoryRegistry.h"

#include "platform/TextConvert.h"

namespace platform {

namespace {

void AppendUtf16Le(std::vector<std::uint8_t>& out, std::u16string_view text) {
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

// Splits a path at "\" and drops empty names, as the registry does.
std::vector<std::u16string> SplitPath(std::u16string_view path) {
    std::vector<std::u16string> names;
    std::u16string current;
    for (char16_t c : path) {
        if (c == u'\\') {
            // Leading, doubled and trailing separators thus vanish: "\Software\\App\" gives
            // "Software" and "App".
            if (!current.empty())
                names.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        names.push_back(current);
    return names;
}

}  // namespace

RegistryValue MakeStringValue(std::u16string_view text, std::uint32_t type) {
    RegistryValue v;
    v.type = type;
    AppendUtf16Le(v.data, text);
    // The terminator is part of the data: "A" is stored as 41 00 00 00.
    AppendUtf16Le(v.data, std::u16string(1, u'\0'));
    return v;
}

RegistryValue MakeDwordValue(std::uint32_t value) {
    RegistryValue v;
    v.type = kRegDword;
    // 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        v.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return v;
}

RegistryValue MakeBinaryValue(std::vector<std::uint8_t> bytes) {
    RegistryValue v;
    v.type = kRegBinary;
    v.data = std::move(bytes);
    return v;
}

RegistryValue MakeMultiStringValue(const std::vector<std::u16string>& texts) {
    RegistryValue v;
    v.type = kRegMultiSz;
    for (const auto& t : texts) {
        AppendUtf16Le(v.data, t);
        AppendUtf16Le(v.data, std::u16string(1, u'\0'));
    }
    // An extra zero unit ends the list: "a" and "b" give a, 0, b, 0, 0, and an empty list gives a
    // single zero.
    AppendUtf16Le(v.data, std::u16string(1, u'\0'));
    return v;
}

// LocalMachine with "Software\App" gives "hklm\software\app"; an empty path gives the root's own
// key.
std::u16string MemoryRegistry::Normalize(RegistryRoot root, std::u16string_view path) {
    std::u16string key = root == RegistryRoot::LocalMachine ? u"hklm" : u"hkcu";
    for (const auto& name : SplitPath(path)) {
        key += u'\\';
        key += kortext::ToLowerAscii(name);
    }
    return key;
}

bool MemoryRegistry::KeyExists(RegistryRoot root, std::u16string_view path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keys.count(Normalize(root, path)) != 0;
}

std::optional<RegistryValue> MemoryRegistry::QueryValue(RegistryRoot root,
                                                        std::u16string_view keyPath,
                                                        std::u16string_view valueName) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto key = m_keys.find(Normalize(root, keyPath));
    if (key == m_keys.end())
        return std::nullopt;
    auto value = key->second.values.find(kortext::ToLowerAscii(valueName));
    if (value == key->second.values.end())
        return std::nullopt;
    // A copy, so later changes to the registry do not reach the caller.
    return value->second;
}

void MemoryRegistry::AddKey(RegistryRoot root, std::u16string_view path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::u16string partial;
    for (const auto& name : SplitPath(path)) {
        partial += u'\\';
        partial += name;
        // Indexing creates a missing key and leaves the values of an existing one alone.
        m_keys[Normalize(root, partial)];
    }
    // The loop never enters the root itself, and for an empty path this is the only key made.
    m_keys[Normalize(root, u"")];
}

void MemoryRegistry::SetValue(RegistryRoot root, std::u16string_view keyPath,
                              std::u16string_view valueName, RegistryValue value) {
    // Must finish before the lock below: AddKey takes the same mutex, which is not recursive.
    AddKey(root, keyPath);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keys[Normalize(root, keyPath)].values[kortext::ToLowerAscii(valueName)] = std::move(value);
}

void MemoryRegistry::DeleteValue(RegistryRoot root, std::u16string_view keyPath,
                                 std::u16string_view valueName) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto key = m_keys.find(Normalize(root, keyPath));
    // A missing key or value is no error, and the key stays even when its last value goes.
    if (key != m_keys.end())
        key->second.values.erase(kortext::ToLowerAscii(valueName));
}

void MemoryRegistry::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The roots go too, so KeyExists is false even for an empty path until a key is added.
    m_keys.clear();
}

}  // namespace platform
