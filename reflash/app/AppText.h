// The reflash program's texts and message boxes: every string by number in the
// user's language, every box through one function.
#pragma once

#include <string>
#include <string_view>

#include "Lib/KorTypes.h"

using OwnerWindow = void*;

// A localized string by number; empty when it is missing.
std::string LoadAppString(UINT id);

// printf-style filling of a localized format.
std::string FormatAppText(const char* format, ...);

// Shows a box (right to left when the language is) and returns the button chosen.
int AppMessageBox(OwnerWindow owner, std::string_view text, std::string_view caption, UINT type);

// `text` with the caption string `captionId`, the information or the error icon and OK.
void ShowInfo(OwnerWindow context, const std::string& text, UINT captionId);
void ShowError(OwnerWindow context, const std::string& text, UINT captionId);
