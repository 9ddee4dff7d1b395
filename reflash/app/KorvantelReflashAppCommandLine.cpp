// The command line: switches, the stress-test count, the image file, the usage
// text and the diagnostic box.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>

#include "Lib/Trace.h"
#include "platform/ConsoleText.h"
#include "platform/UserInterface.h"
#include "reflash/app/ExitStatus.h"
#include "reflash/app/KorvantelReflashApp.h"
#include "reflash/app/TransportFactory.h"

namespace {

constexpr UINT kCaptionReflash = 1100;
constexpr UINT kInvalidArgument = 1209;
constexpr UINT kUsage = 1210;
constexpr UINT kCaptionUsage = 1211;
constexpr UINT kNone = 1214;
constexpr UINT kCurrentImage = 1215;
constexpr UINT kNewImages = 1216;
constexpr UINT kImageLine = 1217;
constexpr UINT kNeedsArgument = 1219;
constexpr UINT kUnsupportedInterface = 1220;
constexpr UINT kApplicationName = 1208;
constexpr UINT kVersionLine = 1207;
constexpr BYTE kDefaultBusAddress = 0x2C;
constexpr std::string_view kStressTest = "/StressTest=";

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which bytes above 127 can give where char is signed.
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    // The length test comes first, so a text shorter than the prefix is simply no match.
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Read as formatted stream input reads an unsigned number; 0 when none can be read.
DWORD ReadNumber(std::string_view text, std::ios_base& (*base)(std::ios_base&) = std::dec) {
    std::istringstream in{std::string(text)};
    DWORD value = 0;
    in >> base >> value;
    // Reading stops at the first character that does not fit, so "12abc" gives 12. Empty text,
    // text without a leading number and a value too large for DWORD set the fail state and give 0,
    // which callers treat as no number.
    return in.fail() ? 0 : value;
}

// The number of a /T or /P argument: its two letters skipped, then decimal
// digits only, of a value that fits and is not 0. Anything else could only
// turn the check off unnoticed, so it is no number at all.
std::optional<DWORD> ReadIdArgument(std::string_view argument) {
    if (argument.size() <= 2)
        return std::nullopt;
    const std::string_view digits = argument.substr(2);
    DWORD value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end pointer must reach the end of the text: "VR1234" gives 1234, while "VR12x" stops at
    // the x and is rejected. from_chars skips no spaces and takes no plus sign, so those are
    // rejected too.
    if (ec != std::errc() || end != digits.data() + digits.size() || value == 0)
        return std::nullopt;
    return value;
}

std::string_view SkipTwo(std::string_view text) {
    return text.size() > 2 ? text.substr(2) : std::string_view();
}

// Exactly two characters make a switch. Longer tokens that begin with a slash, such as
// "/StressTest=5" or an absolute image path, therefore go on to the later tests in
// ParseCommandline.
bool IsSwitch(const std::string& token) {
    return token.size() == 2 && (token[0] == '/' || token[0] == '-');
}

}  // namespace

// Quotes have no meaning here, so a path with a space becomes two tokens. Runs of spaces produce
// no empty tokens: "a  b" gives "a" and "b".
std::vector<std::string> CKorvantelReflashApp::SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    while (start < commandLine.size()) {
        const std::size_t end = commandLine.find(' ', start);
        const std::size_t stop = end == std::string::npos ? commandLine.size() : end;
        if (stop > start)
            tokens.push_back(commandLine.substr(start, stop - start));
        // Stepping past the space also ends the loop: after the last token, start is one beyond
        // the text's length.
        start = stop + 1;
    }
    return tokens;
}

// Goes through the tokens in order and stops at the first one that returns FALSE. FALSE means that
// the run is over, not that it failed: help and diagnostics end this way with the exit code still
// 0.
BOOL CKorvantelReflashApp::ParseCommandline(const std::vector<std::string>& tokens) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CKorvantelReflashApp::ParseCommandline");
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (IsSwitch(token)) {
            if (!ParseSwitch(tokens, i))
                return FALSE;
        } else if (StartsWithIgnoreCase(token, kStressTest)) {
            // The count is what follows the equals sign. A count of 0 and an unreadable one look
            // the same here, and both end the run as an argument error, without the usage box.
            stressCount = ReadNumber(std::string_view(token).substr(kStressTest.size()));
            if (stressCount == 0) {
                TRACE_MSG(scope, TRACE_ERROR, "Invalid stress test count.\n");
                m_exitCode = exitstatus::kArgumentError;
                return FALSE;
            }
        } else if (!ParseImageToken(tokens, i)) {
            return FALSE;
        }
    }
    return TRUE;
}

// The letter is compared in upper case, so /q and /Q are the same, as are the slash and dash
// forms. The index is shared with the caller's loop, which is how a consumed argument is kept from
// being parsed again as an image file.
BOOL CKorvantelReflashApp::ParseSwitch(const std::vector<std::string>& tokens, std::size_t& index) {
    const std::string& token = tokens[index];
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(token[1])));
    // The switches that take the next token as their argument.
    if (letter == 'B' || letter == 'I' || letter == 'P' || letter == 'T') {
        // The argument must be a token of its own; a last token of "/B" has none and ends the
        // parse.
        if (index + 1 >= tokens.size()) {
            // /P and /T without an argument: nothing to read, so the token itself is wrong.
            m_exitCode = exitstatus::kArgumentError;
            if (letter == 'B' || letter == 'I')
                return ShowUsage(LoadAppString(kNeedsArgument));
            return ShowUsage(FormatAppText(LoadAppString(kInvalidArgument).c_str(), token.c_str()));
        }
        // The next token is taken whatever it looks like, so in "/P /Q" the "/Q" is read as the
        // number for /P and rejected there.
        const std::string& argument = tokens[++index];
        switch (letter) {
            case 'B':
                return ParseBusSwitch(argument);
            case 'I':
                return ParseInterfaceSwitch(argument);
            default:
                // Both switches share one reader: /P fills varnelId and /T fills boardId.
                return ParseIdSwitch(argument, letter == 'P' ? varnelId : boardId);
        }
    }
    switch (letter) {
        case '?':
        case 'H':
            // The exit code is left alone, so usage that was asked for ends with 0, unlike the
            // usage shown for a wrong argument.
            return ShowUsage(std::string());
        case 'A':
            advancedMode = TRUE;
            return TRUE;
        case 'F':
            forceShutdown = TRUE;
            return TRUE;
        case 'L':
            ShowDiagnostics();
            // The diagnostics are the whole answer, so the parse ends here and later tokens are
            // not read.
            return FALSE;
        case 'N':
            eraseFirst = FALSE;
            return TRUE;
        case 'Q':
            queryOnly = TRUE;
            return TRUE;
        case 'S':
            silent = TRUE;
            return TRUE;
        default:
            m_exitCode = exitstatus::kArgumentError;
            return ShowUsage(FormatAppText(LoadAppString(kInvalidArgument).c_str(), token.c_str()));
    }
}

// Plain "SMB" keeps the default address, while "SMB=2D" is read as hexadecimal and gives 0x2D. The
// device goes into smbBusDevice, not device, so Execute still creates its default transport when
// no /I was given.
BOOL CKorvantelReflashApp::ParseBusSwitch(const std::string& argument) {
    BYTE busAddress = kDefaultBusAddress;
    bool valid = StartsWithIgnoreCase(argument, "SMB");
    if (valid && argument.size() > 3 && argument[3] == '=') {
        const DWORD number = ReadNumber(std::string_view(argument).substr(4), std::hex);
        // ReadNumber gives 0 for unreadable text, so "SMB=" and "SMB=xyz" end in the usage box
        // instead of falling back to the default address.
        valid = number != 0;
        busAddress = static_cast<BYTE>(number & 0xFF);
    }
    if (!valid) {
        m_exitCode = exitstatus::kArgumentError;
        return ShowUsage(
            FormatAppText(LoadAppString(kUnsupportedInterface).c_str(), argument.c_str()));
    }
    smbBusDevice = m_transports.CreateSmbDevice(TRUE, FALSE, busAddress);
    return TRUE;
}

// The target keeps its old value when the argument is rejected, and the parse ends there.
BOOL CKorvantelReflashApp::ParseIdSwitch(const std::string& argument, DWORD& id) {
    if (const std::optional<DWORD> value = ReadIdArgument(argument)) {
        id = *value;
        return TRUE;
    }
    m_exitCode = exitstatus::kArgumentError;
    return ShowUsage(FormatAppText(LoadAppString(kInvalidArgument).c_str(), argument.c_str()));
}

// The name must match exactly, capitals included. The device made here is the one Execute
// connects; a later /I replaces an earlier one.
BOOL CKorvantelReflashApp::ParseInterfaceSwitch(const std::string& argument) {
    if (argument == "HID") {
        device = m_transports.CreateHidDevice(TRUE);
        return TRUE;
    }
    if (argument == "SMB") {
        device = m_transports.CreateSmbDevice(TRUE, TRUE, 0);
        return TRUE;
    }
    m_exitCode = exitstatus::kArgumentError;
    return ShowUsage(FormatAppText(LoadAppString(kUnsupportedInterface).c_str(), argument.c_str()));
}

BOOL CKorvantelReflashApp::ParseImageToken(const std::vector<std::string>& tokens,
                                           std::size_t index) {
    const std::string& token = tokens[index];
    // The image must be the last token, so all switches, among them /S and /I, have taken effect
    // by the time it is loaded. A stray word earlier on the line ends in the usage box.
    if (index + 1 != tokens.size()) {
        m_exitCode = exitstatus::kArgumentError;
        return ShowUsage(std::string());
    }
    commandLineImage = m_catalogue.AddFwImage(token, FALSE, nullptr);
    // Without /S an image that cannot be added does not end the parse: commandLineImage stays null
    // and the run goes on.
    if (!commandLineImage && silent) {
        // The catalogue has shown why; a silent run opens no window after it.
        m_exitCode = exitstatus::kImageUnreadable;
        return FALSE;
    }
    if (commandLineImage) {
        m_commandLinePath = token;
        // Only /I can have set the device this early, as Execute makes its default after the
        // parse. An image together with /I therefore asks for a reflash at once.
        if (device)
            reflashNow = TRUE;
    }
    // A number given with /P wins; otherwise it is taken from the file name, so "VR1234.img" gives
    // 1234. The token itself must begin with the letters, so a name behind a directory path does
    // not count.
    if (varnelId == 0 && StartsWithIgnoreCase(token, "VR"))
        varnelId = ReadNumber(SkipTwo(token));
    return TRUE;
}

std::string CKorvantelReflashApp::UsageText(const std::string& appName) {
    return FormatAppText(LoadAppString(kUsage).c_str(), appName.c_str());
}

int CKorvantelReflashApp::AnswerStandardOption(kor::StandardOption option, std::FILE* out) {
    const std::string text = option == kor::StandardOption::Help
                                 ? UsageText()
                                 : std::string("KorvantelReflash ") + kVersion + "\n";
    // A full disk or a closed pipe must not pass for an answer.
    if (platform::ConsoleText::Write(out, text))
        return 0;
    std::fprintf(stderr, "KorvantelReflash: the answer could not be written: %s\n",
                 std::strerror(errno));
    return exitstatus::kOutputLost;
}

// Always FALSE, so that a parser can return the call directly and end the run. The exit code is
// the caller's to set beforehand.
BOOL CKorvantelReflashApp::ShowUsage(const std::string& errorText) {
    const std::string usage = UsageText(m_appName);
    const std::string text = errorText.empty() ? usage : errorText + "\n\n" + usage;
    AppMessageBox(nullptr, text, LoadAppString(kCaptionUsage),
                  platform::MB_OK | platform::MB_ICONINFORMATION);
    return FALSE;
}

std::string CKorvantelReflashApp::DescribeImage(const ImageCatalogEntry* image) {
    // Null is an accepted input and gives the text for "none", so ShowDiagnostics can pass the
    // current image without a check.
    if (!image)
        return LoadAppString(kNone);
    return FormatAppText(LoadAppString(kImageLine).c_str(), image->name.c_str(),
                         image->boardIdText.c_str(), image->versionText.c_str());
}

void CKorvantelReflashApp::ShowDiagnostics() {
    std::string text = LoadAppString(kApplicationName) + "\n" +
                       FormatAppText(LoadAppString(kVersionLine).c_str(), kVersion, kVersionDate);
    // The parse has not finished, so Execute has not yet loaded the built-in images; without this
    // call the lists below would lack them. Image files are not scanned for this box.
    m_catalogue.LoadBuiltInImages();
    text +=
        "\n\n" + LoadAppString(kCurrentImage) + "\n   " + DescribeImage(m_catalogue.CurrentImage());
    text += "\n\n" + LoadAppString(kNewImages);
    for (const auto& entry : m_catalogue.Entries())
        text += "\n   " + DescribeImage(entry.get());
    if (m_catalogue.Empty())
        text += "\n   " + LoadAppString(kNone);
    AppMessageBox(nullptr, text, LoadAppString(kCaptionReflash),
                  platform::MB_OK | platform::MB_ICONINFORMATION);
}
