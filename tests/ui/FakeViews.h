// Views that record what the presenters show, safe to call from the worker.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "reflash/ui/AdvancedDialogView.h"
#include "reflash/ui/AdvancedDlg.h"
#include "reflash/ui/KorvantelReflashDlg.h"

namespace uitest {

// Stands in for the windows of the main and advanced dialogs by storing what is shown, mostly in
// maps keyed by control id, for tests to read back. The main view's control setters and its Text
// and Enabled readers share one mutex, so a test can look while another thread reports. The
// advanced view has no lock. The runner makes a fresh one for each run, attaches it, initializes
// the dialog, lets the script play the user and returns the recorded result.
class FakeMainView : public MainDialogView {
public:
    void SetControlText(int id, const std::string& text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        texts[id] = text;
    }
    void EnableControl(int id, bool enable) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        enabled[id] = enable;
    }
    void EnableClose(bool enable) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        closeEnabled = enable;
    }
    void SetProgress(int percent) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            progress.push_back(percent);
        }
        // Runs after the lock is released: the mutex is not recursive, so a callback that called
        // Text or Enabled under it would deadlock.
        if (onProgress)
            onProgress(percent);
    }
    void AddAboutItem(const std::string& text) override { aboutItem = text; }
    std::string GetTitle() override { return title; }
    void SetTitle(const std::string& text) override { title = text; }
    void PostAdvancedClick() override { ++advancedClicksPosted; }
    void ShowAbout() override { ++aboutShown; }
    void* Owner() override { return this; }

    std::string Text(int id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return texts[id];
    }
    bool Enabled(int id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Looks before indexing, because operator[] would insert false and report a control nobody
        // touched as disabled.
        return enabled.count(id) ? enabled[id] : true;
    }

    std::map<int, std::string> texts;
    std::map<int, bool> enabled;
    bool closeEnabled = true;
    std::vector<int> progress;
    std::function<void(int)> onProgress;
    std::string aboutItem;
    std::string title = "Korvantel Reflash";
    int advancedClicksPosted = 0;
    int aboutShown = 0;

private:
    std::mutex m_mutex;
};

class FakeAdvancedView : public AdvancedDialogView {
public:
    void SetControlText(int id, const std::string& text) override { texts[id] = text; }
    void ClearList(int id) override {
        lists[id].clear();
        selection[id] = -1;
    }
    void AddListLine(int id, const std::string& text) override { lists[id].push_back(text); }
    void SelectListLine(int id, int line) override { selection[id] = line; }
    // A list never cleared or selected has no entry and answers -1 too, not the 0 operator[] would
    // insert, which is a valid line.
    int SelectedListLine(int id) override { return selection.count(id) ? selection[id] : -1; }
    void EndDialog(int result) override { ended = result; }
    void* Owner() override { return this; }

    std::map<int, std::string> texts;
    std::map<int, std::vector<std::string>> lists;
    std::map<int, int> selection;
    int ended = 0;
};

// Runs the advanced dialog with a fake view and a scripted body.
class ScriptedAdvancedRunner : public AdvancedDialogRunner {
public:
    int RunAdvancedDialog(CAdvancedDlg& dialog) override {
        // Gone when this call returns, so a script must copy out what its test checks later.
        FakeAdvancedView view;
        dialog.Attach(view);
        dialog.OnInitDialog();
        if (script)
            script(dialog, view);
        ++runs;
        // Still 0 when nothing called EndDialog during the run.
        return view.ended;
    }
    std::function<void(CAdvancedDlg&, FakeAdvancedView&)> script;
    int runs = 0;
};

}  // namespace uitest
