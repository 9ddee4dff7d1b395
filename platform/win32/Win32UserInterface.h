// Boxes and the file-open dialog of the system, and its wait cursor.
#pragma once

#include <memory>

#include "platform/UserInterface.h"

namespace platform {

class Win32UserInterface : public UserInterface {
public:
    int MessageBox(std::string_view text, std::string_view caption, std::uint32_t style) override;
    std::optional<std::string> OpenFileDialog(std::string_view title,
                                              std::string_view filter) override;
    void SetWaitCursor(bool on) override;
};

// "Name|*.ext|Other|*.*||" as the file-open dialog takes it: pairs split by
// zero units, the list ended by two.
std::wstring FileDialogFilter(std::string_view filter);

// The window that owns every box shown from now on (the dialog in front), so a
// box keeps its dialog from taking clicks while it is open; null for none.
// Returns the owner it replaces.
void* SetBoxOwner(void* window);

// True when input of `messageTime` (GetMessageTime) came while one of the
// program's boxes was open: it belongs to that box, even when the window
// system hands it to the window behind only after the box has gone.
bool InputMeantForBox(long messageTime);

// The system's boxes, or the console form when KORVANTEL_UI is "console".
std::unique_ptr<UserInterface> CreateWin32UserInterface();

}  // namespace platform
