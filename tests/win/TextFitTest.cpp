// The dialogs' templates filled with long translations: after fitting, every
// text fits its control, no two controls that were apart overlap, and all stay
// inside the dialog, left to right and mirrored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "reflash/ui/win32/TemplateDialog.h"
#include "reflash/ui/win32/TextFit.h"

// windows.h (through TemplateDialog.h) first: the common controls build on it.
#include <commctrl.h>

namespace {

struct Case {
    const char* name;
    int templateId;
    std::map<int, std::wstring> texts;
};

const Case kCases[] = {
    {"main German",
     102,
     {{1016, L"Gerät:"},
      {1019, L"Aktuell:"},
      {1021, L"Neu:"},
      {1006, L"&Starten"},
      {2, L"Abbre&chen"},
      {1007, L"&Erweitert..."},
      {1017, L"Korvantel TouchPad"}}},
    {"main Arabic",
     102,
     {{1016, L"الجهاز:"},
      {1019, L"الحالي:"},
      {1021, L"الجديد:"},
      {1006, L"&بدء"},
      {2, L"إ&لغاء الأمر"},
      {1007, L"&خيارات متقدمة..."}}},
    {"main, every label far too long",
     102,
     {{1016, L"A device label longer than its whole row"},
      {1021, L"A new-version label longer than the frame"},
      {1007, L"An advanced button of many, many words"}}},
    {"advanced German",
     105,
     {{1010, L"&Gerät auswählen"},
      {1011, L"&Aktualisieren"},
      {1012, L"Geräteinformationen"},
      {1013, L" FW-ID: 1000, Board-ID: 4417"},
      {1025, L"Firmware-&Dateien"},
      {1014, L"Dateiinformationen"},
      {1015, L" Board-ID: TM4417-001, Erstellt: 12/15/2026  08:57:58"},
      {1, L"&OK"},
      {2, L"Abbre&chen"}}},
    {"advanced Arabic",
     105,
     {{1010, L"تحديد &الجهاز"},
      {1012, L"معلومات الجهاز"},
      {1025, L"&ملفات البرنامج الثابت"},
      {1014, L"معلومات الملف"},
      {1015, L" معرّف اللوحة: TM4417-001، تاريخ الإنشاء: 12/15/2026  08:58:08"}}},
};

std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    ::GetWindowTextW(window, text, 512);
    return text;
}

bool IsGroupBox(HWND window) {
    wchar_t name[32] = {};
    ::GetClassNameW(window, name, 32);
    return ::lstrcmpiW(name, L"Button") == 0 &&
           (::GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// The control's rectangle in the dialog's client area, as the screen shows it.
RECT Shown(HWND dialog, HWND control) {
    RECT rect{};
    ::GetWindowRect(control, &rect);
    RECT client{};
    ::GetClientRect(dialog, &client);
    ::MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
    if (client.left > client.right)
        std::swap(client.left, client.right);
    ::OffsetRect(&rect, -client.left, -client.top);
    return rect;
}

bool Overlap(const RECT& a, const RECT& b) {
    RECT both{};
    return ::IntersectRect(&both, &a, &b) != FALSE;
}

bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// The width one line of the control's text takes, or what its lines take at its width.
bool TextFits(HWND control) {
    const std::wstring text = TextOf(control);
    if (text.empty() || IsGroupBox(control))
        return true;
    RECT box{};
    ::GetClientRect(control, &box);
    HDC dc = ::GetDC(control);
    HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    wchar_t name[32] = {};
    ::GetClassNameW(control, name, 32);
    const bool label = ::lstrcmpiW(name, L"Static") == 0;
    const LONG_PTR style = ::GetWindowLongPtrW(control, GWL_STYLE);
    const bool wraps = label && !(style & SS_CENTERIMAGE);
    RECT need{0, 0, wraps ? box.right : 0, 0};
    ::DrawTextW(dc, text.c_str(), -1, &need,
                DT_CALCRECT | (wraps ? DT_WORDBREAK : DT_SINGLELINE) |
                    ((label && (style & SS_NOPREFIX)) ? DT_NOPREFIX : 0));
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return need.right <= box.right && need.bottom <= box.bottom;
}

class FitProbe : public korwin::TemplateDialog {
public:
    FitProbe(const Case& c, bool rightToLeft)
        : TemplateDialog(c.templateId, rightToLeft), m_case(c) {}

protected:
    bool OnMessage(UINT message, WPARAM, LPARAM) override {
        if (message != WM_INITDIALOG)
            return false;
        std::vector<HWND> controls;
        for (HWND child = ::GetWindow(Window(), GW_CHILD); child;
             child = ::GetWindow(child, GW_HWNDNEXT))
            controls.push_back(child);
        std::map<HWND, RECT> before;
        for (HWND control : controls)
            before[control] = Shown(Window(), control);
        for (const auto& [id, text] : m_case.texts)
            ::SetDlgItemTextW(Window(), id, text.c_str());
        korwin::FitTexts(Window());
        Check(controls, before);
        CheckLinesAndMiddles(controls, before);
        ::EndDialog(Window(), IDOK);
        return true;
    }

private:
    void Check(const std::vector<HWND>& controls, const std::map<HWND, RECT>& before) {
        RECT client{};
        ::GetClientRect(Window(), &client);
        for (HWND a : controls) {
            const int id = ::GetDlgCtrlID(a);
            const RECT ra = Shown(Window(), a);
            EXPECT_TRUE(TextFits(a)) << "control " << id;
            EXPECT_TRUE(Contains(client, ra)) << "control " << id << " leaves the dialog";
            for (HWND b : controls) {
                if (a >= b || Overlap(before.at(a), before.at(b)))
                    continue;
                EXPECT_FALSE(Overlap(ra, Shown(Window(), b)))
                    << "controls " << id << " and " << ::GetDlgCtrlID(b) << " overlap";
            }
        }
    }

    // Right edges that lined up in the template (a column of fields) line up
    // as closely after fitting, and the buttons under the fields (OK and
    // Cancel) stay in the middle of a dialog that grew.
    void CheckLinesAndMiddles(const std::vector<HWND>& controls,
                              const std::map<HWND, RECT>& before) {
        RECT units{0, 0, 3, 0};
        ::MapDialogRect(Window(), &units);
        // A mirrored dialog's text ends on the screen's left.
        const bool mirrored = (::GetWindowLongPtrW(Window(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
        const auto end = [mirrored](const RECT& rect) { return mirrored ? rect.left : rect.right; };
        for (HWND a : controls) {
            for (HWND b : controls) {
                const RECT& wasA = before.at(a);
                const RECT& wasB = before.at(b);
                const LONG was = std::abs(end(wasA) - end(wasB));
                if (a >= b || IsGroupBox(a) || IsGroupBox(b) || was > units.right ||
                    (wasA.top < wasB.bottom && wasB.top < wasA.bottom))
                    continue;
                EXPECT_LE(std::abs(end(Shown(Window(), a)) - end(Shown(Window(), b))), was + 1)
                    << "controls " << ::GetDlgCtrlID(a) << " and " << ::GetDlgCtrlID(b)
                    << " no longer line up";
            }
        }
        if (m_case.templateId != 105)
            return;
        RECT client{};
        ::GetClientRect(Window(), &client);
        const RECT ok = Shown(Window(), ::GetDlgItem(Window(), IDOK));
        const RECT cancel = Shown(Window(), ::GetDlgItem(Window(), IDCANCEL));
        const LONG left = std::min(ok.left, cancel.left);
        const LONG right = std::max(ok.right, cancel.right);
        EXPECT_LE(std::abs(left - (client.right - right)), 1) << "OK and Cancel are off the middle";
    }

    const Case& m_case;
};

TEST(TextFitTest, LongTranslationsFitWithoutOverlapLeftToRightAndMirrored) {
    // The main dialog's progress bar.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    for (const Case& c : kCases) {
        for (const bool rightToLeft : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (rightToLeft ? ", mirrored" : ""));
            FitProbe probe(c, rightToLeft);
            ASSERT_EQ(probe.RunModal(nullptr), IDOK);
        }
    }
}

}  // namespace
