/*
 * Checks which answer a wx message box gives for its buttons, its keys and its close box. A box
 * blocks the main thread until it is answered, so the answer has to be arranged before MessageBox
 * is called. Some tests queue a callback that the box's own event loop runs and that sends a
 * button event inside the process. Others start a second thread that acts on the window through
 * the X server. One wx runtime serves the whole suite.
 */
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include <functional>
#include <thread>

#include "platform/posix/wx/WxRuntime.h"
#include "platform/posix/wx/WxUserInterface.h"
#include "tests/support/XUser.h"

namespace {

class WxUserInterfaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static storage keeps the argument strings valid after this function returns.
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
        // CallAfter queues the lambda for the main thread, so a worker may call this too. If no
        // modal box is up yet, the lambda queues itself again, which repeats until one appears.
        wxTheApp->CallAfter([id, inspect] {
            if (!AnswerShownBox(id, inspect))
                AnswerNextBox(id, inspect);
        });
    }

    // Returns false only when no modal dialog exists, which tells the caller to try again.
    static bool AnswerShownBox(wxWindowID id, const std::function<void(wxDialog&)>& inspect) {
        {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* dialog = dynamic_cast<wxDialog*>(w);
                // A dialog that exists but is not yet in its modal loop is passed over, and a
                // later try picks it up.
                if (!dialog || !dialog->IsModal())
                    continue;
                if (inspect)
                    inspect(*dialog);
                auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(id));
                // EXPECT rather than ASSERT, because ASSERT needs a function returning void.
                EXPECT_NE(button, nullptr);
                if (!button)
                    return true;
                wxCommandEvent click(wxEVT_BUTTON, id);
                click.SetEventObject(button);
                // ProcessEvent runs the handlers before it returns. The loop is left straight
                // after, since answering may change the window list being walked.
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
        // Must come before MessageBox, which does not return until the box is answered.
        AnswerNextBox(c.press);
        EXPECT_EQ(ui->MessageBox("Text", "Caption", c.style), c.answer);
    }
}

TEST_F(WxUserInterfaceTest, RightToLeftBoxIsLaidOutFromTheRight) {
    auto ui = platform::CreateWxUserInterface();
    // Starts as a value the test does not expect, so a box that was never inspected fails the
    // check.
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
        // Runs on the main thread, so `done` is written and read by one thread only. `answer` is
        // read after the join.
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

// What a user does to a box from the keyboard or the title bar.
enum class Gesture { Escape, Enter, CloseBox };

// Shows a box on this, the main thread, while another thread acts on it as a
// user would, through the X server. A box that does not go is ended with -1.
int AnswerAsUser(platform::UserInterface& ui, std::uint32_t style, Gesture gesture) {
    // Gives each box its own caption, "Box 1", then "Box 2", so the search by caption cannot match
    // an earlier box.
    static int serial = 0;
    const std::string caption = "Box " + std::to_string(++serial);
    std::thread user([&] {
        testsupport::XUser x;
        const auto box = x.WaitForWindow(caption);
        if (box) {
            if (gesture == Gesture::CloseBox)
                x.Close(*box);
            else
                x.PressKey(*box, gesture == Gesture::Escape ? XK_Escape : XK_Return);
        }
        // A box that never appeared is tested first, so the empty result is not dereferenced.
        // Ending the dialog is queued because wx windows belong to the main thread.
        if (!box || !x.WaitUntilGone(*box, std::chrono::seconds(3))) {
            wxTheApp->CallAfter([] {
                for (wxWindow* w : wxTopLevelWindows) {
                    if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                        d->EndModal(-1);
                }
            });
        }
    });
    const int answer = ui.MessageBox("Text", caption, style);
    // The thread uses `caption` and `gesture` by reference, so it must finish before they go out
    // of scope.
    user.join();
    return answer;
}

TEST_F(WxUserInterfaceTest, KeysAndTheCloseBoxNeverAnswerYes) {
    ASSERT_TRUE(s_runtime->Ok());
    testsupport::XUser probe;
    ASSERT_TRUE(probe.Ok());
    auto ui = platform::CreateWxUserInterface();
    using platform::IDCANCEL;
    using platform::IDNO;
    using platform::IDOK;
    using platform::IDYES;
    struct Case {
        std::uint32_t style;
        Gesture gesture;
        int answer;
    };
    // Escape and the close box give No for Yes/No, Cancel where there is one, and OK when it is
    // the only button. Enter takes the default button: Yes normally, No with MB_DEFBUTTON2.
    const Case cases[] = {
        {platform::MB_YESNO | platform::MB_ICONQUESTION, Gesture::Escape, IDNO},
        {platform::MB_YESNO | platform::MB_ICONQUESTION, Gesture::CloseBox, IDNO},
        {platform::MB_YESNO | platform::MB_ICONQUESTION, Gesture::Enter, IDYES},
        {platform::MB_YESNO | platform::MB_DEFBUTTON2, Gesture::Enter, IDNO},
        {platform::MB_YESNO | platform::MB_RTLREADING | platform::MB_RIGHT, Gesture::Escape, IDNO},
        {platform::MB_YESNOCANCEL, Gesture::Escape, IDCANCEL},
        {platform::MB_YESNOCANCEL, Gesture::CloseBox, IDCANCEL},
        {platform::MB_OKCANCEL, Gesture::Escape, IDCANCEL},
        {platform::MB_OKCANCEL, Gesture::Enter, IDOK},
        {platform::MB_OK | platform::MB_ICONINFORMATION, Gesture::Escape, IDOK},
        {platform::MB_OK, Gesture::CloseBox, IDOK},
    };
    for (const Case& c : cases) {
        // Names the failing case; gestures print as 0 for Escape, 1 for Enter and 2 for CloseBox.
        SCOPED_TRACE("style " + std::to_string(c.style) + ", gesture " +
                     std::to_string(static_cast<int>(c.gesture)));
        EXPECT_EQ(AnswerAsUser(*ui, c.style, c.gesture), c.answer);
    }
}

}  // namespace
