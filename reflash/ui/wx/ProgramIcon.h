// The program's icon (128): a touchpad with its two buttons and a downward
// arrow for new firmware, drawn at the size asked for.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>

namespace korui {

wxBitmap ProgramIconBitmap(int size);
wxIconBundle ProgramIcons();

}  // namespace korui
