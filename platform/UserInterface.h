// Message boxes, the file-open dialog and the wait cursor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Box styles and answers, numbered as the Windows message box numbers them.
enum : std::uint32_t {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_SYSTEMMODAL = 0x1000,
    MB_TOPMOST = 0x40000,
    MB_RIGHT = 0x80000,
    MB_RTLREADING = 0x100000,
    MB_TYPEMASK = 0xF,
    MB_ICONMASK = 0xF0,
};

enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Shows a box and returns the button chosen (IDOK, IDYES, ...).
    virtual int MessageBox(std::string_view text, std::string_view caption,
                           std::uint32_t style) = 0;
    // Asks for one existing file. `filter` is in the "Name|*.ext||" form. Empty when cancelled.
    virtual std::optional<std::string> OpenFileDialog(std::string_view title,
                                                      std::string_view filter) = 0;
    virtual void SetWaitCursor(bool on) = 0;
    // True once a report (an information box, on the console the answer a
    // script reads) could not be shown: the run's answer is lost.
    virtual bool ReportLost() const { return false; }
};

}  // namespace platform
