// The diagnostic trace: one process-wide sink, scoped and unscoped printf-style
// writers with a mask word and a level, and an indentation shared by all threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Lib/KorTypes.h"

// Levels: 0 always written, 1 errors and outcomes, 2 the ordinary log,
// 4 detail, 8 scope entry lines.
enum : ULONG {
    TRACE_ALWAYS = 0,
    TRACE_ERROR = 1,
    TRACE_LOG = 2,
    TRACE_DETAIL = 4,
    TRACE_ENTRY = 8,
};

// The shared mask word; holds 3 (levels 1 and 2) for the life of the process.
extern ULONG ulTraceMask;

class TraceOutput {
public:
    TraceOutput();
    ~TraceOutput();
    TraceOutput(const TraceOutput&) = delete;
    TraceOutput& operator=(const TraceOutput&) = delete;

    // Closes the current stream and opens `path` (UTF-16, Windows- or
    // native-style) for writing; both flags are stored whether or not it opened.
    static void Reopen(const WCHAR* path, BOOL entryNewline, BOOL stampLines);
    // As Reopen, but writes on at the end of an existing file of ours.
    static void ReopenForAppending(const WCHAR* path, BOOL entryNewline, BOOL stampLines);
    // Writes the stamp (when stamping) and then the text unchanged.
    static void Write(const char* text);

    static bool IsOpen();
    // The error number of the last failed open (0 when the stream opened).
    static int OpenError();
    // The error number of the first write that failed since the stream was
    // opened (a full disk), 0 when every write reached the file.
    static int WriteError();
    static BOOL EntryNewline();

private:
    static TraceOutput& Instance();
    void OpenFromRegistry();
    void OpenFile(const WCHAR* path, bool append = false);
    void Close();
    void NoteWriteError(int error);

    std::FILE* m_file = nullptr;
    int m_openError = 0;
    std::atomic<int> m_writeError{0};
    std::atomic<BOOL> m_entryNewline{0};
    std::atomic<BOOL> m_stampLines{0};
};

// The performance-counter clock in milliseconds.
std::int64_t TraceMilliseconds();

// Called after every level-0 line and for every failed assertion; takes no action.
void TraceReportHook(const char* text, const char* file, int line);

// An unscoped line: no indentation, no prefix.
void TraceMessage(ULONG mask, int line, const char* file, ULONG level, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

class TraceScope {
public:
    TraceScope(ULONG mask, int line, const char* file, ULONG level, const char* name,
               const char* format = nullptr, ...) __attribute__((format(printf, 7, 8)));
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

    // A scoped line: the nesting's blanks, the scope's name, ": ", the text.
    void Message(ULONG mask, int line, const char* file, ULONG level, const char* format, ...)
        __attribute__((format(printf, 6, 7)));

    // The nesting depth shared by every thread.
    static std::uint32_t Depth();

private:
    void WriteScoped(ULONG level, int line, const char* file, const char* text);

    BOOL m_prefixPending;
    const char* m_name;
};

// Asserts as the trace does: a false condition is reported to the hook and the program goes on.
#define TRACE_ASSERT(cond)                              \
    do {                                                \
        if (!(cond))                                    \
            TraceReportHook(#cond, __FILE__, __LINE__); \
    } while (0)

// The common call shapes with the shared mask word and the call site.
#define TRACE_SCOPE(var, level, name) \
    TraceScope var(ulTraceMask, __LINE__, __FILE__, (level), (name))
#define TRACE_MSG(scope, level, ...) \
    (scope).Message(ulTraceMask, __LINE__, __FILE__, (level), __VA_ARGS__)
#define TRACE_LINE(level, ...) TraceMessage(ulTraceMask, __LINE__, __FILE__, (level), __VA_ARGS__)
