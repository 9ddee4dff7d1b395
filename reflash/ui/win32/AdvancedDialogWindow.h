// The advanced dialog's window on Windows (template 105).
#pragma once

namespace korwin {

class AdvancedDialogEvents;

// Shows the dialog modally over `parent` (an HWND); its result, 1 (OK) or 2.
int RunAdvancedDialogWindow(void* parent, AdvancedDialogEvents& events, bool rightToLeft);

}  // namespace korwin
