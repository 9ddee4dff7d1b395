// The class identifiers of the server's classes, in the order of
// korcom::ServedClass. KorCom.dll.manifest names the same ones.
#pragma once

#include <objbase.h>

#include <optional>

#include "sim/api/win32/KorComObjects.h"

namespace korcom {

inline constexpr CLSID kClassIds[kServedClassCount] = {
    // KorCom.KorAPI
    {0x0E1C85FD, 0x9A4D, 0x4AE0, {0xB0, 0x60, 0xC0, 0x93, 0x7B, 0x75, 0xAF, 0x4A}},
    // KorCom.PointingDevice
    {0xD43BCA83, 0xE916, 0x4407, {0x9E, 0xF8, 0x25, 0x60, 0xEE, 0xD4, 0xB9, 0x84}},
};

inline std::optional<ServedClass> ClassOf(REFCLSID clsid) {
    for (int i = 0; i < kServedClassCount; ++i)
        if (IsEqualCLSID(clsid, kClassIds[i]))
            return static_cast<ServedClass>(i);
    return std::nullopt;
}

}  // namespace korcom
