// A magnifier window driven by a script of messages; it records every service
// the dialog asks of it.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "OemModules/KorMagnifier/MagnifierWindow.h"

namespace magnifiertest {

class ScriptedMagnifierWindow : public MagnifierWindow {
public:
    struct Injection {
        UINT flags;
        LONG x;
        LONG y;
        bool operator==(const Injection&) const = default;
    };

    // Plays the part of the message loop: it runs inside DoModal and calls the dialog's handlers.
    // It may be left empty.
    std::function<void(MagnifierWindowEvents&)> script;

    int DoModal(MagnifierWindowEvents& events) override {
        ++modalRuns;
        if (script)
            script(events);
        // The last posted quit code becomes the result; codes passed to EndDialog are just
        // recorded. The codes are not cleared between runs.
        return quitCodes.empty() ? 0 : quitCodes.back();
    }
    void EndDialog(int result) override { endResults.push_back(result); }
    void PostQuitMessage(int code) override { quitCodes.push_back(code); }
    CPoint GetCursorPos() override { return cursor; }
    CRect GetWindowRect() override { return rect; }
    void MoveWindow(const CRect& r, BOOL) override {
        rect = r;
        ++moves;
    }
    // The client area starts at the window's own corner, without a border: (25, 25) becomes (300,
    // 200) with the initial rectangle, which is where the cursor starts.
    CPoint ClientToScreen(CPoint p) override { return {p.x + rect.left, p.y + rect.top}; }
    // Setting a timer again under the same id replaces its interval. No timer fires by itself; the
    // script has to deliver its message.
    void SetTimer(UINT id, UINT ms) override { timers[id] = ms; }
    void KillTimer(UINT id) override { timers.erase(id); }
    void InjectMouseInput(UINT flags, LONG x, LONG y) override {
        injections.push_back({flags, x, y});
    }
    void SetCapture() override { captured = true; }
    void ReleaseCapture() override { captured = false; }
    // Returns the new count, as the Windows call does.
    int ShowCursor(BOOL show) override { return cursorCount += show ? 1 : -1; }

    CPoint cursor{300, 200};
    CRect rect{275, 175, 325, 225};
    int moves = 0;
    int modalRuns = 0;
    std::map<UINT, UINT> timers;
    std::vector<Injection> injections;
    std::vector<int> quitCodes;
    std::vector<int> endResults;
    bool captured = false;
    int cursorCount = 0;
};

}  // namespace magnifiertest
