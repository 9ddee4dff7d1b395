// Drives the dialogs from a thread of the test while the main thread runs
// them modally: finds the innermost modal window, reads its controls, presses
// its buttons the way a click does, answers message boxes and takes pictures.
#pragma once

#include <gtest/gtest.h>
#include <wx/dialog.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/posix/wx/WxMainThread.h"

namespace guitest {

// A message box as the user saw it.
struct SeenBox {
    std::string caption;
    std::string text;
    wxLayoutDirection direction = wxLayout_Default;
};

class DialogDriver {
public:
    // How long anything may take to appear before the test gives up on it.
    static constexpr std::chrono::milliseconds kLimit{10000};

    // Runs `work` on the main thread and returns its result.
    template <typename Work>
    static auto Ui(Work work) {
        return platform::OnMainThread(work);
    }

    // The innermost dialog that is shown modally or has just ended, or null;
    // main thread only.
    static wxDialog* InnermostModal();

    // Polls `probe` on the main thread until it holds; false after `limit`.
    static bool WaitFor(const std::function<bool()>& probe,
                        std::chrono::milliseconds limit = kLimit);

    // Waits until the innermost modal dialog is a `Window`; when it does not
    // come, the failure names what is shown instead.
    template <typename Window>
    static ::testing::AssertionResult WaitForModal() {
        if (WaitFor([] { return dynamic_cast<Window*>(InnermostModal()) != nullptr; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "shown instead: " << Describe();
    }

    // The innermost dialog's title and first text, for failure messages.
    static std::string Describe();

    // Presses button `id` of the innermost modal dialog as a click does: the
    // handler runs later on the main thread, so a box it opens does not block us.
    // Pressing a missing or disabled button fails the test.
    static void Click(int id);
    // Sends the window's own menu command `id` to the innermost modal dialog.
    static void Command(int id);
    // Selects `line` of list `id` and tells the dialog, as a click on the line does.
    static void Select(int id, int line);

    // Texts and state of controls of the innermost modal dialog.
    static std::string Label(int id);
    static bool Enabled(int id);
    static std::string Title();
    static std::vector<std::string> ListLines(int id);
    static int Gauge(int id);

    // Waits for a message box (a modal dialog that is not one of the program's
    // template dialogs), notes what it shows, presses `button` and waits until it
    // has gone. False when no box came.
    static bool AnswerBox(int button, SeenBox* seen = nullptr);

    // Saves a picture of the innermost modal dialog as `name`.png in the folder
    // named by KORVANTEL_SCREENSHOTS; does nothing when that is not set.
    static void Screenshot(const std::string& name);

    // Ends every modal dialog, innermost first, until `finished` holds; for a
    // test that failed half-way, so the program does not hang.
    static void CloseAllUntil(const std::function<bool()>& finished);

    // Runs `program` (which shows the dialogs modally) on this, the main thread,
    // and `script` on a thread of its own. The script must end the dialogs; if it
    // fails half-way, whatever is still open is closed.
    static void Run(const std::function<void()>& program, const std::function<void()>& script);
};

}  // namespace guitest
