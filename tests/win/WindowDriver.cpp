/*
 * Operates windows from outside, as a user would, through the Win32 calls for finding windows and
 * for sending mouse and keyboard input. Lookups walk the visible dialogs of the desktop afresh
 * each time and return plain handles, which can go stale as soon as the owning program closes the
 * window. Waiting is done by polling such lookups or conditions up to a time limit. Clicks end in
 * real pointer input at a screen position, so they depend on what is on top there and on the one
 * pointer the desktop has. Pictures are likewise copied from the screen and can be saved as bitmap
 * files.
 */
#include "tests/win/WindowDriver.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/win32/WideText.h"

namespace wintest {

namespace {

using platform::Narrow;
using platform::Wide;

// The pause between two checks in WaitForWindow, and so in WaitFor as well.
constexpr auto kPoll = std::chrono::milliseconds(50);

std::string ClassOf(HWND window) {
    // Zeroed first, so a window that has gone gives an empty name. Names beyond 63 characters are
    // cut.
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return Narrow(name);
}

// The visible top-level dialogs of every program.
std::vector<HWND> Dialogs() {
    std::vector<HWND> found;
    ::EnumWindows(
        [](HWND window, LPARAM list) -> BOOL {
            // "#32770" is the class Windows gives its dialogs, message boxes included.
            if (::IsWindowVisible(window) && ClassOf(window) == "#32770")
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            // TRUE keeps the enumeration going; FALSE would end it at this window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A window's text, class, identifier, place on the screen and state, on one line.
std::string DescribeWindow(HWND window) {
    // Stays at zero if the window has gone, which then shows as 0,0 0x0.
    RECT frame{};
    ::GetWindowRect(window, &frame);
    return "\"" + WindowDriver::Text(window) + "\" (" + ClassOf(window) + " " +
           std::to_string(::GetDlgCtrlID(window)) + ") at " + std::to_string(frame.left) + "," +
           std::to_string(frame.top) + " " + std::to_string(frame.right - frame.left) + "x" +
           std::to_string(frame.bottom - frame.top) + (::IsWindowVisible(window) ? "" : " hidden") +
           (::IsWindowEnabled(window) ? "" : " disabled") + "\n";
}

// Absolute mouse input counts 0 to 65535 across the primary screen and not in pixels, so the point
// is scaled first.
void SendMouse(DWORD flags, POINT screen) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    // Adding half the width makes the division round, and dividing by width - 1 puts the last
    // pixel at the end of the range. On a screen 1920 wide, x = 0 gives 0, x = 960 gives 32785 and
    // x = 1919 gives 65535.
    input.mi.dx = static_cast<LONG>((screen.x * 65535 + width / 2) / (width - 1));
    input.mi.dy = static_cast<LONG>((screen.y * 65535 + height / 2) / (height - 1));
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
    ::SendInput(1, &input, sizeof(input));
}

// Sends one half of a keystroke to whichever window has the keyboard. Each press needs a matching
// call with up set, or the key stays down for the whole desktop.
void SendKey(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ::SendInput(1, &input, sizeof(input));
}

}  // namespace

HWND WindowDriver::WaitForWindow(const std::function<HWND()>& found,
                                 std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The check comes before the clock is read, so even a limit of zero looks once. The steady
    // clock keeps the limit right when the system time is changed.
    do {
        if (HWND window = found())
            return window;
        std::this_thread::sleep_for(kPoll);
    } while (std::chrono::steady_clock::now() < end);
    return nullptr;
}

bool WindowDriver::WaitFor(const std::function<bool()>& condition,
                           std::chrono::milliseconds limit) {
    // Borrows the desktop window as a handle that is not null, to stand for true; nothing is done
    // with it.
    return WaitForWindow([&] { return condition() ? ::GetDesktopWindow() : nullptr; }, limit) !=
           nullptr;
}

HWND WindowDriver::DialogWith(int controlId) {
    for (HWND dialog : Dialogs()) {
        if (::GetDlgItem(dialog, controlId))
            return dialog;
    }
    return nullptr;
}

// Matches part of the text of the dialog's labels, which is where a message box keeps its message.
// An empty text matches the first dialog found.
HWND WindowDriver::BoxSaying(const std::string& text) {
    for (HWND dialog : Dialogs()) {
        if (StaticTexts(dialog).find(text) != std::string::npos)
            return dialog;
    }
    return nullptr;
}

HWND WindowDriver::DialogTitled(const std::string& title) {
    for (HWND dialog : Dialogs()) {
        // The whole title has to match, unlike the partial match in BoxSaying.
        if (Text(dialog) == title)
            return dialog;
    }
    return nullptr;
}

// Finds the dialogs opened on behalf of one window. A null owner gives those that have none.
std::vector<HWND> WindowDriver::DialogsOwnedBy(HWND owner) {
    std::vector<HWND> owned;
    for (HWND dialog : Dialogs()) {
        if (::GetWindow(dialog, GW_OWNER) == owner)
            owned.push_back(dialog);
    }
    return owned;
}

std::string WindowDriver::Text(HWND window) {
    // Zeroed, so a window that does not answer within two seconds, or is hung, gives an empty
    // string instead of blocking the caller. At most 1023 characters are taken.
    wchar_t text[1024] = {};
    // WM_GETTEXT is carried between programs; GetWindowText is not, for controls.
    ::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                          SMTO_ABORTIFHUNG, 2000, nullptr);
    return Narrow(text);
}

std::string WindowDriver::ItemText(HWND dialog, int id) {
    HWND item = ::GetDlgItem(dialog, id);
    // A missing control and an empty one both give an empty string.
    return item ? Text(item) : std::string();
}

std::string WindowDriver::StaticTexts(HWND window) {
    std::string texts;
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM out) -> BOOL {
            // The enumeration also goes down into children of children. Each label ends in a
            // newline, so the texts of two labels never run together.
            if (ClassOf(child) == "Static")
                *reinterpret_cast<std::string*>(out) += Text(child) + "\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

bool WindowDriver::ItemEnabled(HWND dialog, int id) {
    HWND item = ::GetDlgItem(dialog, id);
    // A control that does not exist counts as disabled.
    return item && ::IsWindowEnabled(item);
}

void WindowDriver::ClickAt(HWND window, POINT client) {
    ::MapWindowPoints(window, nullptr, &client, 1);
    // The point was turned from client to screen coordinates in place, in this function's own
    // copy.
    ClickScreen(client);
}

void WindowDriver::ClickScreen(POINT screen) {
    // The press goes where the pointer is, so it waits until the system
    // reports the pointer at the point; a move is sent again if it was lost.
    const auto there = [screen] {
        POINT at{};
        return ::GetCursorPos(&at) && at.x == screen.x && at.y == screen.y;
    };
    // Up to five moves with a second's wait each. If the pointer never arrives, the press is sent
    // all the same, wherever the pointer is.
    for (int attempt = 0; attempt < 5; ++attempt) {
        SendMouse(MOUSEEVENTF_MOVE, screen);
        if (WaitFor(there, std::chrono::milliseconds(1000)))
            break;
    }
    SendMouse(MOUSEEVENTF_LEFTDOWN, screen);
    // Without the move flag these two events do not shift the pointer; the point passed along has
    // no effect.
    SendMouse(MOUSEEVENTF_LEFTUP, screen);
}

void WindowDriver::Click(HWND control) {
    RECT area{};
    ::GetClientRect(control, &area);
    // A client area starts at 0,0, so half its right and bottom edges is its middle.
    POINT middle{area.right / 2, area.bottom / 2};
    ::MapWindowPoints(control, nullptr, &middle, 1);
    // As a user does, the click waits until the control's window is the one on
    // top at that point: a window can be listed before it is on the screen.
    // (Under Wine the point finds only top-level windows of other programs.) A
    // window that stays covered is clicked all the same; one that has gone is
    // not, for the click would fall on whatever lay beneath it.
    HWND top = ::GetAncestor(control, GA_ROOT);
    WaitFor(
        [control, top, middle] {
            // A control that has gone also ends the wait, so no time is spent on it; the check
            // after the wait tells the two outcomes apart. The point usually hits a child window,
            // so its top-level window is what gets compared.
            return !::IsWindow(control) || ::GetAncestor(::WindowFromPoint(middle), GA_ROOT) == top;
        },
        kHitLimit);
    if (::IsWindow(control))
        ClickScreen(middle);
}

std::string WindowDriver::Describe() {
    std::string text;
    POINT at{};
    ::GetCursorPos(&at);
    // Can be null, as can the foreground window; their texts then come out empty.
    HWND under = ::WindowFromPoint(at);
    text += "pointer at " + std::to_string(at.x) + "," + std::to_string(at.y) + " over \"" +
            Text(under) + "\" (" + ClassOf(under) + ")\nforeground \"" +
            Text(::GetForegroundWindow()) + "\"\n";
    ::EnumWindows(
        [](HWND window, LPARAM out) -> BOOL {
            // Hidden top-level windows are left out with their children, but a hidden child of a
            // visible window is listed and marked as such.
            if (!::IsWindowVisible(window))
                return TRUE;
            *reinterpret_cast<std::string*>(out) += "window " + DescribeWindow(window);
            ::EnumChildWindows(
                window,
                [](HWND child, LPARAM out) -> BOOL {
                    *reinterpret_cast<std::string*>(out) += "  " + DescribeWindow(child);
                    return TRUE;
                },
                out);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

void WindowDriver::ClickItem(HWND dialog, int id) {
    // If the dialog has no such control the handle is null, and Click then sends nothing.
    Click(::GetDlgItem(dialog, id));
}

// The line counts from 0 over the whole list, not from the first one showing. It has to be
// scrolled into view already, since the click goes to a place on the screen.
void WindowDriver::ClickListLine(HWND dialog, int id, int line) {
    HWND list = ::GetDlgItem(dialog, id);
    const LRESULT height = ::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    const LRESULT top = ::SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    RECT area{};
    ::GetClientRect(list, &area);
    ClickAt(list, POINT{area.right / 2, static_cast<LONG>((line - top) * height + height / 2)});
}

// Alt goes down before the key and comes up after it, so the program sees the key while Alt is
// held.
void WindowDriver::PressKey(WORD key, bool alt) {
    if (alt)
        SendKey(VK_MENU, false);
    SendKey(key, false);
    SendKey(key, true);
    if (alt)
        SendKey(VK_MENU, true);
}

void WindowDriver::Activate(HWND window) {
    // A click on the window's own area, clear of its controls' middles.
    ClickAt(window, POINT{2, 2});
    ::SetForegroundWindow(window);
    // Input sent next goes to the foreground window, so this waits for the switch. The outcome is
    // not passed on to the caller.
    WaitFor([window] { return ::GetForegroundWindow() == window; });
}

WindowDriver::Picture WindowDriver::Photograph(HWND window) {
    // The program draws on its own schedule; give it a moment to reach the screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The picture is cut from the screen at this frame, so it includes the title bar and also
    // anything that covers the window.
    RECT area{};
    ::GetWindowRect(window, &area);
    Picture picture;
    picture.width = area.right - area.left;
    picture.height = area.bottom - area.top;
    // A window that has gone leaves the frame at zero; the picture then has no rows.
    if (picture.width <= 0 || picture.height <= 0)
        return picture;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = picture.height;  // bottom-up, as a bitmap file keeps it
    info.bmiHeader.biPlanes = 1;
    // Three bytes a pixel, in the order blue, green, red, with each row padded to a multiple of
    // four bytes.
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Kept so that it can be selected back later: a bitmap cannot be deleted while a device
    // context holds it.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, picture.width, picture.height, screen, area.left, area.top, SRCCOPY);
    ::GdiFlush();
    const auto* begin = static_cast<const unsigned char*>(bits);
    // The bits belong to the bitmap and go with it, so they are copied before the clean-up. They
    // may be read only after the flush, as GDI can hold drawing calls back. RowBytes has to
    // include the row padding.
    picture.rows.assign(begin, begin + picture.RowBytes() * picture.height);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return picture;
}

// Gives the share of nearly black pixels, from 0 to 1. A picture without area counts as wholly
// dark.
double WindowDriver::Picture::DarkShare() const {
    if (width <= 0 || height <= 0)
        return 1.0;
    long dark = 0;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = rows.data() + static_cast<std::size_t>(y) * RowBytes();
        for (int x = 0; x < width; ++x) {
            // Steps by pixel within the row's width, so the padding at its end is not counted.
            const unsigned char* pixel = row + 3 * x;
            // All three colours must be below 32: (31, 31, 31) is dark, while a pure blue of 32 is
            // not.
            if (pixel[0] < 32 && pixel[1] < 32 && pixel[2] < 32)
                ++dark;
        }
    }
    return static_cast<double>(dark) / (static_cast<double>(width) * height);
}

WindowDriver::Picture WindowDriver::Screenshot(HWND window, const std::string& name) {
    Picture picture = Photograph(window);
    // The picture is taken and returned in either case; this variable only decides whether it is
    // also written to a file.
    const char* folder = std::getenv("KORVANTEL_SCREENSHOTS");
    if (!folder || !*folder)
        return picture;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = picture.width;
    info.biHeight = picture.height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;  // "BM"
    // The pixels follow the two headers directly, at 14 + 40 = 54 bytes.
    header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    header.bfSize = header.bfOffBits + static_cast<DWORD>(picture.rows.size());
    std::string target(folder);
    if (!target.empty() && target[0] == '/')
        target = "Z:" + target;  // a Unix path, as the test runner names it
    std::filesystem::create_directories(target);
    // Binary mode matters: in text mode Windows would write each byte 0x0A as two bytes and shift
    // the pixels after it.
    std::ofstream file(std::filesystem::path(target) / (name + ".bmp"), std::ios::binary);
    file.write(reinterpret_cast<const char*>(&header), sizeof(header));
    file.write(reinterpret_cast<const char*>(&info), sizeof(info));
    // The rows go out unchanged, since Photograph already keeps them bottom-up as the positive
    // height in the header says.
    file.write(reinterpret_cast<const char*>(picture.rows.data()),
               static_cast<std::streamsize>(picture.rows.size()));
    return picture;
}

}  // namespace wintest
