#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include <functional>
#include <thread>

#include "platform/posix/wx/WxRuntime.h"
#include "platform/posix/wx/WxUserInterface.h"

namespace {

class WxUserInterfaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static char name[] = "wx-test";
        static char* argv[] = {name, nullptr};
        s_runtime = new platform::WxRuntime(1, argv);
    }
    static void TearDownTestSuite() {
        delete s_runtime;
        s_runtime = nullptr;
    }

    // Once the box is up, hands it to `inspect` and presses the button with `id`.
    static void AnswerNextBox(wxWindowID id, std::function<void(wxDialog&)> inspect = {}) {
        wxTheApp->CallAfter([id, inspect] {
            if (!AnswerShownBox(id, inspect))
                AnswerNextBox(id, inspect);
        });
    }

    static bool AnswerShownBox(wxWindowID id, const std::function<void(wxDialog&)>& inspect) {
        {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<wxDialog*>(w);
                if (!dialog || !dialog->IsModal())
                    continue;
                if (inspect)
                    inspect(*dialog);
                auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(id));
                EXPECT_NE(button, nullptr);
                if (!button)
                    return true;
                wxCommandEvent click(wxEVT_BUTTON, id);
                click.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(click);
                return true;
            }
            return false;
        }
    }

    static platform::WxRuntime* s_runtime;
};

platform::WxRuntime* WxUserInterfaceTest::s_runtime = nullptr;

TEST_F(WxUserInterfaceTest, AnswersMapToTheBoxButtons) {
    ASSERT_TRUE(s_runtime->Ok());
    auto ui = platform::CreateWxUserInterface();
    struct Case {
        std::uint32_t style;
        wxWindowID press;
        int answer;
    };
    for (const Case& c :
         {Case{platform::MB_OK | platform::MB_ICONINFORMATION, wxID_OK, platform::IDOK},
          Case{platform::MB_YESNO | platform::MB_ICONQUESTION, wxID_YES, platform::IDYES},
          Case{platform::MB_YESNO, wxID_NO, platform::IDNO},
          Case{platform::MB_OKCANCEL, wxID_CANCEL, platform::IDCANCEL}}) {
        AnswerNextBox(c.press);
        EXPECT_EQ(ui->MessageBox("Text", "Caption", c.style), c.answer);
    }
}

TEST_F(WxUserInterfaceTest, RightToLeftBoxIsLaidOutFromTheRight) {
    auto ui = platform::CreateWxUserInterface();
    wxLayoutDirection seen = wxLayout_Default;
    wxString caption;
    AnswerNextBox(wxID_OK, [&](wxDialog& d) {
        seen = d.GetLayoutDirection();
        caption = d.GetTitle();
    });
    ui->MessageBox("\u0641\u0634\u0644", "\u0643\u0648\u0631\u0641\u0627\u0646\u062a\u0644",
                   platform::MB_OK | platform::MB_RTLREADING | platform::MB_RIGHT);
    EXPECT_EQ(seen, wxLayout_RightToLeft);
    EXPECT_EQ(caption, wxString::FromUTF8("\u0643\u0648\u0631\u0641\u0627\u0646\u062a\u0644"));
}

TEST_F(WxUserInterfaceTest, BoxFromAnotherThreadIsShownByTheMainThread) {
    auto ui = platform::CreateWxUserInterface();
    int answer = 0;
    bool done = false;
    std::thread worker([&] {
        AnswerNextBox(wxID_YES);
        answer = ui->MessageBox("From the worker", "Caption", platform::MB_YESNO);
        wxTheApp->CallAfter([&done] { done = true; });
    });
    // The main thread keeps its loop running while the worker waits for its box.
    while (!done) {
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    }
    worker.join();
    EXPECT_EQ(answer, platform::IDYES);
}

}  // namespace
