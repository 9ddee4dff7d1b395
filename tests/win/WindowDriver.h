// Drives another program's windows as a user does, from a Windows program run
// under the same Wine: it finds them by what they show, clicks their controls
// with the mouse, types keys, reads their texts and photographs them.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

namespace wintest {

class WindowDriver {
public:
    // How long a window is waited for unless a caller says otherwise.
    static constexpr std::chrono::milliseconds kLimit{30000};
    // How long a click waits for its control to be under the pointer.
    static constexpr std::chrono::milliseconds kHitLimit{5000};

    // Waits until `found` gives a window; null after the limit.
    static HWND WaitForWindow(const std::function<HWND()>& found,
                              std::chrono::milliseconds limit = kLimit);
    static bool WaitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = kLimit);

    // A visible top-level dialog (class #32770) that has a control `controlId`.
    static HWND DialogWith(int controlId);
    // A visible message box whose texts contain `text`.
    static HWND BoxSaying(const std::string& text);
    // Any visible top-level dialog with this title.
    static HWND DialogTitled(const std::string& title);
    // The visible top-level dialogs that `owner` owns (its boxes, its file dialogs).
    static std::vector<HWND> DialogsOwnedBy(HWND owner);

    static std::string Text(HWND window);
    static std::string ItemText(HWND dialog, int id);
    // Every static text of a window's children, one per line.
    static std::string StaticTexts(HWND window);
    static bool ItemEnabled(HWND dialog, int id);
    // The pointer, the window in front and every visible top-level window: what
    // the screen showed when a test's expectation failed.
    static std::string Describe();

    // A left click in the middle of a control (or at a point of it), as the mouse makes it.
    static void Click(HWND control);
    static void ClickAt(HWND window, POINT client);
    static void ClickScreen(POINT screen);
    static void ClickItem(HWND dialog, int id);
    // Clicks a list box's line.
    static void ClickListLine(HWND dialog, int id, int line);
    // Keys to the window in front, as the keyboard types them; `alt` held down.
    static void PressKey(WORD key, bool alt = false);
    // Brings a window to the front, as clicking its caption would.
    static void Activate(HWND window);

    // What the screen shows of a window: 24-bit rows, bottom-up, each padded
    // to 4 bytes, as a bitmap file keeps them.
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<unsigned char> rows;

        int RowBytes() const { return (width * 3 + 3) & ~3; }
        // The share of near-black pixels: about 1 for a window nothing was painted in.
        double DarkShare() const;
    };
    // Photographs the window and saves it as <KORVANTEL_SCREENSHOTS>/<name>.bmp
    // when that is set.
    static Picture Screenshot(HWND window, const std::string& name);

private:
    static Picture Photograph(HWND window);
};

}  // namespace wintest
