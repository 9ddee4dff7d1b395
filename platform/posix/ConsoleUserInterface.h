// Boxes on the terminal, split the way scripts expect: an information box's
// text goes to standard output (so `$(KorvantelReflash /Q)` holds the answer),
// a warning, error or question box goes with its caption to standard error.
// A question is asked on a terminal; without one the answer is No (or Cancel).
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

private:
    bool AskYes(std::string_view prompt);
    void Print(int fd, std::string_view text);
    std::optional<std::string> ReadLine();

    int m_in;
    int m_out;
    int m_err;
};

}  // namespace platform
