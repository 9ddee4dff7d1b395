/*
 * Formats the source, line and error number into the fixed buffer, cutting longer text.
 */
#include "OemModules/KorMagnifier/KoraException.h"

#include <cstdio>

KoraException::KoraException(const char* source, int line, DWORD lastError) {
    std::snprintf(m_szText, sizeof m_szText, "Win32 error in %s@%d: %d", source, line,
                  static_cast<int>(lastError));
}
