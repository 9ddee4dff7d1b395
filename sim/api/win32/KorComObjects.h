// The emulated driver's objects as the COM server hands them out, in plain
// types: the system's headers and the program's own fixed-width names cannot
// meet in one source file.
#pragma once

#include <cstdint>

namespace korcom {

// Result codes in the system's 32-bit form.
using Result = std::int32_t;

// The classes the server offers, in the order of its class identifiers.
enum class ServedClass { KorAPI, PointingDevice };
inline constexpr int kServedClassCount = 2;

const char* ProgIdOf(ServedClass served);

// A new object of that class over the emulated touchpad of KORVANTEL_EMULATE,
// holding one reference to the interface whose 16-byte identifier `iid`
// points at. Without a usable state file there is no driver to offer.
Result CreateObject(ServedClass served, const void* iid, void** object);

// The server's objects alive now.
long LiveObjects();

}  // namespace korcom
