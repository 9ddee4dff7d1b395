// The system's COM calls behind the component loader, in plain types: the
// system's headers and the program's own fixed-width names cannot meet in one
// source file.
#pragma once

#include <cstdint>
#include <string>

namespace platform::com {

// Result codes in the system's 32-bit form.
using Result = std::int32_t;

// Puts the calling thread into a single-threaded apartment on its first call,
// until the thread ends; later calls answer what the first did.
Result EnterApartment();

struct Creation {
    Result result = 0;
    // Nonzero: the manifest gave no activation context (the system's error),
    // and the object was looked up in the registry alone.
    std::uint32_t activationError = 0;
};

// Creates the object `progId` names, as any server kind, holding one
// reference to the interface whose 16-byte identifier `iid` points at. With a
// manifest path, that manifest's activation context is active around the
// lookup and the creation.
Creation CreateObject(const std::string& manifestPath, const std::string& progId, const void* iid,
                      void** object);

// The component's manifest in `folder` when the library and its manifest are
// both there, else empty. A 32-bit program on a 64-bit system uses the 32-bit
// library, which has its own name.
std::string ManifestBeside(const std::string& folder, bool wow64);

// The same for the running program's own folder, found once per process.
const std::string& KorComManifestPath();

}  // namespace platform::com
