// Ours before the system's headers: their macros (MB_OK, ...) would rewrite our names.
#include "platform/win32/WideText.h"
#include "platform/win32/Win32UserInterface.h"

#include <cstring>
#include <vector>

#include "reflash/ui/win32/TemplateDialog.h"
#include "reflash/ui/win32/TextFit.h"

namespace korwin {

namespace {

// A DIALOGEX template starts: version (2 bytes), signature 0xFFFF (2), help
// ID (4), extended style (4).
constexpr std::size_t kExStyleOffset = 8;

// Copies the template out of the module, since the resource itself is read-only and RunModal
// patches the bytes. Empty when the template cannot be found or loaded.
std::vector<unsigned char> TemplateBytes(HINSTANCE module, int id) {
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));  // RT_DIALOG
    HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes)
        return {};
    const auto* begin = static_cast<const unsigned char*>(bytes);
    return {begin, begin + ::SizeofResource(module, found)};
}

}  // namespace

// Left-to-right dialogs are shown straight from the resource, right-to-left ones from a patched
// copy. Both pass `this` as the init parameter, where Procedure picks it up.
INT_PTR TemplateDialog::RunModal(HWND parent) {
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    std::vector<unsigned char> bytes = TemplateBytes(module, m_templateId);
    m_layout.SetTemplate(ReadDialogTemplate(bytes.data(), bytes.size()));
    if (!m_rightToLeft) {
        return ::DialogBoxParamW(module, MAKEINTRESOURCEW(m_templateId), parent, Procedure,
                                 reinterpret_cast<LPARAM>(this));
    }
    // The extended style ends at byte 12 (8 + 4); a shorter or missing template counts as not
    // shown.
    if (bytes.size() < kExStyleOffset + sizeof(DWORD))
        return -1;
    DWORD exStyle = 0;
    std::memcpy(&exStyle, bytes.data() + kExStyleOffset, sizeof(exStyle));
    exStyle |= WS_EX_LAYOUTRTL;
    std::memcpy(bytes.data() + kExStyleOffset, &exStyle, sizeof(exStyle));
    // The template must be DWORD-aligned; a vector's storage is.
    return ::DialogBoxIndirectParamW(module, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()),
                                     parent, Procedure, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK TemplateDialog::Procedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    // The first message to carry the object; kept in DWLP_USER, it is found again by the messages
    // that follow.
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<TemplateDialog*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->m_window = window;
        // Boxes shown while this dialog is in front belong to it.
        self->m_previousBoxOwner = platform::SetBoxOwner(window);
        // Before the texts go in and are fitted.
        self->m_layout.Init(window);
    }
    // Null for messages that come before WM_INITDIALOG, such as WM_SETFONT, and for those after
    // WM_DESTROY; the system handles them by default.
    auto* self = reinterpret_cast<TemplateDialog*>(::GetWindowLongPtrW(window, DWLP_USER));
    if (!self)
        return FALSE;
    // The new layout is in place before OnMessage sees the message.
    if (message == WM_DPICHANGED)
        self->FollowDpi(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
    const bool handled = self->OnMessage(message, wParam, lParam) || message == WM_DPICHANGED;
    // Comes after OnMessage, so a subclass still has its window on WM_DESTROY. Clearing DWLP_USER
    // keeps the later WM_NCDESTROY away from the object.
    if (message == WM_DESTROY) {
        platform::SetBoxOwner(self->m_previousBoxOwner);
        ::SetWindowLongPtrW(window, DWLP_USER, 0);
        self->m_window = nullptr;
    }
    return handled ? TRUE : FALSE;
}

// A new layout needs its texts fitted again; when the layout did not change, the window just takes
// the rectangle the system suggests.
void TemplateDialog::FollowDpi(UINT dpi, const RECT& suggested) {
    if (m_layout.Change(m_window, dpi, suggested)) {
        FitTexts(m_window);
        return;
    }
    ::SetWindowPos(m_window, nullptr, suggested.left, suggested.top,
                   suggested.right - suggested.left, suggested.bottom - suggested.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void TemplateDialog::SetItemText(int id, const std::string& text) {
    ::SetDlgItemTextW(m_window, id, platform::Wide(text).c_str());
    FitTexts(m_window);
}

// The system reads this value only when the dialog procedure returns TRUE, so OnMessage has to
// return true after setting it.
void TemplateDialog::SetReply(LONG_PTR reply) {
    ::SetWindowLongPtrW(m_window, DWLP_MSGRESULT, reply);
}

// Call once the texts are in: fitting widens the dialog without moving its left edge, which would
// leave it off centre.
void TemplateDialog::Centre() {
    RECT area{};
    HWND owner = ::GetWindow(m_window, GW_OWNER);
    if (!owner || !::GetWindowRect(owner, &area))
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT own{};
    ::GetWindowRect(m_window, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // An owner from 100 to 900 and a dialog 300 wide give 100 + (800 - 300) / 2 = 350.
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    // Never off the screen's top left, where the title bar would be out of reach.
    x = x < 0 ? 0 : x;
    y = y < 0 ? 0 : y;
    ::SetWindowPos(m_window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace korwin
