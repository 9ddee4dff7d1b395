// The system's headers beside our shared types: they define DWORD, LONG,
// ULONG, HRESULT and WCHAR otherwise (`long`, `wchar_t`), so theirs take other
// names while they are read. Include after every header of ours.
#pragma once

#include "Lib/KorTypes.h"

#define DWORD WinDword
#define LONG WinLong
#define ULONG WinUlong
#define HRESULT WinHresult
#define WCHAR WinWchar
#include <windows.h>
// windows.h first: the common controls build on it.
#include <commctrl.h>
#undef DWORD
#undef LONG
#undef ULONG
#undef HRESULT
#undef WCHAR
