// Boxes on the terminal, split the way scripts expect: an information box's
// text goes to standard output (so `$(KorvantelReflash /Q)` holds the answer),
// a warning, error or question box goes with its caption to standard error.
// A question is asked on a terminal; without one the answer is No (or Cancel).
// A report that cannot be written (a full disk, a closed pipe) is said once on
// standard error and remembered, so the program does not end as if answered.
#pragma once

#include "platform/UserInterface.h"

namespace platform {

class ConsoleUserInterface : public UserInterface {
public:
    // Streams are parameters so the backend can be tested; -1 uses the standard ones.
    explicit ConsoleUserInterface(int inputFd = -1, int outputFd = -1, int errorFd = -1);

    int MessageBox(std::string_view text, std::string_view caption, std::uint32_t style) override;
    std::optional<std::string> OpenFileDialog(std::string_view title,
                                              std::string_view filter) override;
    void SetWaitCursor(bool) override {}
    bool ReportLost() const override { return m_reportLost; }

private:
    bool AskYes(std::string_view prompt);
    // False (errno set) when not all of `text` was written.
    bool Print(int fd, std::string_view text);
    void PrintReport(std::string_view text);
    std::optional<std::string> ReadLine();

    int m_in;
    int m_out;
    int m_err;
    bool m_reportLost = false;
};

}  // namespace platform
