// What regsvr32 asks of the server: its classes and their ProgIDs in the
// registry, naming the server's own file, and their removal again.
#pragma once

#include <objbase.h>

#include <string>

namespace korcom {

HRESULT RegisterServer(const std::wstring& modulePath);
// Removes only what RegisterServer wrote; keys already gone are no failure.
HRESULT UnregisterServer();

}  // namespace korcom
