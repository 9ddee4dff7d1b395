/*
 * Stands in for a person: each dialog takes the next queued reply, or a default once the queue is
 * empty, and notes what it was asked. One mutex guards the queues and the records, and the getters
 * return copies, so a test can inspect them while other threads still open boxes.
 */
#include "platform/fake/ScriptedUserInterface.h"

namespace platform {

int ScriptedUserInterface::MessageBox(std::string_view text, std::string_view caption,
                                      std::uint32_t style) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.push_back({std::string(text), std::string(caption), style});
    if (!m_answers.empty()) {
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    // The mask strips icon and other flags, so an OK box with a warning icon still gets IDOK.
    return (style & MB_TYPEMASK) == MB_OK ? IDOK : IDNO;
}

std::optional<std::string> ScriptedUserInterface::OpenFileDialog(std::string_view /*title*/,
                                                                 std::string_view filter) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_filters.emplace_back(filter);
    if (m_files.empty())
        return std::nullopt;
    // A queued nullopt is used up like a file: it cancels this one dialog and leaves later entries
    // for the next.
    auto file = m_files.front();
    m_files.pop_front();
    return file;
}

void ScriptedUserInterface::SetWaitCursor(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waitCursor = on;
}

void ScriptedUserInterface::QueueAnswer(int answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(answer);
}

void ScriptedUserInterface::QueueFile(std::optional<std::string> file) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.push_back(std::move(file));
}

std::vector<ScriptedUserInterface::Box> ScriptedUserInterface::Boxes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boxes;
}

std::vector<std::string> ScriptedUserInterface::FileDialogFilters() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_filters;
}

bool ScriptedUserInterface::WaitCursor() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waitCursor;
}

}  // namespace platform
