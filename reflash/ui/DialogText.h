// Texts the dialogs take straight from the program's resources.
#pragma once

#include <string>

#include "Lib/KorTypes.h"

// A string by the platform's ordinary lookup (the user's interface languages),
// not through the program's language choice; empty when missing.
std::string LoadProgramString(UINT id);
