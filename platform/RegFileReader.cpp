/*
 * Turns the text of an exported registry file into keys and values of a MemoryRegistry, for one
 * root at a time. Load gathers the bytes and hands them to Parse, which decodes them to UTF-16,
 * splits and joins lines, checks the header and then takes the lines in order. A key line sets the
 * ParseState that decides where the value lines after it go, so order matters. A refused line
 * yields a reason for the problem list and reading goes on; an oversized file or a missing header
 * ends it.
 */
#include "platform/RegFileReader.h"

#include <fstream>
#include <optional>

#include "platform/TextConvert.h"

namespace platform {

namespace {

struct Line {
    std::size_t number = 0;  // counted from 1
    std::u16string text;
};

struct DecodedFile {
    std::u16string text;
    // UTF-16 with an odd byte count: the last character was cut in two.
    bool cutShort = false;
};

enum class Encoding { kUtf8, kUtf16Le, kUtf16Be };

// The editor writes UTF-16 with a byte-order mark; other tools drop the mark,
// and then the NULs round the header's first two (ASCII) characters tell.
Encoding DetectEncoding(const std::vector<std::uint8_t>& bytes, std::size_t& start) {
    start = 0;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        start = 2;
        return Encoding::kUtf16Le;
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        start = 2;
        return Encoding::kUtf16Be;
    }
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        start = 3;
        return Encoding::kUtf8;
    }
    // Without a mark, the header's "Wi" is 57 00 69 00 in little-endian order and 00 57 00 69 in
    // big-endian order. Anything else, including files under four bytes, is taken as UTF-8.
    if (bytes.size() >= 4) {
        if (bytes[0] != 0 && bytes[1] == 0 && bytes[2] != 0 && bytes[3] == 0)
            return Encoding::kUtf16Le;
        if (bytes[0] == 0 && bytes[1] != 0 && bytes[2] == 0 && bytes[3] != 0)
            return Encoding::kUtf16Be;
    }
    return Encoding::kUtf8;
}

DecodedFile DecodeFile(const std::vector<std::uint8_t>& bytes) {
    std::size_t start = 0;
    const Encoding encoding = DetectEncoding(bytes, start);
    DecodedFile file;
    if (encoding == Encoding::kUtf8) {
        file.text = kortext::Utf8ToUtf16(std::string_view(
            reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start));
        return file;
    }
    // Offset of the high byte within each pair. In little-endian order it is 1, so 41 00 becomes
    // 0x0041; in big-endian order it is 0 and the low byte is at offset 1.
    const int high = encoding == Encoding::kUtf16Le ? 1 : 0;
    file.text.reserve(bytes.size() / 2);
    // Stops before an unpaired last byte, which is reported through cutShort instead of being read
    // past the end.
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        file.text.push_back(static_cast<char16_t>(bytes[i + 1 - high] | (bytes[i + high] << 8)));
    }
    file.cutShort = (bytes.size() - start) % 2 != 0;
    return file;
}

// Carriage returns are dropped wherever they stand, so both line-ending styles work. Empty lines
// are kept to hold the numbering right, but a final newline does not add one.
std::vector<Line> SplitLines(const std::u16string& text) {
    std::vector<Line> lines;
    Line current{1, {}};
    for (char16_t c : text) {
        if (c == u'\n') {
            lines.push_back(current);
            current = Line{current.number + 1, {}};
        } else if (c != u'\r') {
            current.text.push_back(c);
        }
    }
    if (!current.text.empty())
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

// Joins a line ending in "\" with the lines after it (hex lists wrap this way);
// the joined line keeps the number of its first line.
std::vector<Line> JoinContinuations(const std::vector<Line>& lines) {
    std::vector<Line> joined;
    Line pending;
    bool continuing = false;
    for (const auto& raw : lines) {
        std::u16string trimmed = Trim(raw.text);
        // A key or comment line that ends in a backslash does not continue, so it cannot swallow
        // the line below it.
        const bool continues = !trimmed.empty() && trimmed.back() == u'\\' &&
                               trimmed.front() != u'[' && trimmed.front() != u';';
        if (continues)
            trimmed.pop_back();
        if (!continuing)
            pending.number = raw.number;
        // The pieces are glued without their outer blanks: "hex:01,\" followed by "  02" becomes
        // "hex:01,02".
        pending.text += trimmed;
        continuing = continues;
        if (!continuing) {
            joined.push_back(pending);
            pending.text.clear();
        }
    }
    // A file may end while a line still continues; what was gathered is passed on as a line.
    if (!pending.text.empty())
        joined.push_back(pending);
    return joined;
}

// Names the refused lines, up to a bound, and counts the rest.
class ProblemList {
public:
    explicit ProblemList(std::vector<RegistryProblem>* out) : m_out(out) {}
    // The count of unnamed lines is added when the list goes out of scope, so it comes after the
    // named ones on every way out of Parse.
    ~ProblemList() {
        if (m_out && m_count > RegFileReader::kMaxProblemsNamed) {
            m_out->push_back({"", 0,
                              std::to_string(m_count - RegFileReader::kMaxProblemsNamed) +
                                  " more lines were not read"});
        }
    }
    ProblemList(const ProblemList&) = delete;
    ProblemList& operator=(const ProblemList&) = delete;

    void Add(std::size_t line, std::string reason) {
        // The count goes on past the bound, as the destructor needs the total. Without an output
        // list nothing is counted or stored.
        if (m_out && m_count++ < RegFileReader::kMaxProblemsNamed)
            m_out->push_back({"", line, std::move(reason)});
    }

private:
    std::vector<RegistryProblem>* m_out;
    std::size_t m_count = 0;
};

// A piece of a refused line, short enough for a log line.
std::string Quote(std::u16string_view text) {
    // Counted in UTF-16 units before conversion, so the UTF-8 result can be longer in bytes.
    constexpr std::size_t kShown = 40;
    // Control characters would reach a terminal as they are.
    std::u16string printable(text.substr(0, kShown));
    for (char16_t& c : printable) {
        if (c < 0x20 || c == 0x7F)
            c = u'?';
    }
    std::string shown = kortext::Utf16ToUtf8(printable);
    if (text.size() > kShown)
        shown += "...";
    return "\"" + shown + "\"";
}

// Parses a quoted text starting at s[pos] == '"'; on success pos is past the closing quote.
std::optional<std::u16string> ParseQuoted(std::u16string_view s, std::size_t& pos) {
    if (pos >= s.size() || s[pos] != u'"')
        return std::nullopt;
    std::u16string out;
    for (std::size_t i = pos + 1; i < s.size(); ++i) {
        // A backslash makes the next character literal, whatever it is: `"a\"b"` gives a"b and
        // `\\` gives one backslash. A lone backslash at the end falls through, and the text is
        // then refused as unclosed.
        if (s[i] == u'\\' && i + 1 < s.size()) {
            out.push_back(s[++i]);
        } else if (s[i] == u'"') {
            pos = i + 1;
            return out;
        } else {
            out.push_back(s[i]);
        }
    }
    // `pos` is left as it was when the text has no closing quote.
    return std::nullopt;
}

// Returns -1 for anything that is not a digit, since 0 is a valid result.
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
        // Blanks and commas separate alike, so doubled or trailing commas are harmless and an
        // empty list gives no bytes.
        while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u','))
            ++i;
        if (i >= s.size())
            break;
        int value = 0;
        int digits = 0;
        while (i < s.size() && HexDigit(s[i]) >= 0) {
            value = value * 16 + HexDigit(s[i]);
            // A third digit in a row refuses the list: "a" is 0x0A and "1 2" is two bytes, but
            // "123" is an error.
            if (++digits > 2)
                return std::nullopt;
            ++i;
        }
        // The character is neither separator nor digit. Without this return `i` would not advance
        // and the loop would not end.
        if (digits == 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

std::optional<std::uint32_t> ParseDword(std::u16string_view s) {
    std::u16string t = Trim(s);
    // Eight hexadecimal digits fill 32 bits exactly, so the limit keeps the sum below from
    // overflowing.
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

// The value a line's data stands for, or why it stands for none.
struct ParsedData {
    std::optional<RegistryValue> value;
    std::string reason;
};

ParsedData Refuse(std::string reason) {
    return {std::nullopt, std::move(reason)};
}

ParsedData ParseHexData(std::u16string_view d, bool oldFormat) {
    std::uint32_t type = kRegBinary;
    // Starts just past "hex", which the caller has matched. "hex:01,02" keeps the binary type; in
    // "hex(7):41,00" the closing bracket is at 5, so the type is 7 and the colon is looked for at
    // 6.
    std::size_t pos = 3;
    if (pos < d.size() && d[pos] == u'(') {
        const std::size_t close = d.find(u')', pos);
        if (close == std::u16string::npos)
            return Refuse("\"hex(\" without its closing \")\"");
        // The type is hexadecimal too, so "hex(10)" means type 16. No check is made that the
        // number is a known type.
        auto t = ParseDword(d.substr(pos + 1, close - pos - 1));
        if (!t)
            return Refuse("the type in \"hex(...)\" is not 1 to 8 hexadecimal digits");
        type = *t;
        pos = close + 1;
    }
    if (pos >= d.size() || d[pos] != u':')
        return Refuse("data of unknown form " + Quote(d));
    auto bytes = ParseHexList(d.substr(pos + 1));
    if (!bytes)
        return Refuse("a byte of the hex list is not 1 or 2 hexadecimal digits");
    // Other types keep their bytes as listed, even in old-format files.
    if (oldFormat && (type == kRegExpandSz || type == kRegMultiSz))
        *bytes = WidenBytes(*bytes);
    RegistryValue v;
    v.type = type;
    v.data = std::move(*bytes);
    return {std::move(v), {}};
}

ParsedData ParseData(std::u16string_view data, bool oldFormat) {
    const std::u16string d = Trim(data);
    if (!d.empty() && d[0] == u'"') {
        std::size_t pos = 0;
        auto text = ParseQuoted(d, pos);
        if (!text)
            return Refuse("text without its closing quote");
        // Only blanks may follow the closing quote; a comment there refuses the line.
        if (!Trim(std::u16string_view(d).substr(pos)).empty())
            return Refuse("more after the text's closing quote");
        return {MakeStringValue(*text), {}};
    }
    if (StartsWith(d, u"dword:")) {
        auto v = ParseDword(std::u16string_view(d).substr(6));
        if (!v)
            return Refuse("a dword is 1 to 8 hexadecimal digits, not " +
                          Quote(std::u16string_view(d).substr(6)));
        return {MakeDwordValue(*v), {}};
    }
    // Matches on the bare prefix, as a bracketed type may come before the colon; ParseHexData
    // refuses whatever else follows.
    if (StartsWith(d, u"hex"))
        return ParseHexData(d, oldFormat);
    return Refuse("data of unknown form " + Quote(d) +
                  " (a quoted text, dword:, hex: or - is expected)");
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

// Roots of the Windows registry that these files do not serve: their keys are
// passed over without a word, as an export of the whole registry holds them.
bool IsOtherWindowsRoot(std::u16string_view name) {
    for (std::u16string_view other :
         {u"HKEY_CLASSES_ROOT", u"HKEY_USERS", u"HKEY_CURRENT_CONFIG", u"HKCR", u"HKU"}) {
        if (kortext::EqualsIgnoreCaseAscii(name, other))
            return true;
    }
    return false;
}

// Carried from line to line by Parse. `keyPath` counts only while `key` is kRead, since
// ParseKeyLine leaves the old path in place when it passes a key over.
struct ParseState {
    // Where the values of the next lines go: no key line yet, the key below,
    // or nowhere (another root, a deleted or a refused key).
    enum class Key { kNone, kRead, kPassedOver } key = Key::kNone;
    std::u16string keyPath;
};

// Empty when the line was taken, else why it was refused.
std::string ParseKeyLine(const std::u16string& line, RegistryRoot root, MemoryRegistry& store,
                         ParseState& state) {
    // Set before any check, so that each early return below drops the values that follow instead
    // of adding them to the previous key.
    state.key = ParseState::Key::kPassedOver;
    // The last bracket closes the line, as a key name may itself contain "]". Text after it is
    // ignored.
    const std::size_t close = line.rfind(u']');
    if (close == std::u16string::npos)
        return "key line without its closing \"]\"; the values below it are not read";
    if (close < 2)
        return "key line without a key name; the values below it are not read";
    // "[-...]" asks for a key to be deleted. The store is left unchanged and the values below are
    // passed over.
    if (line[1] == u'-')
        return {};
    std::u16string full = line.substr(1, close - 1);
    const std::size_t slash = full.find(u'\\');
    // Without a backslash, `slash` is npos and the whole text is the root name; the key path is
    // then empty and stands for the root itself.
    const std::u16string rootName = full.substr(0, slash);
    auto parsedRoot = RootOf(rootName);
    if (!parsedRoot) {
        if (IsOtherWindowsRoot(rootName))
            return {};
        return "key under the unknown root " + Quote(rootName) +
               "; the values below it are not read";
    }
    if (*parsedRoot != root)
        return {};
    state.keyPath = slash == std::u16string::npos ? u"" : full.substr(slash + 1);
    state.key = ParseState::Key::kRead;
    // Adding the key here lets one without any values exist in the store.
    store.AddKey(root, state.keyPath);
    return {};
}

// Empty when the line was taken (or belongs to a key passed over), else why it was refused.
std::string ParseValueLine(const std::u16string& line, RegistryRoot root, MemoryRegistry& store,
                           const ParseState& state, bool oldFormat) {
    // Comes before any parsing, so malformed values under a passed-over key are not reported.
    if (state.key == ParseState::Key::kPassedOver)
        return {};
    if (state.key == ParseState::Key::kNone)
        return "value line before any key line";
    std::u16string name;
    std::size_t pos = 0;
    // Parse skips empty lines, so line[0] exists. "@" stands for the key's default value, stored
    // under an empty name.
    if (line[0] == u'@') {
        pos = 1;
    } else {
        auto quoted = ParseQuoted(line, pos);
        if (!quoted)
            return "value name without its closing quote";
        name = *quoted;
    }
    while (pos < line.size() && (line[pos] == u' ' || line[pos] == u'\t'))
        ++pos;
    if (pos >= line.size() || line[pos] != u'=')
        return "no \"=\" after the value name";
    const std::u16string data = line.substr(pos + 1);
    // A bare "-" asks for the value to be deleted; the line is accepted but the store stays as it
    // is. A quoted "-" is ordinary text.
    if (Trim(data) == u"-")
        return {};
    ParsedData parsed = ParseData(data, oldFormat);
    if (!parsed.value)
        return parsed.reason;
    // Reached only once the whole line has parsed, so a refused line changes nothing in the store.
    store.SetValue(root, state.keyPath, name, std::move(*parsed.value));
    return {};
}

bool IsHeader(std::u16string_view line, bool& oldFormat) {
    // Written on every call, also when the line is no header. It later decides whether string
    // bytes in hex lists are widened.
    oldFormat = kortext::EqualsIgnoreCaseAscii(line, u"REGEDIT4");
    return oldFormat ||
           kortext::EqualsIgnoreCaseAscii(line, u"Windows Registry Editor Version 5.00");
}

}  // namespace

void RegFileReader::Parse(const std::vector<std::uint8_t>& bytes, RegistryRoot root,
                          MemoryRegistry& store, std::vector<RegistryProblem>* problems) {
    // Declared first so that every return below runs its destructor and completes the list.
    ProblemList refused(problems);
    if (bytes.size() > kMaxFileBytes) {
        refused.Add(0, "larger than 16 MiB (" + std::to_string(bytes.size()) +
                           " bytes); nothing in it is read");
        return;
    }
    const DecodedFile file = DecodeFile(bytes);
    std::vector<Line> physical = SplitLines(file.text);
    if (file.cutShort) {
        // The last line lost part of a character, so its value would be wrong.
        const std::size_t last = physical.empty() ? 1 : physical.back().number;
        refused.Add(last,
                    "the file ends inside a UTF-16 character (it was cut short); this "
                    "line is not read");
        if (!physical.empty())
            physical.pop_back();
    }
    const auto lines = JoinContinuations(physical);
    std::size_t first = 0;
    // Only blank lines may come before the header; a comment there is taken for a wrong header.
    while (first < lines.size() && Trim(lines[first].text).empty())
        ++first;
    // A file that is empty or holds only blanks is no problem and adds nothing.
    if (first >= lines.size())
        return;
    bool oldFormat = false;
    if (!IsHeader(Trim(lines[first].text), oldFormat)) {
        refused.Add(lines[first].number,
                    "no registry editor header (\"Windows Registry Editor Version 5.00\" or "
                    "\"REGEDIT4\") but " +
                        Quote(Trim(lines[first].text)) + "; nothing in the file is read");
        return;
    }

    ParseState state;
    for (std::size_t i = first + 1; i < lines.size(); ++i) {
        const std::u16string line = Trim(lines[i].text);
        std::string reason;
        if (line.empty() || line[0] == u';')
            continue;
        if (line[0] == u'[')
            reason = ParseKeyLine(line, root, store, state);
        else if (line[0] == u'"' || line[0] == u'@')
            reason = ParseValueLine(line, root, store, state, oldFormat);
        else
            reason = "neither a key, a value nor a comment: " + Quote(line);
        // A refused value or stray line leaves the state alone, so later values still go to the
        // current key.
        if (!reason.empty())
            refused.Add(lines[i].number, std::move(reason));
    }
}

void RegFileReader::Load(const std::string& path, RegistryRoot root, MemoryRegistry& store) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves the store unchanged, without a report.
    if (!in)
        return;
    std::vector<std::uint8_t> bytes;
    char buffer[65536];
    // The last, partly filled block makes read() fail though it delivered bytes, so gcount() is
    // asked as well. The next round delivers none and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        // Checked after each block, so an oversized file is given up at most one buffer past the
        // limit and nothing of it reaches the store.
        if (bytes.size() > kMaxFileBytes)
            return;
    }
    Parse(bytes, root, store);
}

}  // namespace platform
