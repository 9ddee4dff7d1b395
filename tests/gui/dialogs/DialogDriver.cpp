/*
 * Gives the thread of a test script hands and eyes in windows that belong to the main thread.
 * Reading goes through Ui and waits for its answer, while Click and Command only queue their work,
 * because a handler may open a modal box and not return until that box is answered. No window
 * pointer is kept between calls: the innermost dialog is looked up again on the main thread when
 * the work runs. Run ties the two threads together and, after a failed script, has the remaining
 * dialogs ended so that the main thread comes back.
 */
#include "tests/gui/dialogs/DialogDriver.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "reflash/ui/wx/TemplateDialog.h"
#include "reflash/ui/wx/TemplateProgress.h"

namespace guitest {

namespace {

// The pause between two probes of WaitFor; with the default limit of 10 s that makes at most about
// 1000 probes.
constexpr std::chrono::milliseconds kPoll{10};

std::string Narrow(const wxString& text) {
    return std::string(text.utf8_str());
}

// Null counts as no box, so AnswerBox can go on polling while no dialog is open.
bool IsMessageBox(wxDialog* dialog) {
    return dialog && !dynamic_cast<korui::TemplateDialog*>(dialog);
}

// The first text of a box that is not a button: its message.
std::string BoxText(wxWindow& box) {
    // Looks at direct children only; a box whose message sits deeper yields an empty string, not a
    // failure.
    for (wxWindow* child : box.GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            return Narrow(text->GetLabel());
    }
    return {};
}

}  // namespace

wxDialog* DialogDriver::InnermostModal() {
    wxDialog* innermost = nullptr;
    // Later windows were opened over earlier ones. A dialog that has ended but
    // whose owner has not yet taken its answer still counts: until it has gone,
    // the window under it is not ready.
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        // A destroyed dialog can stay in the list until the toolkit frees it, hence the check.
        // Whether the dialog is still modal is not asked here, so a caller that needs that must
        // ask itself.
        if (dialog && !dialog->IsBeingDeleted())
            innermost = dialog;
    }
    return innermost;
}

// The pause sleeps on the calling thread, so this is for the script's thread: the main thread has
// to stay free to bring about what is waited for.
bool DialogDriver::WaitFor(const std::function<bool()>& probe, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!Ui(probe)) {
        // The clock is read only after a failed probe, so even a limit of zero gives the probe one
        // chance.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

void DialogDriver::Click(int id) {
    // The id is copied into the closure because Click has returned by the time it runs. The dialog
    // is looked up then, not now, so wait for the right dialog before clicking.
    wxTheApp->CallAfter([id] {
        wxDialog* dialog = InnermostModal();
        auto* button = dialog ? dynamic_cast<wxButton*>(dialog->FindWindow(id)) : nullptr;
        // InnermostModal also returns a dialog that has just ended; without the IsModal test the
        // click would reach a window that has its answer already.
        if (!button || !button->IsEnabled() || !dialog->IsModal()) {
            ADD_FAILURE() << "button " << id
                          << (!button ? " is missing" : " cannot be pressed now");
            return;
        }
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        // If the handler shows a modal box, this call returns only when the box has closed; until
        // then the box's own event loop runs the work the script queues.
        button->GetEventHandler()->ProcessEvent(click);
    });
}

void DialogDriver::Command(int id) {
    // Queued for the same reason as a click: the about command opens a modal dialog, and waiting
    // here would keep the script from ever closing it.
    wxTheApp->CallAfter([id] {
        wxDialog* dialog = InnermostModal();
        if (!dialog) {
            ADD_FAILURE() << "no dialog for command " << id;
            return;
        }
        wxCommandEvent command(wxEVT_MENU, id);
        command.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(command);
    });
}

void DialogDriver::Select(int id, int line) {
    // Waits for the handler to finish, so the script can read the texts that depend on the
    // selection straight afterwards.
    Ui([id, line] {
        wxDialog* dialog = InnermostModal();
        auto* list = dialog ? dynamic_cast<wxListBox*>(dialog->FindWindow(id)) : nullptr;
        if (!list || line >= static_cast<int>(list->GetCount())) {
            ADD_FAILURE() << "no line " << line << " in list " << id;
            return 0;
        }
        // Setting the selection from code sends no event, so the change is announced by hand
        // below.
        list->SetSelection(line);
        wxCommandEvent change(wxEVT_LISTBOX, id);
        change.SetEventObject(list);
        change.SetInt(line);
        list->GetEventHandler()->ProcessEvent(change);
        return 0;
    });
}

std::string DialogDriver::Label(int id) {
    return Ui([id] {
        wxDialog* dialog = InnermostModal();
        wxWindow* control = dialog ? dialog->FindWindow(id) : nullptr;
        // The marker keeps a missing control apart from an empty label: a comparison with "" fails
        // when the control is not there.
        return control ? Narrow(control->GetLabel()) : std::string("<no control>");
    });
}

bool DialogDriver::Enabled(int id) {
    return Ui([id] {
        wxDialog* dialog = InnermostModal();
        wxWindow* control = dialog ? dialog->FindWindow(id) : nullptr;
        // A missing control reads as disabled, so an expectation of false does not prove that the
        // control exists.
        return control && control->IsEnabled();
    });
}

std::string DialogDriver::Title() {
    return Ui([] {
        wxDialog* dialog = InnermostModal();
        return dialog ? Narrow(dialog->GetTitle()) : std::string();
    });
}

std::vector<std::string> DialogDriver::ListLines(int id) {
    return Ui([id] {
        // The texts are copied into plain strings on the main thread; no toolkit object crosses to
        // the script.
        std::vector<std::string> lines;
        wxDialog* dialog = InnermostModal();
        if (auto* list = dialog ? dynamic_cast<wxListBox*>(dialog->FindWindow(id)) : nullptr) {
            for (unsigned i = 0; i < list->GetCount(); ++i)
                lines.push_back(Narrow(list->GetString(i)));
        }
        return lines;
    });
}

int DialogDriver::Gauge(int id) {
    return Ui([id] {
        wxDialog* dialog = InnermostModal();
        auto* gauge =
            dialog ? dynamic_cast<korui::TemplateProgress*>(dialog->FindWindow(id)) : nullptr;
        // A missing bar gives -1, which no test can mistake for a bar standing at 0.
        return gauge ? gauge->GetValue() : -1;
    });
}

std::string DialogDriver::Describe() {
    return Ui([] {
        wxDialog* dialog = InnermostModal();
        return dialog ? "\"" + Narrow(dialog->GetTitle()) + "\": \"" + BoxText(*dialog) + "\""
                      : std::string("no dialog");
    });
}

bool DialogDriver::AnswerBox(int button, SeenBox* seen) {
    if (!WaitFor([] { return IsMessageBox(InnermostModal()); }))
        return false;
    // Boxes live on the stack, so the next one may reuse this one's address:
    // its going is told by its destruction, not by a pointer.
    auto gone = std::make_shared<std::atomic<bool>>(false);
    // Title and text are taken before the press, since the box cannot be read once it has gone.
    // The flag is shared with the handler, which may still run after a wait that timed out.
    Ui([seen, gone] {
        wxDialog* dialog = InnermostModal();
        if (seen)
            *seen =
                SeenBox{Narrow(dialog->GetTitle()), BoxText(*dialog), dialog->GetLayoutDirection()};
        dialog->Bind(wxEVT_DESTROY, [gone, dialog](wxWindowDestroyEvent& event) {
            // Destroy events of child windows travel up to their parent, so the box's own going
            // must be told apart from that of its buttons and texts.
            if (event.GetEventObject() == dialog)
                *gone = true;
            event.Skip();
        });
        return 0;
    });
    Click(button);
    // Waiting for the end of the box keeps the script's next lookup from finding the box it has
    // just answered.
    return WaitFor([gone] { return gone->load(); });
}

void DialogDriver::Screenshot(const std::string& name) {
    const char* folder = std::getenv("KORVANTEL_SCREENSHOTS");
    if (!folder || !*folder)
        return;
    const wxRect area = Ui([] {
        wxDialog* dialog = InnermostModal();
        if (!dialog)
            return wxRect();
        // The picture is cut out of the whole screen, so a window lying over the dialog would be
        // in it.
        dialog->Raise();
        dialog->Refresh();
        dialog->Update();
        // The screen position, not ClientToScreen: that mirrors in a right-to-left box.
        return wxRect(dialog->GetScreenPosition(), dialog->GetClientSize());
    });
    ASSERT_FALSE(area.IsEmpty()) << "nothing to photograph for " << name;
    // The toolkit draws on its own schedule; give it a moment to reach the screen.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::filesystem::create_directories(folder);
    const std::string file = (std::filesystem::path(folder) / (name + ".png")).string();
    // The crop is written as width x height + x + y: a 300 by 200 area at 10, 20 becomes
    // 300x200+10+20. The repage option drops that offset from the saved picture.
    const std::string command = "import -window root -crop " + std::to_string(area.width) + "x" +
                                std::to_string(area.height) + "+" + std::to_string(area.x) + "+" +
                                std::to_string(area.y) + " +repage '" + file + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

void DialogDriver::CloseAllUntil(const std::function<bool()>& finished) {
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (!finished() && std::chrono::steady_clock::now() < end) {
        // Each pass ends at most one dialog, the innermost, because an outer one cannot return
        // while a dialog inside it still runs. The closure captures nothing, so it may run after
        // this method has returned.
        wxTheApp->CallAfter([] {
            wxDialog* dialog = InnermostModal();
            if (dialog && dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void DialogDriver::Run(const std::function<void()>& program, const std::function<void()>& script) {
    std::atomic<bool> programDone{false};
    std::atomic<bool> scriptDone{false};
    // Started first, because program blocks this thread; the script therefore has to wait for its
    // first dialog.
    std::thread driver([&] {
        script();
        // After a failure nobody is going to end the dialogs, so the full wait is skipped and
        // closing starts at once.
        if (!::testing::Test::HasFailure()) {
            EXPECT_TRUE(WaitFor([&] { return programDone.load(); }))
                << "the dialog is still open after the script";
        }
        CloseAllUntil([&] { return programDone.load(); });
        scriptDone = true;
    });
    program();
    // Set only when program has returned, which is what both the wait and the closing loop on the
    // other thread look for.
    programDone = true;
    // The script may still be waiting for answers from this thread.
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (!scriptDone && std::chrono::steady_clock::now() < end) {
        // No dialog runs an event loop any more, so queued work is carried out here; true makes a
        // nested call return quietly.
        wxTheApp->Yield(true);
        wxMilliSleep(1);
    }
    EXPECT_TRUE(scriptDone.load()) << "the script did not finish after the dialog ended";
    // The thread uses the flags and both functions by reference, so it must end before this frame
    // does.
    driver.join();
}

}  // namespace guitest
