// Fits a dialog to the texts the user's language puts into its template. The
// templates are English; a longer translation widens its control, and where
// the control would run into its neighbour, the column behind it moves over
// and the dialog grows, as a localized template would be drawn. Controls whose
// right edges line up in the template grow together, and a row of buttons in
// the middle of the dialog stays in its middle. Nothing ever shrinks, so a
// dialog does not jump when a shorter text comes.
#pragma once

#include <windows.h>

namespace korwin {

// Fits every text of the dialog's controls; call after the texts change.
void FitTexts(HWND dialog);

}  // namespace korwin
