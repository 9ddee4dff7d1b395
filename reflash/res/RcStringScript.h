// Reads the string tables of a resource script: LANGUAGE statements and
// STRINGTABLE blocks of numbered, quoted strings (UTF-8 source).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace korres {

// Strings by language identifier, then by string identifier (UTF-8).
using StringTables = std::map<std::uint16_t, std::map<std::uint16_t, std::string>>;

class RcStringScript {
public:
    // Adds the tables of one script; false with Error() set on the first fault.
    bool Parse(std::string_view script, std::string_view fileName);

    const StringTables& Tables() const { return m_tables; }
    const std::string& Error() const { return m_error; }

private:
    bool Fail(std::string_view fileName, std::size_t line, std::string_view what);
    bool ParseLanguage(std::string_view rest, std::string_view fileName, std::size_t line);
    bool ParseEntry(std::string_view text, std::string_view fileName, std::size_t line);

    StringTables m_tables;
    std::string m_error;
    bool m_haveLanguage = false;
    std::uint16_t m_language = 0;
    bool m_inTable = false;
    bool m_awaitBegin = false;
};

// Decodes one quoted string literal of a script ("" is a quote; \n, \r, \t,
// \\ and \" as in C). `text` starts at the opening quote; `consumed` gets the
// length up to and including the closing quote. False on a malformed literal.
bool DecodeRcLiteral(std::string_view text, std::string& out, std::size_t& consumed);

}  // namespace korres
