// The lens engine's failure: the source, line and platform error of a failed call.
#pragma once

#include <exception>

#include "Lib/KorTypes.h"

class KoraException : public std::exception {
public:
    static constexpr int kMaxText = 1024;

    KoraException(const char* source, int line, DWORD lastError);
    const char* what() const noexcept override { return m_szText; }
    BOOL Flag() const { return m_bFlag; }

private:
    BOOL m_bFlag = 1;
    char m_szText[kMaxText + 1] = {};
};
