// A program that does nothing but imports, and so loads at start, the DLLs
// KorvantelReflash.exe imported before its window DLLs were delay-loaded:
// advapi32, comctl32, comdlg32, gdi32, hid, ole32, setupapi, shell32, user32
// (and kernel32, msvcrt). The calls are never made.
#include <windows.h>
// windows.h first: the others build on it.
#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <setupapi.h>
#include <shellapi.h>
// The HID class's header is C only.
extern "C" {
#include <hidsdi.h>
}

int main(int argc, char**) {
    if (argc < 1000)
        return 0;
    ::RegCloseKey(nullptr);
    ::InitCommonControls();
    ::GetOpenFileNameW(nullptr);
    ::GetStockObject(0);
    GUID guid;
    ::HidD_GetHidGuid(&guid);
    ::CoUninitialize();
    ::SetupDiDestroyDeviceInfoList(nullptr);
    int count = 0;
    ::CommandLineToArgvW(L"", &count);
    ::MessageBoxW(nullptr, L"", L"", 0);
    return 1;
}
