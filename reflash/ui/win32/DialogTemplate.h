// What the dialog layout needs of a DIALOGEX template: the dialog's size, the
// point size of its font and each control's place, all in dialog units, in
// the template's order (the order in which the system makes the controls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korwin {

struct DialogUnitsRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct DialogTemplate {
    DialogUnitsRect size;  // x and y as the template gives them
    int pointSize = 0;     // 0: the template names no font
    std::vector<DialogUnitsRect> controls;
};

// The template read from its bytes; nothing when they are no whole DIALOGEX.
std::optional<DialogTemplate> ReadDialogTemplate(const unsigned char* bytes, std::size_t size);

}  // namespace korwin
