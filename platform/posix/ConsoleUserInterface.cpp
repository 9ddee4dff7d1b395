/*
 * Turns message boxes into terminal text and reads replies from the input descriptor. MessageBox
 * builds the whole text first, then sends it through PrintReport or Print according to IsReport,
 * and at last asks if the box type offers a choice. Prompts go to the error stream, which keeps
 * the output stream free for reports. Nothing is asked unless the input is a terminal, so a script
 * never waits for a reply.
 */
#include "platform/posix/ConsoleUserInterface.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/ConsoleText.h"

namespace platform {

namespace {

// Right-to-left text reads correctly on a terminal when it is isolated as a
// right-to-left run (terminals with bidi support honour the marks; others ignore them).
std::string RightToLeft(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    // An isolate ends with its paragraph, so each line needs its own pair of marks. The test is <=
    // so that empty text, or the empty piece after a final newline, still gets a pair: "a\n"
    // yields two pairs with the newline between them.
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

// Only an information box (or one without an icon) that asks nothing is an
// answer a script may want; everything else is meant for the person.
bool IsReport(std::uint32_t style) {
    const std::uint32_t icon = style & MB_ICONMASK;
    return (style & MB_TYPEMASK) == MB_OK && (icon == MB_ICONINFORMATION || icon == 0);
}

}  // namespace

ConsoleUserInterface::ConsoleUserInterface(int inputFd, int outputFd, int errorFd)
    : m_in(inputFd < 0 ? STDIN_FILENO : inputFd),
      m_out(outputFd < 0 ? STDOUT_FILENO : outputFd),
      m_err(errorFd < 0 ? STDERR_FILENO : errorFd) {}

bool ConsoleUserInterface::Print(int fd, std::string_view text) {
    // Held for the whole loop, so a text that takes several writes stays under one hold.
    const auto hold = ConsoleText::Hold();
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes does not set errno, yet PrintReport reads it, so a value is
        // supplied. Giving up here also keeps the loop from spinning without progress.
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void ConsoleUserInterface::PrintReport(std::string_view text) {
    if (Print(m_out, text))
        return;
    // Copied before the next Print, which can overwrite errno.
    const std::string reason = std::strerror(errno);
    if (!m_reportLost)
        Print(m_err, "The answer could not be written to standard output: " + reason + "\n");
    m_reportLost = true;
}

std::optional<std::string> ConsoleUserInterface::ReadLine() {
    std::string line;
    char c = 0;
    while (true) {
        // Reads one byte at a time so that nothing past the newline is taken from the descriptor;
        // the next question still finds its own line.
        const ssize_t n = ::read(m_in, &c, 1);
        // End of input and a read error are treated alike: characters already read count as a
        // line, otherwise there is none. A bare Enter returns an empty string instead, which
        // differs from nullopt.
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
    Print(m_err, prompt);
    const auto answer = ReadLine();
    // Just the first character counts: "yes" is a yes, while " yes", an empty line and end of
    // input are all a no.
    return answer && !answer->empty() && (answer->front() == 'y' || answer->front() == 'Y');
}

int ConsoleUserInterface::MessageBox(std::string_view text, std::string_view caption,
                                     std::uint32_t style) {
    const bool rtl = (style & MB_RTLREADING) != 0;
    const bool report = IsReport(style);
    std::string box;
    // A window's title says nothing a script needs; a report is its text alone.
    if (!report) {
        box += rtl ? RightToLeft(caption) : std::string(caption);
        box += "\n";
    }
    box += rtl ? RightToLeft(text) : std::string(text);
    if (box.empty() || box.back() != '\n')
        box += "\n";
    if (report)
        PrintReport(box);
    else
        Print(m_err, box);
    switch (style & MB_TYPEMASK) {
        case MB_YESNO:
        // Shares the yes/no question, so IDCANCEL is never returned for this type.
        case MB_YESNOCANCEL:
            return AskYes("[y/N] ") ? IDYES : IDNO;
        case MB_OKCANCEL:
            return AskYes("[y/N] ") ? IDOK : IDCANCEL;
        default:
            // Box types not listed above are shown without a question and answered with IDOK.
            return IDOK;
    }
}

std::optional<std::string> ConsoleUserInterface::OpenFileDialog(std::string_view title,
                                                                std::string_view /*filter*/) {
    if (!::isatty(m_in))
        return std::nullopt;
    Print(m_err, std::string(title) + ": ");
    auto line = ReadLine();
    if (!line || line->empty())
        return std::nullopt;
    return line;
}

}  // namespace platform
