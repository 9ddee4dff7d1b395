// Keeps a state file's flash in step with a running touchpad: every erase,
// block write and lock change is written into the file in place as it
// happens, the way real flash keeps what was written when the power goes.
// The file must be in the form TouchpadState::ToText writes, so every hex
// digit has a fixed place: a process that ends at any moment leaves a file
// that still loads, holding exactly what the flash held.
#pragma once

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/TouchpadCore.h"

namespace sim {

class Touchpad;

class FlashWriteThrough {
public:
    // `text` is the file's whole contents as written. Null when the file
    // cannot be opened for writing or `text` lacks a device's lines.
    static std::unique_ptr<FlashWriteThrough> Attach(const std::string& path,
                                                     const std::string& text, Touchpad& touchpad,
                                                     std::string& error);
    ~FlashWriteThrough();
    FlashWriteThrough(const FlashWriteThrough&) = delete;
    FlashWriteThrough& operator=(const FlashWriteThrough&) = delete;

    // False once a write has failed; later changes are no longer kept.
    bool Ok() const { return m_ok; }

private:
    // Where a device's values start in the file.
    struct Places {
        std::size_t lock = 0;
        std::size_t firmware = 0;
        std::size_t config = 0;
    };

    FlashWriteThrough(Touchpad& touchpad, std::vector<Places> places);
    // False once the file no longer holds what the flash holds.
    bool Write(std::size_t device, FlashPart part, std::size_t offset, std::size_t length);
    void Put(std::size_t position, const std::string& text);

    Touchpad& m_touchpad;
    std::vector<Places> m_places;
    std::fstream m_file;
    bool m_ok = true;
};

}  // namespace sim
