/*
 * Reads a small subset of the resource script language, LANGUAGE statements and STRINGTABLE
 * blocks, into one table of numbered strings per language. Parse goes line by line, and two flags
 * tell whether it is outside a table, waiting for its opening or inside it. The last LANGUAGE seen
 * decides which table ParseEntry fills. The first error stops the run and leaves its file, line
 * and reason in m_error.
 */
#include "reflash/res/RcStringScript.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace korres {

namespace {

// The casts matter: isspace is undefined for negative values, which plain char can give for bytes
// above 0x7F.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A decimal or 0x-prefixed hexadecimal number taking the whole text.
std::optional<unsigned long> ParseNumber(std::string_view text) {
    text = Trim(text);
    int base = 10;
    // A bare "0x" stays decimal and is refused below, because the "x" is left over.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    unsigned long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Demands white space or the end after the word, so "LANGUAGES" does not pass for "LANGUAGE".
bool StartsWithWord(std::string_view text, std::string_view word) {
    if (text.substr(0, word.size()) != word)
        return false;
    return text.size() == word.size() ||
           std::isspace(static_cast<unsigned char>(text[word.size()]));
}

}  // namespace

// Decodes from the opening quote to the matching closing one. `consumed` counts both quotes and is
// set only on success; on failure `out` may hold a partial text.
bool DecodeRcLiteral(std::string_view text, std::string& out, std::size_t& consumed) {
    out.clear();
    if (text.empty() || text.front() != '"')
        return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // A doubled quote stands for one quote inside the string: "a""b" gives a"b.
            if (i + 1 < text.size() && text[i + 1] == '"') {
                out.push_back('"');
                ++i;
                continue;
            }
            consumed = i + 1;
            return true;
        }
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i >= text.size())
            return false;
        switch (text[i]) {
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '"':
                out.push_back('"');
                break;
            // An unknown escape fails the whole literal instead of passing through altered.
            default:
                return false;
        }
    }
    return false;
}

// Returns false so that a caller can record the error and leave in one statement.
bool RcStringScript::Fail(std::string_view fileName, std::size_t line, std::string_view what) {
    m_error = std::string(fileName) + ":" + std::to_string(line) + ": " + std::string(what);
    return false;
}

bool RcStringScript::ParseLanguage(std::string_view rest, std::string_view fileName,
                                   std::size_t line) {
    // Without a comma the whole text is taken as the primary number, and the missing sublanguage
    // then causes the error.
    const std::size_t comma = rest.find(',');
    const auto primary = ParseNumber(rest.substr(0, comma));
    const auto sub =
        comma == std::string_view::npos ? std::nullopt : ParseNumber(rest.substr(comma + 1));
    if (!primary || !sub || *primary > 0x3FF || *sub > 0x3F)
        return Fail(fileName, line, "LANGUAGE needs two numbers: primary, sublanguage");
    // The limits above keep the parts in 10 and 6 bits, so they cannot overlap: 9, 1 gives (1 <<
    // 10) | 9 = 0x409.
    m_language = static_cast<std::uint16_t>((*sub << 10) | *primary);
    m_haveLanguage = true;
    return true;
}

bool RcStringScript::ParseEntry(std::string_view text, std::string_view fileName,
                                std::size_t line) {
    const std::size_t quote = text.find('"');
    if (quote == std::string_view::npos)
        return Fail(fileName, line, "expected a number and a quoted string");
    std::string_view number = Trim(text.substr(0, quote));
    // The comma between number and string is optional.
    if (!number.empty() && number.back() == ',')
        number.remove_suffix(1);
    const auto id = ParseNumber(number);
    if (!id || *id > 0xFFFF)
        return Fail(fileName, line, "bad string identifier");
    std::string value;
    std::size_t consumed = 0;
    if (!DecodeRcLiteral(text.substr(quote), value, consumed))
        return Fail(fileName, line, "malformed string literal");
    const std::string_view after = Trim(text.substr(quote + consumed));
    if (!after.empty() && after.substr(0, 2) != "//")
        return Fail(fileName, line, "unexpected text after the string");
    auto& table = m_tables[m_language];
    // emplace leaves an existing string untouched, so a duplicate within a language is reported
    // and the first text stays.
    if (!table.emplace(static_cast<std::uint16_t>(*id), std::move(value)).second)
        return Fail(fileName, line, "string " + std::to_string(*id) + " defined twice");
    return true;
}

// Resets the state flags but not m_tables: strings of an earlier script remain and count as
// duplicates, and entries read before an error stay. Each script must name its own language before
// its first table.
bool RcStringScript::Parse(std::string_view script, std::string_view fileName) {
    m_haveLanguage = false;
    m_inTable = false;
    m_awaitBegin = false;
    std::size_t lineNumber = 0;
    while (!script.empty()) {
        ++lineNumber;
        const std::size_t end = script.find('\n');
        std::string_view line = Trim(script.substr(0, end));
        // The last line may lack a line break; npos + 1 would wrap to 0, and the loop would never
        // end.
        script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
        // Skipped lines are already counted, so error positions match the file. This also applies
        // inside a table.
        if (line.empty() || line.front() == '#' || line.substr(0, 2) == "//")
            continue;
        if (m_awaitBegin) {
            if (line != "BEGIN" && line != "{")
                return Fail(fileName, lineNumber, "STRINGTABLE without BEGIN");
            m_awaitBegin = false;
            m_inTable = true;
        } else if (m_inTable) {
            if (line == "END" || line == "}")
                m_inTable = false;
            else if (!ParseEntry(line, fileName, lineNumber))
                return false;
        } else if (StartsWithWord(line, "LANGUAGE")) {
            if (!ParseLanguage(line.substr(8), fileName, lineNumber))
                return false;
        } else if (StartsWithWord(line, "STRINGTABLE")) {
            if (!m_haveLanguage)
                return Fail(fileName, lineNumber, "STRINGTABLE before any LANGUAGE");
            // The rest of this line is not looked at, so BEGIN or "{" must stand alone on the next
            // line that is not skipped.
            m_awaitBegin = true;
        } else {
            return Fail(fileName, lineNumber, "unexpected statement");
        }
    }
    // Catches a script that ends before its table was opened or closed.
    if (m_inTable || m_awaitBegin)
        return Fail(fileName, lineNumber, "STRINGTABLE not closed");
    return true;
}

}  // namespace korres
