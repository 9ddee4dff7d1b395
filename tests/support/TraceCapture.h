// Sends the trace to a temporary file for one test, with the ordinary log's
// levels and detail, and puts the trace back afterwards.
#pragma once

#include <string>

#include "Lib/Trace.h"
#include "platform/TextConvert.h"
#include "tests/support/TempDir.h"

namespace testsupport {

class TraceCapture {
public:
    TraceCapture() : m_path(m_dir.File("trace.log")), m_savedMask(ulTraceMask) {
        ulTraceMask = TRACE_ERROR | TRACE_LOG | TRACE_DETAIL;
        TraceOutput::Reopen(kortext::Utf8ToUtf16(m_path).c_str(), 0, 0);
    }
    ~TraceCapture() {
        TraceOutput::Reopen(nullptr, 0, 0);
        ulTraceMask = m_savedMask;
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::string Text() const { return ReadFile(m_path); }
    bool Has(const std::string& text) const { return Text().find(text) != std::string::npos; }

private:
    TempDir m_dir;
    std::string m_path;
    ULONG m_savedMask;
};

}  // namespace testsupport
