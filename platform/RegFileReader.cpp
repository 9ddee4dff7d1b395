#include "platform/RegFileReader.h"

#include <fstream>
#include <optional>

#include "platform/TextConvert.h"

namespace platform {

namespace {

std::u16string DecodeFile(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        std::u16string text;
        text.reserve(bytes.size() / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
        }
        return text;
    }
    std::size_t start = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        start = 3;
    return kortext::Utf8ToUtf16(std::string_view(
        reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start));
}

std::vector<std::u16string> SplitLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::u16string current;
    for (char16_t c : text) {
        if (c == u'\n') {
            lines.push_back(current);
            current.clear();
        } else if (c != u'\r') {
            current.push_back(c);
        }
    }
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

std::u16string Trim(std::u16string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
        --e;
    return std::u16string(s.substr(b, e - b));
}

bool StartsWith(std::u16string_view s, std::u16string_view prefix) {
    return s.size() >= prefix.size() &&
           kortext::EqualsIgnoreCaseAscii(s.substr(0, prefix.size()), prefix);
}

// Joins a line ending in "\" with the lines after it (hex lists wrap this way).
std::vector<std::u16string> JoinContinuations(const std::vector<std::u16string>& lines) {
    std::vector<std::u16string> joined;
    std::u16string pending;
    bool continuing = false;
    for (const auto& raw : lines) {
        std::u16string trimmed = Trim(raw);
        const bool continues = !trimmed.empty() && trimmed.back() == u'\\' &&
                               trimmed.front() != u'[' && trimmed.front() != u';';
        if (continues)
            trimmed.pop_back();
        pending += trimmed;
        continuing = continues;
        if (!continuing) {
            joined.push_back(pending);
            pending.clear();
        }
    }
    if (!pending.empty())
        joined.push_back(pending);
    return joined;
}

// Parses a quoted text starting at s[pos] == '"'; on success pos is past the closing quote.
std::optional<std::u16string> ParseQuoted(std::u16string_view s, std::size_t& pos) {
    if (pos >= s.size() || s[pos] != u'"')
        return std::nullopt;
    std::u16string out;
    for (std::size_t i = pos + 1; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 1 < s.size()) {
            out.push_back(s[++i]);
        } else if (s[i] == u'"') {
            pos = i + 1;
            return out;
        } else {
            out.push_back(s[i]);
        }
    }
    return std::nullopt;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

std::optional<std::vector<std::uint8_t>> ParseHexList(std::u16string_view s) {
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u','))
            ++i;
        if (i >= s.size())
            break;
        int value = 0;
        int digits = 0;
        while (i < s.size() && HexDigit(s[i]) >= 0) {
            value = value * 16 + HexDigit(s[i]);
            if (++digits > 2)
                return std::nullopt;
            ++i;
        }
        if (digits == 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

std::optional<std::uint32_t> ParseDword(std::u16string_view s) {
    std::u16string t = Trim(s);
    if (t.empty() || t.size() > 8)
        return std::nullopt;
    std::uint32_t v = 0;
    for (char16_t c : t) {
        const int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
}

// Old-format files store expandable and multi strings as single bytes.
std::vector<std::uint8_t> WidenBytes(const std::vector<std::uint8_t>& narrow) {
    std::vector<std::uint8_t> wide;
    wide.reserve(narrow.size() * 2);
    for (std::uint8_t b : narrow) {
        wide.push_back(b);
        wide.push_back(0);
    }
    return wide;
}

std::optional<RegistryValue> ParseData(std::u16string_view data, bool oldFormat) {
    std::u16string d = Trim(data);
    if (!d.empty() && d[0] == u'"') {
        std::size_t pos = 0;
        auto text = ParseQuoted(d, pos);
        if (!text || !Trim(std::u16string_view(d).substr(pos)).empty())
            return std::nullopt;
        return MakeStringValue(*text);
    }
    if (StartsWith(d, u"dword:")) {
        auto v = ParseDword(std::u16string_view(d).substr(6));
        if (!v)
            return std::nullopt;
        return MakeDwordValue(*v);
    }
    if (StartsWith(d, u"hex")) {
        std::uint32_t type = kRegBinary;
        std::size_t pos = 3;
        if (pos < d.size() && d[pos] == u'(') {
            const std::size_t close = d.find(u')', pos);
            if (close == std::u16string::npos)
                return std::nullopt;
            auto t = ParseDword(std::u16string_view(d).substr(pos + 1, close - pos - 1));
            if (!t)
                return std::nullopt;
            type = *t;
            pos = close + 1;
        }
        if (pos >= d.size() || d[pos] != u':')
            return std::nullopt;
        auto bytes = ParseHexList(std::u16string_view(d).substr(pos + 1));
        if (!bytes)
            return std::nullopt;
        if (oldFormat && (type == kRegExpandSz || type == kRegMultiSz))
            *bytes = WidenBytes(*bytes);
        RegistryValue v;
        v.type = type;
        v.data = std::move(*bytes);
        return v;
    }
    return std::nullopt;
}

std::optional<RegistryRoot> RootOf(std::u16string_view name) {
    if (kortext::EqualsIgnoreCaseAscii(name, u"HKEY_LOCAL_MACHINE") ||
        kortext::EqualsIgnoreCaseAscii(name, u"HKLM")) {
        return RegistryRoot::LocalMachine;
    }
    if (kortext::EqualsIgnoreCaseAscii(name, u"HKEY_CURRENT_USER") ||
        kortext::EqualsIgnoreCaseAscii(name, u"HKCU")) {
        return RegistryRoot::CurrentUser;
    }
    return std::nullopt;
}

struct ParseState {
    bool inKey = false;  // false: values go nowhere (other root, deleted or bad key)
    std::u16string keyPath;
};

void ParseKeyLine(const std::u16string& line, RegistryRoot root, MemoryRegistry& store,
                  ParseState& state) {
    state.inKey = false;
    const std::size_t close = line.rfind(u']');
    if (close == std::u16string::npos || close < 2 || line[1] == u'-')
        return;
    std::u16string full = line.substr(1, close - 1);
    const std::size_t slash = full.find(u'\\');
    const std::u16string rootName = full.substr(0, slash);
    auto parsedRoot = RootOf(rootName);
    if (!parsedRoot || *parsedRoot != root)
        return;
    state.keyPath = slash == std::u16string::npos ? u"" : full.substr(slash + 1);
    state.inKey = true;
    store.AddKey(root, state.keyPath);
}

void ParseValueLine(const std::u16string& line, RegistryRoot root, MemoryRegistry& store,
                    const ParseState& state, bool oldFormat) {
    if (!state.inKey)
        return;
    std::u16string name;
    std::size_t pos = 0;
    if (line[0] == u'@') {
        pos = 1;
    } else {
        auto quoted = ParseQuoted(line, pos);
        if (!quoted)
            return;
        name = *quoted;
    }
    while (pos < line.size() && (line[pos] == u' ' || line[pos] == u'\t'))
        ++pos;
    if (pos >= line.size() || line[pos] != u'=')
        return;
    const std::u16string data = line.substr(pos + 1);
    if (Trim(data) == u"-")
        return;
    auto value = ParseData(data, oldFormat);
    if (value)
        store.SetValue(root, state.keyPath, name, std::move(*value));
}

}  // namespace

void RegFileReader::Parse(const std::vector<std::uint8_t>& bytes, RegistryRoot root,
                          MemoryRegistry& store) {
    if (bytes.size() > kMaxFileBytes)
        return;
    const auto lines = JoinContinuations(SplitLines(DecodeFile(bytes)));
    std::size_t first = 0;
    while (first < lines.size() && Trim(lines[first]).empty())
        ++first;
    if (first >= lines.size())
        return;
    const std::u16string header = Trim(lines[first]);
    const bool oldFormat = header == u"REGEDIT4";
    if (!oldFormat && header != u"Windows Registry Editor Version 5.00")
        return;

    ParseState state;
    for (std::size_t i = first + 1; i < lines.size(); ++i) {
        const std::u16string line = Trim(lines[i]);
        if (line.empty() || line[0] == u';')
            continue;
        if (line[0] == u'[') {
            ParseKeyLine(line, root, store, state);
        } else if (line[0] == u'"' || line[0] == u'@') {
            ParseValueLine(line, root, store, state, oldFormat);
        }
    }
}

void RegFileReader::Load(const std::string& path, RegistryRoot root, MemoryRegistry& store) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    std::vector<std::uint8_t> bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        if (bytes.size() > kMaxFileBytes)
            return;
    }
    Parse(bytes, root, store);
}

}  // namespace platform
