// Records every box and answers from a script: the test double of UserInterface.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "platform/UserInterface.h"

namespace platform {

class ScriptedUserInterface : public UserInterface {
public:
    struct Box {
        std::string text;
        std::string caption;
        std::uint32_t style = 0;
    };

    int MessageBox(std::string_view text, std::string_view caption, std::uint32_t style) override;
    std::optional<std::string> OpenFileDialog(std::string_view title,
                                              std::string_view filter) override;
    void SetWaitCursor(bool on) override;

    // Answers given in order; when none is left, OK boxes answer IDOK and others IDNO.
    void QueueAnswer(int answer);
    // Files chosen in order; when none is left, the dialog is cancelled.
    void QueueFile(std::optional<std::string> file);

    std::vector<Box> Boxes() const;
    std::vector<std::string> FileDialogFilters() const;
    bool WaitCursor() const;

private:
    mutable std::mutex m_mutex;
    std::deque<int> m_answers;
    std::deque<std::optional<std::string>> m_files;
    std::vector<Box> m_boxes;
    std::vector<std::string> m_filters;
    bool m_waitCursor = false;
};

}  // namespace platform
