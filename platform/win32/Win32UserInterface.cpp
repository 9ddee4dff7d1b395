#include "platform/win32/Win32UserInterface.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/posix/ConsoleUserInterface.h"
#include "platform/win32/WideText.h"

// The system's headers come after ours: their macros (MB_OK, MessageBox, ...)
// would otherwise rewrite our own names.
#include <windows.h>
// windows.h first: the common dialogs build on it.
#include <commdlg.h>
#undef MessageBox

namespace platform {

namespace {

// Long enough for any path the dialog hands back.
constexpr DWORD kPathUnits = 32768;

std::atomic<HWND> g_boxOwner{nullptr};
std::atomic<int> g_boxesOpen{0};
std::atomic<DWORD> g_lastBoxClosed{0};

// One of the program's boxes (a message box or the file dialog) while it is open.
class OpenBox {
public:
    OpenBox() { ++g_boxesOpen; }
    ~OpenBox() {
        g_lastBoxClosed = ::GetTickCount();
        --g_boxesOpen;
    }
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;
};

}  // namespace

void* SetBoxOwner(void* window) {
    return g_boxOwner.exchange(static_cast<HWND>(window));
}

std::wstring FileDialogFilter(std::string_view filter) {
    std::wstring out = Wide(filter);
    for (auto& unit : out) {
        if (unit == L'|')
            unit = L'\0';
    }
    // The list must end in two zero units even when the text lacks "||".
    out.push_back(L'\0');
    out.push_back(L'\0');
    return out;
}

int Win32UserInterface::MessageBox(std::string_view text, std::string_view caption,
                                   std::uint32_t style) {
    const OpenBox open;
    return ::MessageBoxW(g_boxOwner.load(), Wide(text).c_str(), Wide(caption).c_str(), style);
}

bool InputMeantForBox(long messageTime) {
    // Tick counts wrap; their difference does not.
    const auto since = static_cast<LONG>(static_cast<DWORD>(messageTime) - g_lastBoxClosed.load());
    return g_boxesOpen.load() > 0 || since < 0;
}

std::optional<std::string> Win32UserInterface::OpenFileDialog(std::string_view title,
                                                              std::string_view filter) {
    const std::wstring filterUnits = FileDialogFilter(filter);
    const std::wstring titleUnits = Wide(title);
    std::wstring file(kPathUnits, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    // Owned by the dialog in front, as a box is: it opens over that dialog and
    // keeps it from taking clicks (a second file dialog, its Cancel) meanwhile.
    dialog.hwndOwner = g_boxOwner.load();
    dialog.lpstrFilter = filterUnits.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = kPathUnits;
    dialog.lpstrTitle = titleUnits.empty() ? nullptr : titleUnits.c_str();
    dialog.lpstrInitialDir = L".";
    dialog.lpstrDefExt = L"img";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_EXPLORER;
    {
        const OpenBox open;
        if (!::GetOpenFileNameW(&dialog))
            return std::nullopt;
    }
    file.resize(std::wcslen(file.c_str()));
    return Narrow(file);
}

void Win32UserInterface::SetWaitCursor(bool on) {
    ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(on ? 32514 : 32512)));  // wait, arrow
}

std::unique_ptr<UserInterface> CreateWin32UserInterface() {
    const char* mode = std::getenv("KORVANTEL_UI");
    if (mode && std::strcmp(mode, "console") == 0)
        return std::make_unique<ConsoleUserInterface>();
    return std::make_unique<Win32UserInterface>();
}

}  // namespace platform
