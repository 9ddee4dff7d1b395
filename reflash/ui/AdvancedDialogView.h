// What the advanced dialog's presenter needs of its window.
#pragma once

#include <string>

class AdvancedDialogView {
public:
    virtual ~AdvancedDialogView() = default;

    virtual void SetControlText(int id, const std::string& text) = 0;
    // List boxes (1009 devices, 1026 images).
    virtual void ClearList(int id) = 0;
    virtual void AddListLine(int id, const std::string& text) = 0;
    virtual void SelectListLine(int id, int line) = 0;
    virtual int SelectedListLine(int id) = 0;  // -1 when none
    virtual void EndDialog(int result) = 0;
    virtual void* Owner() = 0;
};
