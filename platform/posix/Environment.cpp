/*
 * Gives Windows-style variable names and paths a meaning on this system. LookupEnvironment tries
 * the real environment first and then a table of well-known folders; ExpandEnvironmentReferences
 * uses it for each %name% in a text. NativePath is a separate step for the expanded result, as it
 * turns the remaining backslashes and doubled separators into a usable path.
 */
#include "platform/Environment.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/TextConvert.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace platform {

namespace {

// Folds ASCII letters and nothing else, so the result does not depend on the locale; bytes of a
// UTF-8 sequence must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::optional<std::string> FromEnviron(std::string_view name) {
    const std::string exact(name);
    // The exact spelling wins when names differ only in case, as they may here; otherwise the
    // first match in environ order is taken. A variable that is set but empty is returned as an
    // empty string, which stops LookupEnvironment from going on to the well-known folders.
    if (const char* v = std::getenv(exact.c_str()))
        return std::string(v);
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq && EqualsIgnoreCase(std::string_view(*e, eq - *e), name))
            return std::string(eq + 1);
    }
    return std::nullopt;
}

std::string TempFolder() {
    const char* t = std::getenv("TMPDIR");
    return (t && *t) ? t : "/tmp";
}

std::string HomeFolder() {
    const char* h = std::getenv("HOME");
    return (h && *h) ? h : "/";
}

std::string XdgOr(const char* name, const char* underHome) {
    const char* v = std::getenv(name);
    // With HOME unset this gives "//.config", as HomeFolder returns "/"; NativePath later reduces
    // the pair to one slash.
    return (v && *v) ? v : HomeFolder() + underHome;
}

// Windows' well-known folders on this system.
std::optional<std::string> WellKnown(std::string_view name) {
    struct Entry {
        const char* name;
        std::string (*folder)();
    };
    static const Entry entries[] = {
        {"ProgramFiles", [] { return std::string("/opt"); }},
        {"ProgramFiles(x86)", [] { return std::string("/opt"); }},
        {"ProgramW6432", [] { return std::string("/opt"); }},
        {"CommonProgramFiles", [] { return std::string("/opt"); }},
        {"TEMP", TempFolder},
        {"TMP", TempFolder},
        {"USERPROFILE", HomeFolder},
        {"APPDATA", [] { return XdgOr("XDG_CONFIG_HOME", "/.config"); }},
        {"LOCALAPPDATA", [] { return XdgOr("XDG_DATA_HOME", "/.local/share"); }},
        {"ProgramData", [] { return std::string("/var/lib"); }},
        {"ALLUSERSPROFILE", [] { return std::string("/var/lib"); }},
        {"SystemRoot", [] { return std::string("/usr"); }},
        {"windir", [] { return std::string("/usr"); }},
        {"SystemDrive", [] { return std::string(""); }},
    };
    for (const auto& e : entries) {
        if (EqualsIgnoreCase(e.name, name))
            return e.folder();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> LookupEnvironment(std::string_view name) {
    // Reached for "%%", whose name is empty: it counts as unknown, so both signs stay in the text.
    if (name.empty())
        return std::nullopt;
    if (auto v = FromEnviron(name))
        return v;
    return WellKnown(name);
}

std::u16string ExpandEnvironmentReferences(std::u16string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find(u'%', i);
        if (open == std::u16string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        const std::size_t close = text.find(u'%', open + 1);
        if (close == std::u16string_view::npos) {
            // A percent sign without a partner is ordinary text, copied with all that follows.
            out.append(text.substr(open));
            break;
        }
        const auto name = kortext::Utf16ToUtf8(text.substr(open + 1, close - open - 1));
        if (auto value = LookupEnvironment(name)) {
            out.append(kortext::Utf8ToUtf16(*value));
            // Continues after the reference in the input, so percent signs inside the value are
            // not expanded again and a variable that names itself cannot loop.
            i = close + 1;
        } else {
            out.append(text.substr(open, close - open + 1));  // unknown: kept as written
            // The closing sign is used up too and cannot open another reference: in "%NOPE%TEMP%"
            // with NOPE unknown, the whole text comes out unchanged.
            i = close + 1;
        }
    }
    return out;
}

std::string NativePath(std::string_view path) {
    std::string out(path);
    if (out.size() >= 2 && out[1] == ':' &&
        ((out[0] >= 'A' && out[0] <= 'Z') || (out[0] >= 'a' && out[0] <= 'z'))) {
        // Drops the drive: "C:\Temp\x" ends as "/Temp/x", while "C:x" becomes the relative path
        // "x".
        out.erase(0, 2);
    }
    for (auto& c : out) {
        if (c == '\\')
            c = '/';
    }
    // Expanded folders may already end in "/": "/tmp/" + "/x" stays one separator.
    std::string collapsed;
    // Runs after the backslashes are converted, so mixed pairs collapse as well. A leading pair is
    // no exception: "\\server\share" becomes "/server/share".
    for (char c : out) {
        if (c == '/' && !collapsed.empty() && collapsed.back() == '/')
            continue;
        collapsed.push_back(c);
    }
    return collapsed;
}

}  // namespace platform
