// Boxes on the terminal: caption and text on standard error; a question is
// asked on a terminal, and without one the answer is No (or Cancel).
#pragma once

#include "../UserInterface.h"

namespace platform {

class ConsoleUserInterface : public UserInterface {
public:
    // Streams are parameters so the backend can be tested; -1 uses the standard ones.
    explicit ConsoleUserInterface(int inputFd = -1, int outputFd = -1);

    int MessageBox(std::string_view text, std::string_view caption, std::uint32_t style) override;
    std::optional<std::string> OpenFileDialog(std::string_view title,
                                              std::string_view filter) override;
    void SetWaitCursor(bool) override {}

private:
    bool AskYes(std::string_view prompt);
    void Print(std::string_view text);
    std::optional<std::string> ReadLine();

    int m_in;
    int m_out;
};

}  // namespace platform
