// The about box on Windows (template 100).
#pragma once

namespace korwin {

// Shows the about box modally over `parent` (an HWND).
void RunAboutDialogWindow(void* parent, bool rightToLeft);

}  // namespace korwin
