/*
 * Writes trace text to one log file and indents scoped text by the number of scopes open in the
 * whole program. The file is opened at program start when the registry names one, and can be
 * exchanged or switched off later. A message first has to pass its level against the mask, is then
 * formatted into a bounded buffer and goes out through TraceOutput::Write, which does nothing
 * without a file. Open and write errors are stored for the caller to ask for; tracing itself goes
 * on.
 */
#include "Lib/Trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "Lib/RegistryEx.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Platform.h"
#include "platform/SharedFiles.h"
#include "platform/TextConvert.h"

ULONG ulTraceMask = 3;

namespace {

constexpr std::size_t kMessageChars = 1024;
constexpr std::size_t kLineChars = 2048;
// Must stay below kLineChars: the indent of up to 1023 spaces is written without a bound of its
// own, and at least 1025 characters remain for name, text and terminator.
constexpr std::uint32_t kMaxDepth = 1024;
constexpr DWORD kEmitFileBytes = 520;

std::atomic<std::uint32_t> traceDepth{0};
std::atomic<std::int64_t> cachedFrequency{0};

bool LevelPasses(ULONG mask, ULONG level) {
    // Level 0 passes any mask; mask 3 passes levels 1 and 2 but not 8.
    return level == 0 || (mask & level) != 0;
}

void FormatInto(char* buffer, std::size_t size, const char* format, va_list args) {
    // vsnprintf cuts at the buffer's end and always terminates.
    if (std::vsnprintf(buffer, size, format, args) < 0)
        buffer[0] = '\0';
}

// Copies as much of `text` as fits; `room` counts the terminator.
std::size_t AppendBounded(char* dest, std::size_t used, std::size_t room, const char* text) {
    if (used + 1 >= room)
        return used;
    // One place stays free for the terminator: with room 2048 and used 2046, a single character is
    // copied.
    const std::size_t n = std::min(std::strlen(text), room - 1 - used);
    std::memcpy(dest + used, text, n);
    return used + n;
}

}  // namespace

// Built before any other static object of the program, so every later
// constructor can trace.
__attribute__((init_priority(101))) TraceOutput s_traceOutput;

TraceOutput::TraceOutput() {
    OpenFromRegistry();
}

TraceOutput::~TraceOutput() {
    Close();
}

TraceOutput& TraceOutput::Instance() {
    return s_traceOutput;
}

void TraceOutput::OpenFromRegistry() {
    CRegistryEx key(HKEY_LOCAL_MACHINE, u"Software\\Korvantel", FALSE);
    if (!key.IsOpen() || m_file)
        return;
    WCHAR path[kEmitFileBytes / sizeof(WCHAR)] = {};
    DWORD size = sizeof path;
    if (!key.QueryString(u"EmitFile", path, &size))
        return;
    // Stored text that fills all 520 bytes may lack its terminator, which OpenFile needs to find
    // the length.
    path[kEmitFileBytes / sizeof(WCHAR) - 1] = 0;
    OpenFile(path);
}

void TraceOutput::OpenFile(const WCHAR* path, bool append) {
    m_openError = 0;
    m_writeError = 0;
    // A null path leaves the log closed with both errors at 0, so Reopen with null switches the
    // log off.
    if (!path)
        return;
    const std::string native = platform::NativePath(
        kortext::Utf16ToUtf8(std::u16string_view(path, kortext::Utf16Length(path))));
    // The log lies in a folder shared by all users: never through a link.
    errno = 0;
    m_file = append ? platform::OpenRegularFileForAppending(native)
                    : platform::OpenRegularFileForWriting(native);
    if (!m_file) {
        m_openError = errno != 0 ? errno : EIO;
        return;
    }
    // Unbuffered, so each write leaves the program at once: a crash does not lose earlier lines,
    // and a full disk shows at the write that failed.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
}

void TraceOutput::Close() {
    if (m_file && std::fclose(m_file) != 0)
        NoteWriteError(errno);
    // After fclose the stream is gone even when the call failed, so the pointer must not be used
    // again.
    m_file = nullptr;
}

void TraceOutput::NoteWriteError(int error) {
    int none = 0;
    // Stores only over 0, so the first error stays and later ones do not replace it.
    m_writeError.compare_exchange_strong(none, error != 0 ? error : EIO);
}

void TraceOutput::Reopen(const WCHAR* path, BOOL entryNewline, BOOL stampLines) {
    TraceOutput& self = Instance();
    // OpenFile clears the old file's errors, including one from this Close; ask for WriteError
    // before reopening.
    self.Close();
    self.OpenFile(path);
    self.m_entryNewline = entryNewline;
    self.m_stampLines = stampLines;
}

void TraceOutput::ReopenForAppending(const WCHAR* path, BOOL entryNewline, BOOL stampLines) {
    TraceOutput& self = Instance();
    self.Close();
    self.OpenFile(path, true);
    self.m_entryNewline = entryNewline;
    self.m_stampLines = stampLines;
}

void TraceOutput::Write(const char* text) {
    TraceOutput& self = Instance();
    if (!self.m_file)
        return;
    // A write that fails (a full disk) is kept in mind, so the run can say
    // that its log is incomplete; the trace itself goes on.
    if (self.m_stampLines) {
        // "%.8X" prints what "%08.8X" prints: always eight upper-case digits.
        if (std::fprintf(self.m_file,
                         "%.8X: ", static_cast<unsigned>(TraceMilliseconds() & 0xFFFFFFFF)) < 0)
            self.NoteWriteError(errno);
    }
    // The "%s" keeps percent signs in the text from being read as a format.
    if (std::fprintf(self.m_file, "%s", text) < 0)
        self.NoteWriteError(errno);
}

bool TraceOutput::IsOpen() {
    return Instance().m_file != nullptr;
}

int TraceOutput::OpenError() {
    return Instance().m_openError;
}

int TraceOutput::WriteError() {
    return Instance().m_writeError;
}

BOOL TraceOutput::EntryNewline() {
    return Instance().m_entryNewline;
}

std::int64_t TraceMilliseconds() {
    platform::Clock& clock = *platform::DefaultPlatform().clock;
    std::int64_t frequency = cachedFrequency.load();
    if (frequency == 0) {
        frequency = clock.PerformanceFrequency();
        cachedFrequency.store(frequency);
    }
    // With frequency 10 and counter 25 the result is 2 * 1000 + 5 * 1000 / 10 = 2500.
    const std::int64_t counter = clock.PerformanceCounter();
    // counter * 1000 / frequency, without overflow for long uptimes.
    return (counter / frequency) * 1000 + (counter % frequency) * 1000 / frequency;
}

void TraceReportHook(const char* /*text*/, const char* /*file*/, int /*line*/) {}

void TraceMessage(ULONG mask, int line, const char* file, ULONG level, const char* format, ...) {
    if (!LevelPasses(mask, level))
        return;
    char message[kMessageChars];
    va_list args;
    va_start(args, format);
    FormatInto(message, sizeof message, format, args);
    va_end(args);
    TraceOutput::Write(message);
    if (level == 0)
        TraceReportHook(message, file, line);
}

TraceScope::TraceScope(ULONG mask, int line, const char* file, ULONG level, const char* name,
                       const char* format, ...)
    : m_prefixPending(1), m_name(name) {
    if (LevelPasses(mask, level)) {
        char entry[kMessageChars] = "";
        if (format) {
            va_list args;
            va_start(args, format);
            FormatInto(entry, sizeof entry, format, args);
            va_end(args);
        } else if (TraceOutput::EntryNewline()) {
            std::strcpy(entry, "\n");
        }
        // Written before the depth rises: at depth 2 the entry line gets 2 spaces and messages
        // inside the scope get 3.
        WriteScoped(level, line, file, entry);
    }
    // Raised even when the level is filtered out, because the destructor lowers it in either case.
    traceDepth.fetch_add(1);
}

TraceScope::~TraceScope() {
    traceDepth.fetch_sub(1);
}

std::uint32_t TraceScope::Depth() {
    return traceDepth.load();
}

void TraceScope::Message(ULONG mask, int line, const char* file, ULONG level, const char* format,
                         ...) {
    if (!LevelPasses(mask, level))
        return;
    char message[kMessageChars] = "";
    if (format) {
        va_list args;
        va_start(args, format);
        FormatInto(message, sizeof message, format, args);
        va_end(args);
    }
    WriteScoped(level, line, file, message);
}

void TraceScope::WriteScoped(ULONG level, int line, const char* file, const char* text) {
    const std::uint32_t depth = traceDepth.load();
    // Lines this deep are dropped whole, though their scopes still count.
    if (depth >= kMaxDepth)
        return;
    char buffer[kLineChars];
    std::memset(buffer, ' ', depth);
    std::size_t used = depth;
    if (m_prefixPending) {
        used = AppendBounded(buffer, used, kLineChars, m_name ? m_name : "");
        used = AppendBounded(buffer, used, kLineChars, ": ");
    }
    used = AppendBounded(buffer, used, kLineChars, text);
    // AppendBounded keeps used at 2047 or less, so this index lies within the buffer.
    buffer[used] = '\0';
    TraceOutput::Write(buffer);
    if (level == 0)
        TraceReportHook(buffer, file, line);
}
