// The dialogs' templates filled with long translations: after fitting, every
// text fits its control, no two controls that were apart overlap, and all stay
// inside the dialog, left to right and mirrored, at 96, 144 and 192 DPI (the
// dialog told that its monitor has that DPI, as the system tells it).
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
    {"about German",
     100,
     {{103, L"Korvantel TouchPad-Neuprogrammierungsanwendung"},
      {104, L"Version 17.0.8.2 - 13.08.13"}}},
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

// An icon's text names its picture.
bool IsIcon(HWND window) {
    wchar_t name[32] = {};
    ::GetClassNameW(window, name, 32);
    return ::lstrcmpiW(name, L"Static") == 0 &&
           (::GetWindowLongPtrW(window, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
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
    if (text.empty() || IsGroupBox(control) || IsIcon(control))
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

std::vector<HWND> Controls(HWND dialog) {
    std::vector<HWND> controls;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        controls.push_back(child);
    return controls;
}

// What the system tells a dialog that has moved to a monitor of `dpi`.
void MoveToDpi(HWND dialog, UINT dpi) {
    RECT suggested{};
    ::GetWindowRect(dialog, &suggested);
    ::SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
}

LOGFONTW FontOf(HWND window) {
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)), sizeof(font),
                 &font);
    return font;
}

int FontHeight(HWND window) {
    HDC dc = ::GetDC(window);
    HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return metrics.tmHeight;
}

// The templates' heights and point sizes (reflash/res/win/Dialogs.rc).
struct TemplateSize {
    int height;
    int points;
};
TemplateSize SizeOfTemplate(int id) {
    switch (id) {
        case 100:
            return {55, 8};
        case 102:
            return {107, 8};
        default:
            return {153, 9};
    }
}

class FitProbe : public korwin::TemplateDialog {
public:
    // `dpi` 0: as the system made the dialog.
    FitProbe(const Case& c, bool rightToLeft, UINT dpi = 0)
        : TemplateDialog(c.templateId, rightToLeft), m_case(c), m_dpi(dpi) {}

protected:
    bool OnMessage(UINT message, WPARAM, LPARAM) override {
        if (message != WM_INITDIALOG)
            return false;
        if (m_dpi)
            MoveToDpi(Window(), m_dpi);
        const std::vector<HWND> controls = Controls(Window());
        if (m_dpi)
            CheckScaled(controls);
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

    // The template's font at the DPI in every control, and room in the dialog
    // for the template's height in that font's dialog units. (Its frame is
    // made for the new DPI, which the system here does not draw.)
    void CheckScaled(const std::vector<HWND>& controls) {
        const TemplateSize size = SizeOfTemplate(m_case.templateId);
        int height = 0;
        for (HWND control : controls) {
            if (!::SendMessageW(control, WM_GETFONT, 0, 0))
                continue;  // an icon
            EXPECT_EQ(FontOf(control).lfHeight, -::MulDiv(size.points, static_cast<int>(m_dpi), 72))
                << "control " << ::GetDlgCtrlID(control);
            height = FontHeight(control);
        }
        RECT client{};
        ::GetClientRect(Window(), &client);
        EXPECT_GE(client.bottom, ::MulDiv(size.height, height, 8));
    }

    const Case& m_case;
    UINT m_dpi;
};

class TextFitTest : public ::testing::TestWithParam<UINT> {
protected:
    TextFitTest() {
        // The main dialog's progress bar.
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
        ::InitCommonControlsEx(&controls);
    }
};

TEST_P(TextFitTest, LongTranslationsFitWithoutOverlapLeftToRightAndMirrored) {
    for (const Case& c : kCases) {
        for (const bool rightToLeft : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (rightToLeft ? ", mirrored" : ""));
            FitProbe probe(c, rightToLeft, GetParam());
            ASSERT_EQ(probe.RunModal(nullptr), IDOK);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dpi, TextFitTest, ::testing::Values(96u, 144u, 192u),
                         [](const auto& info) { return std::to_string(info.param); });

// Laid out by the dialog at the DPI the system made it for, a dialog is what
// the system made, to the pixel; and there again after a trip to another DPI.
class RoundTripProbe : public korwin::TemplateDialog {
public:
    RoundTripProbe(int templateId, bool rightToLeft, UINT away)
        : TemplateDialog(templateId, rightToLeft), m_away(away) {}

protected:
    bool OnMessage(UINT message, WPARAM, LPARAM) override {
        if (message != WM_INITDIALOG)
            return false;
        const std::vector<HWND> controls = Controls(Window());
        // As the program does once its texts are in; so does each new layout.
        korwin::FitTexts(Window());
        const std::vector<RECT> made = Places(controls);
        const RECT madeFrame = Frame();
        const UINT home = korwin::DpiLayout::DpiOf(Window());
        // The last control, a button, has a text and so a font.
        const LOGFONTW madeFont = FontOf(controls.back());
        MoveToDpi(Window(), m_away);
        EXPECT_NE(FontOf(controls.back()).lfHeight, madeFont.lfHeight);
        MoveToDpi(Window(), home);
        const std::vector<RECT> back = Places(controls);
        for (std::size_t i = 0; i < controls.size(); ++i)
            EXPECT_TRUE(::EqualRect(&made[i], &back[i]))
                << "control " << ::GetDlgCtrlID(controls[i]) << " from (" << made[i].left << ", "
                << made[i].top << ", " << made[i].right << ", " << made[i].bottom << ") to ("
                << back[i].left << ", " << back[i].top << ", " << back[i].right << ", "
                << back[i].bottom << ")";
        const RECT backFrame = Frame();
        EXPECT_TRUE(::EqualRect(&madeFrame, &backFrame));
        EXPECT_EQ(FontOf(controls.back()).lfHeight, madeFont.lfHeight);
        ::EndDialog(Window(), IDOK);
        return true;
    }

private:
    std::vector<RECT> Places(const std::vector<HWND>& controls) {
        std::vector<RECT> places;
        for (HWND control : controls)
            places.push_back(Shown(Window(), control));
        return places;
    }
    RECT Frame() {
        RECT frame{};
        ::GetWindowRect(Window(), &frame);
        return frame;
    }

    UINT m_away;
};

TEST(DpiLayoutTest, AtTheSystemsDpiTheDialogIsLaidOutAsTheSystemMadeIt) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    for (const int id : {100, 102, 105}) {
        for (const bool rightToLeft : {false, true}) {
            SCOPED_TRACE("template " + std::to_string(id) + (rightToLeft ? ", mirrored" : ""));
            RoundTripProbe probe(id, rightToLeft, 192);
            ASSERT_EQ(probe.RunModal(nullptr), IDOK);
        }
    }
}

}  // namespace
