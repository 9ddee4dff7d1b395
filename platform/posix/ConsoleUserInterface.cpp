#include "ConsoleUserInterface.h"

#include <unistd.h>

#include <string>

namespace platform {

namespace {

// Right-to-left text reads correctly on a terminal when it is isolated as a
// right-to-left run (terminals with bidi support honour the marks; others ignore them).
std::string RightToLeft(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        out += "\u2067";  // RIGHT-TO-LEFT ISOLATE
        out.append(text.substr(start, end - start));
        out += "\u2069";  // POP DIRECTIONAL ISOLATE
        if (end == text.size())
            break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace

ConsoleUserInterface::ConsoleUserInterface(int inputFd, int outputFd)
    : m_in(inputFd < 0 ? STDIN_FILENO : inputFd), m_out(outputFd < 0 ? STDERR_FILENO : outputFd) {}

void ConsoleUserInterface::Print(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(m_out, text.data(), text.size());
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::optional<std::string> ConsoleUserInterface::ReadLine() {
    std::string line;
    char c = 0;
    while (true) {
        const ssize_t n = ::read(m_in, &c, 1);
        if (n <= 0)
            return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (c == '\n')
            return line;
        if (c != '\r')
            line.push_back(c);
    }
}

bool ConsoleUserInterface::AskYes(std::string_view prompt) {
    if (!::isatty(m_in))
        return false;
    Print(prompt);
    const auto answer = ReadLine();
    return answer && !answer->empty() && (answer->front() == 'y' || answer->front() == 'Y');
}

int ConsoleUserInterface::MessageBox(std::string_view text, std::string_view caption,
                                     std::uint32_t style) {
    const bool rtl = (style & MB_RTLREADING) != 0;
    std::string box;
    box += rtl ? RightToLeft(caption) : std::string(caption);
    box += "\n";
    box += rtl ? RightToLeft(text) : std::string(text);
    if (box.back() != '\n')
        box += "\n";
    Print(box);
    switch (style & MB_TYPEMASK) {
        case MB_YESNO:
        case MB_YESNOCANCEL:
            return AskYes("[y/N] ") ? IDYES : IDNO;
        case MB_OKCANCEL:
            return AskYes("[y/N] ") ? IDOK : IDCANCEL;
        default:
            return IDOK;
    }
}

std::optional<std::string> ConsoleUserInterface::OpenFileDialog(std::string_view title,
                                                                std::string_view /*filter*/) {
    if (!::isatty(m_in))
        return std::nullopt;
    Print(std::string(title) + ": ");
    auto line = ReadLine();
    if (!line || line->empty())
        return std::nullopt;
    return line;
}

}  // namespace platform
