#include "reflash/transport/api/KorDevice.h"

#include <cstring>

DWORD KorDevice::ReadPropertyShortcut(DWORD id) const {
    if (!Raw())
        return 0;
    DWORD value = 0;
    if (platform::FAILED(Raw()->ReadProperty(id, &value)))
        return 0;
    return value;
}

bool KorDevice::WritePropertyShortcut(DWORD id, DWORD value) const {
    return Raw() && platform::SUCCEEDED(Raw()->WriteProperty(id, value));
}

std::string KorDevice::ReadStringPropertyShortcut(DWORD id) const {
    if (!Raw())
        return {};
    char buffer[platform::IKorDevice::kStringPropertyBufferSize] = {};
    DWORD length = sizeof(buffer);
    if (platform::FAILED(Raw()->ReadStringProperty(id, buffer, &length)))
        return {};
    // A component that forgets the terminator or overstates the length still
    // yields at most the buffer.
    return std::string(buffer, ::strnlen(buffer, sizeof(buffer)));
}
