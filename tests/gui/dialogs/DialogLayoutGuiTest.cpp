// The dialogs as a user sees them: texts that fit their controls in several
// languages, the progress bar as high as its template says, no maximise box,
// and boxes owned by the dialog they come from.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/resources/LinuxResources.h"
#include "reflash/app/AppText.h"
#include "reflash/res/ProgramResources.h"
#include "reflash/ui/DialogIds.h"
#include "reflash/ui/wx/AboutDialogWindow.h"
#include "reflash/ui/wx/AdvancedDialogWindow.h"
#include "reflash/ui/wx/MainDialogWindow.h"
#include "reflash/ui/wx/TemplateProgress.h"
#include "reflash/ui/wx/WxDialogMode.h"
#include "tests/gui/dialogs/DialogDriver.h"
#include "tests/gui/dialogs/WxAppFixture.h"
// Xlib last: its macros clash with names in the headers above.
#include "tests/support/XUser.h"  // NOLINT

namespace {

using namespace dlg;
using apptest::FakeDeviceInfo;
using guitest::DialogDriver;

// The about item of the main window's menu.
constexpr int kAboutCommand = wxID_HIGHEST + IDM_ABOUTBOX;

std::string Narrow(const wxString& text) {
    return std::string(text.utf8_str());
}

// Whether `label`'s text fits its control as a static text of the template
// system shows it: broken into lines at spaces where the control is high
// enough for more than one line, no word wider than the control.
::testing::AssertionResult FitsItsControl(wxStaticText& label) {
    const wxString text = label.GetLabelText();
    // A label centred in a frame shows what both it and the frame hold.
    const bool framed = dynamic_cast<wxPanel*>(label.GetParent()) != nullptr;
    const wxSize room(label.GetSize().x,
                      framed ? std::min(label.GetParent()->GetClientSize().y, label.GetSize().y)
                             : label.GetSize().y);
    // A line is as high as the tallest of its letters; in some scripts they
    // stand above and below the Latin ones.
    int lineHeight = label.GetTextExtent("Ag").y;
    std::vector<wxString> lines(1);
    std::istringstream words(Narrow(text));
    for (std::string word; words >> word;) {
        const wxString w = wxString::FromUTF8(word);
        int wordWidth = 0;
        int wordHeight = 0;
        label.GetTextExtent(w, &wordWidth, &wordHeight);
        lineHeight = std::max(lineHeight, wordHeight);
        if (wordWidth > room.x) {
            return ::testing::AssertionFailure()
                   << "\"" << Narrow(text) << "\": \"" << word << "\" is " << wordWidth
                   << " px wide in " << room.x;
        }
        const wxString joined = lines.back().empty() ? w : lines.back() + " " + w;
        int joinedWidth = 0;
        label.GetTextExtent(joined, &joinedWidth, nullptr);
        if (joinedWidth <= room.x || lines.back().empty())
            lines.back() = joined;
        else
            lines.push_back(w);
    }
    if (!lines.back().empty() && lineHeight > room.y) {
        return ::testing::AssertionFailure() << "\"" << Narrow(text) << "\": a line is "
                                             << lineHeight << " px high in " << room.y;
    }
    const int maxLines = std::max(room.y / std::max(lineHeight, 1), 1);
    if (static_cast<int>(lines.size()) > maxLines) {
        return ::testing::AssertionFailure() << "\"" << Narrow(text) << "\" needs " << lines.size()
                                             << " lines in " << room.x << " x " << room.y << " px";
    }
    return ::testing::AssertionSuccess();
}

// Whether `button`'s label fits: the toolkit clips what is wider than the
// button less its own frame and padding.
::testing::AssertionResult FitsItsControl(wxButton& button) {
    const wxSize needed = button.GetBestSize();
    const wxSize room = button.GetSize();
    if (needed.x <= room.x)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << Narrow(button.GetLabelText()) << "\" needs "
                                         << needed.x << " px in " << room.x;
}

// No control of `dialog` covers another, but for a group box and what it holds.
void ExpectNoOverlaps(wxWindow& dialog) {
    const wxWindowList& controls = dialog.GetChildren();
    for (auto a = controls.begin(); a != controls.end(); ++a) {
        for (auto b = std::next(a); b != controls.end(); ++b) {
            const wxRect ra = (*a)->GetRect();
            const wxRect rb = (*b)->GetRect();
            const bool grouped = (dynamic_cast<wxStaticBox*>(*a) && ra.Contains(rb)) ||
                                 (dynamic_cast<wxStaticBox*>(*b) && rb.Contains(ra));
            EXPECT_TRUE(grouped || !ra.Intersects(rb))
                << "controls " << (*a)->GetId() << " and " << (*b)->GetId() << " overlap: " << ra.y
                << "+" << ra.height << ", " << rb.y << "+" << rb.height;
        }
    }
}

// Every static text and button of the innermost dialog; a failure names each
// that does not fit. The dialog fits on the screen, its controls side by side.
void ExpectTextsFit() {
    DialogDriver::Ui([] {
        EXPECT_LE(DialogDriver::InnermostModal()->GetSize().x, wxGetClientDisplayRect().width)
            << "wider than the screen";
        ExpectNoOverlaps(*DialogDriver::InnermostModal());
        std::vector<wxWindow*> pending = {DialogDriver::InnermostModal()};
        while (!pending.empty()) {
            wxWindow* window = pending.back();
            pending.pop_back();
            if (!window)
                continue;
            if (auto* label = dynamic_cast<wxStaticText*>(window)) {
                EXPECT_TRUE(FitsItsControl(*label)) << "control " << label->GetId();
            } else if (auto* button = dynamic_cast<wxButton*>(window)) {
                EXPECT_TRUE(FitsItsControl(*button)) << "control " << button->GetId();
            }
            for (wxWindow* child : window->GetChildren())
                pending.push_back(child);
        }
        return 0;
    });
}

class DialogLayoutGuiTest : public guitest::WxAppFixture {
protected:
    DialogLayoutGuiTest() { WriteImage("VR0002000.img", "TM4417-001"); }
    ~DialogLayoutGuiTest() override { UseLanguage(std::nullopt); }

    // The user's language, as the locale names it.
    void UseLanguage(const std::optional<std::string>& language) {
        if (language)
            setenv("LANGUAGE", language->c_str(), 1);
        else if (m_savedLanguage)
            setenv("LANGUAGE", m_savedLanguage->c_str(), 1);
        else
            unsetenv("LANGUAGE");
        m_resources = platform::MakeLinuxResources(korres::ProgramResources());
        platformScope->resources = m_resources.get();
        CLocalizer::Reset();
    }

    void RunDialogs(const std::function<void()>& script) {
        transports.Next("API").devices = {
            FakeDeviceInfo{3, 0, 0, u"Korvantel TouchPad", 1234567, 4417}};
        korui::WxDialogMode mode(nullptr);
        CKorvantelReflashApp dialogApp(transports, engine, mode);
        DialogDriver::Run([&] { dialogApp.InitInstance(false, {}); }, script);
    }

    std::unique_ptr<platform::Resources> m_resources;
    std::optional<std::string> m_savedLanguage = [] {
        const char* saved = std::getenv("LANGUAGE");
        return saved ? std::optional<std::string>(saved) : std::nullopt;
    }();
};

// Every language's texts fit their controls, as they would in templates that
// translators sized for them: in the main dialog, its about box and the
// advanced dialog.
TEST_F(DialogLayoutGuiTest, TemplateTextsFitTheirControls) {
    struct Case {
        const char* locale;
        LANGID table;  // the string table the locale must pick
    };
    const Case cases[] = {
        {"ar", 0x0401},    {"cs", 0x0405},    {"da", 0x0406},    {"de_DE", 0x0407},
        {"el", 0x0408},    {"en_US", 0x0409}, {"es", 0x0C0A},    {"es_MX", 0x080A},
        {"fi", 0x040B},    {"fr_CA", 0x0C0C}, {"fr", 0x040C},    {"he", 0x040D},
        {"hr", 0x041A},    {"hu", 0x040E},    {"id", 0x0421},    {"it", 0x0410},
        {"ja", 0x0411},    {"ko", 0x0412},    {"nb", 0x0414},    {"nl", 0x0413},
        {"pl", 0x0415},    {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"ro", 0x0418},
        {"ru", 0x0419},    {"sk", 0x041B},    {"sl", 0x0424},    {"sv", 0x041D},
        {"th", 0x041E},    {"tr", 0x041F},    {"zh_CN", 0x0804}, {"zh_HK", 0x0C04},
        {"zh_TW", 0x0404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        UseLanguage(c.locale);
        ASSERT_EQ(CLocalizer::GetBestLanguageMatch(), c.table);
        const std::string language = c.locale;
        RunDialogs([language] {
            ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
            ExpectTextsFit();
            DialogDriver::Screenshot("layout-main-" + language);
            DialogDriver::Command(kAboutCommand);
            ASSERT_TRUE(DialogDriver::WaitForModal<korui::AboutDialogWindow>());
            ExpectTextsFit();
            DialogDriver::Screenshot("layout-about-" + language);
            DialogDriver::Click(IDOK_BUTTON);
            ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
            DialogDriver::Click(IDC_ADVANCED);
            ASSERT_TRUE(DialogDriver::WaitForModal<korui::AdvancedDialogWindow>());
            DialogDriver::Select(IDC_DEVICE_LIST, 0);
            DialogDriver::Select(IDC_FW_FILES, 0);
            ExpectTextsFit();
            DialogDriver::Screenshot("layout-advanced-" + language);
            DialogDriver::Click(IDCANCEL_BUTTON);
            ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
            DialogDriver::Click(IDCANCEL_BUTTON);
        });
    }
}

// Where every text fits the template as it stands, nothing moves: English
// keeps the templates' sizes and positions.
TEST_F(DialogLayoutGuiTest, EnglishKeepsTheTemplatesSizes) {
    UseLanguage("en_US");
    // The dialog's client area and one control, placed and as the template says.
    struct Placement {
        wxSize client, clientInTemplate;
        wxRect control, controlInTemplate;
    };
    auto placement = [](int width, int height, int id, wxRect inTemplate) {
        return DialogDriver::Ui([=] {
            auto* dialog = dynamic_cast<korui::TemplateDialog*>(DialogDriver::InnermostModal());
            const wxRect t = inTemplate;
            return Placement{
                dialog->GetClientSize(), dialog->DialogRect(0, 0, width, height).GetSize(),
                dialog->FindWindow(id)->GetRect(), dialog->DialogRect(t.x, t.y, t.width, t.height)};
        });
    };
    RunDialogs([&] {
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
        const Placement main = placement(177, 107, IDC_ADVANCED, wxRect(120, 86, 50, 14));
        EXPECT_EQ(main.client, main.clientInTemplate);
        EXPECT_EQ(main.control, main.controlInTemplate);
        DialogDriver::Click(IDC_ADVANCED);
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::AdvancedDialogWindow>());
        const Placement advanced = placement(300, 153, IDC_DEVICE_LIST, wxRect(47, 7, 195, 39));
        EXPECT_EQ(advanced.client, advanced.clientInTemplate);
        EXPECT_EQ(advanced.control, advanced.controlInTemplate);
        DialogDriver::Click(IDCANCEL_BUTTON);
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
        DialogDriver::Click(IDCANCEL_BUTTON);
    });
}

// The rows of the bar's column that the bar paints, read back from the X server.
int PaintedRows(const wxRect& onScreen) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    // One column a quarter into the bar, with a pixel of the dialog above and below.
    const int x = onScreen.x + onScreen.width / 4;
    XImage* column = XGetImage(display, DefaultRootWindow(display), x, onScreen.y - 1, 1,
                               static_cast<unsigned>(onScreen.height + 2), AllPlanes, ZPixmap);
    int painted = -1;
    if (column) {
        const unsigned long background = XGetPixel(column, 0, 0);
        painted = 0;
        for (int y = 1; y <= onScreen.height; ++y)
            painted += XGetPixel(column, 0, y) != background ? 1 : 0;
        XDestroyImage(column);
    }
    XCloseDisplay(display);
    return painted;
}

TEST_F(DialogLayoutGuiTest, ProgressBarHasTheTemplatesHeightOnScreen) {
    RunDialogs([] {
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
        const auto [templateHeight, onScreen] = DialogDriver::Ui([] {
            auto* main = dynamic_cast<korui::MainDialogWindow*>(DialogDriver::InnermostModal());
            auto* bar = dynamic_cast<korui::TemplateProgress*>(main->FindWindow(IDC_PROGRESS));
            bar->Enable();
            bar->SetValue(50);
            main->Raise();
            main->Update();
            return std::make_pair(main->DialogRect(7, 69, 163, 14).height,
                                  wxRect(bar->GetScreenPosition(), bar->GetSize()));
        });
        EXPECT_EQ(onScreen.height, templateHeight);
        EXPECT_TRUE(DialogDriver::WaitFor([&] { return PaintedRows(onScreen) >= templateHeight; }))
            << "the bar paints " << PaintedRows(onScreen) << " of " << templateHeight << " rows";
        DialogDriver::Click(IDCANCEL_BUTTON);
    });
}

TEST_F(DialogLayoutGuiTest, MainDialogOffersNoMaximise) {
    RunDialogs([] {
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
        EXPECT_FALSE(DialogDriver::Ui(
            [] { return DialogDriver::InnermostModal()->HasFlag(wxMAXIMIZE_BOX); }));
        // What a window manager reads: the Motif hints' functions and decorations.
        testsupport::XUser user;
        const auto window = user.WaitForWindow("Korvantel Reflash");
        ASSERT_TRUE(window);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const Atom hints = XInternAtom(user.Raw(), "_MOTIF_WM_HINTS", False);
        ASSERT_EQ(XGetWindowProperty(user.Raw(), *window, hints, 0, 5, False, hints, &type, &format,
                                     &count, &after, &data),
                  Success);
        ASSERT_TRUE(data && count >= 3) << "no Motif hints: the window manager decides alone";
        const auto* words = reinterpret_cast<const unsigned long*>(data);
        constexpr unsigned long kFunctions = 1, kDecorations = 2;
        constexpr unsigned long kFuncMaximise = 0x10, kDecorMaximise = 0x40;
        EXPECT_TRUE((words[0] & kFunctions) && !(words[1] & kFuncMaximise)) << words[1];
        EXPECT_TRUE((words[0] & kDecorations) && !(words[2] & kDecorMaximise)) << words[2];
        XFree(data);
        DialogDriver::Click(IDCANCEL_BUTTON);
    });
}

// The windows' own boxes, with a file picker that answers at once.
class PickingUserInterface : public platform::UserInterface {
public:
    PickingUserInterface(platform::UserInterface& boxes, std::string pick)
        : m_boxes(boxes), m_pick(std::move(pick)) {}
    int MessageBox(std::string_view text, std::string_view caption, std::uint32_t style) override {
        return m_boxes.MessageBox(text, caption, style);
    }
    std::optional<std::string> OpenFileDialog(std::string_view, std::string_view) override {
        return m_pick;
    }
    void SetWaitCursor(bool on) override { m_boxes.SetWaitCursor(on); }

private:
    platform::UserInterface& m_boxes;
    std::string m_pick;
};

TEST_F(DialogLayoutGuiTest, BoxFromTheAdvancedDialogIsOwnedByIt) {
    PickingUserInterface picker(*m_boxes, temp.File("missing.img"));
    platformScope->ui = &picker;
    RunDialogs([] {
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
        DialogDriver::Click(IDC_ADVANCED);
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::AdvancedDialogWindow>());
        DialogDriver::Click(IDC_BROWSE);
        ASSERT_TRUE(DialogDriver::WaitFor([] {
            wxDialog* box = DialogDriver::InnermostModal();
            return box && !dynamic_cast<korui::TemplateDialog*>(box);
        })) << "no box for a file that does not exist";
        EXPECT_TRUE(DialogDriver::Ui([] {
            wxWindow* owner = DialogDriver::InnermostModal()->GetParent();
            return dynamic_cast<korui::AdvancedDialogWindow*>(owner) != nullptr;
        }));
        ASSERT_TRUE(DialogDriver::AnswerBox(wxID_OK));
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::AdvancedDialogWindow>());
        DialogDriver::Click(IDCANCEL_BUTTON);
        ASSERT_TRUE(DialogDriver::WaitForModal<korui::MainDialogWindow>());
        DialogDriver::Click(IDCANCEL_BUTTON);
    });
}

}  // namespace
