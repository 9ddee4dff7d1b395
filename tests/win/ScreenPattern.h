// The screen of a Windows test program on a desktop of its own: a window over
// all of it shows the known pattern for the whole run, and the screen is read
// back through the desktop's device context.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LensModel.h"

#include <windows.h>

namespace wintest {

using testsupport::PatternPixel;

// Asked once: every pixel compared needs them.
inline int ScreenWidth() {
    static const int width = ::GetSystemMetrics(SM_CXSCREEN);
    return width;
}
inline int ScreenHeight() {
    static const int height = ::GetSystemMetrics(SM_CYSCREEN);
    return height;
}

// What the screen shows without a lens: the pattern, black beyond the screen.
inline std::uint32_t Clean(std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= ScreenWidth() || y >= ScreenHeight())
        return 0;
    return PatternPixel(x, y);
}

inline BITMAPINFO TopDownInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// A window over the whole screen showing the pattern; it never takes the
// activation, so the magnifier keeps it. Its own thread serves its messages.
class PatternWindow {
public:
    PatternWindow() {
        m_thread = std::thread([this] { Run(); });
        while (!m_ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~PatternWindow() {
        ::PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }
    PatternWindow(const PatternWindow&) = delete;
    PatternWindow& operator=(const PatternWindow&) = delete;

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_PAINT) {
            PAINTSTRUCT paint{};
            HDC dc = ::BeginPaint(hwnd, &paint);
            const int width = ScreenWidth();
            const int height = ScreenHeight();
            std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    pixels[static_cast<std::size_t>(y) * width + x] = PatternPixel(x, y);
            BITMAPINFO info = TopDownInfo(width, height);
            ::SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, pixels.data(), &info,
                                DIB_RGB_COLORS);
            ::EndPaint(hwnd, &paint);
            return 0;
        }
        if (message == WM_ERASEBKGND)
            return 1;
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }

    void Run() {
        m_threadId = ::GetCurrentThreadId();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KorvantelTestPattern";
        ::RegisterClassW(&windowClass);
        HWND hwnd = ::CreateWindowExW(
            WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"", WS_POPUP, 0, 0,
            ScreenWidth(), ScreenHeight(), nullptr, nullptr, windowClass.hInstance, nullptr);
        ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        ::UpdateWindow(hwnd);
        m_ready = true;
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0)
            ::DispatchMessageW(&message);
        ::DestroyWindow(hwnd);
        ::UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
    }

    std::thread m_thread;
    DWORD m_threadId = 0;
    volatile bool m_ready = false;
};

// The whole screen as the desktop's device context gives it.
inline std::vector<std::uint32_t> ReadScreen() {
    const int width = ScreenWidth();
    const int height = ScreenHeight();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info = TopDownInfo(width, height);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    ::GdiFlush();
    const auto* from = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = from[i] & 0xFFFFFF;
    ::SelectObject(memory, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return pixels;
}

// Keeps the screen as `name`.bmp in the folder named by KORVANTEL_SCREENSHOTS;
// does nothing when that is not set.
inline void Screenshot(const std::string& name) {
    const char* folder = std::getenv("KORVANTEL_SCREENSHOTS");
    if (!folder || !*folder)
        return;
    const std::vector<std::uint32_t> pixels = ReadScreen();
    BITMAPINFO info = TopDownInfo(ScreenWidth(), ScreenHeight());
    const auto bytes = static_cast<DWORD>(pixels.size() * sizeof(std::uint32_t));
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + bytes;
    std::filesystem::create_directories(folder);
    std::ofstream out(std::filesystem::path(folder) / (name + ".bmp"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(reinterpret_cast<const char*>(pixels.data()), bytes);
}

// Shows the pattern before the first test and takes it away after the last.
class PatternEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_window = std::make_unique<PatternWindow>();
        // Shown once the window's first painting reached the screen.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Shown() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    void TearDown() override { m_window.reset(); }

private:
    static bool Shown() {
        const std::vector<std::uint32_t> shown = ReadScreen();
        for (int y = 0; y < ScreenHeight(); ++y)
            for (int x = 0; x < ScreenWidth(); ++x)
                if (shown[static_cast<std::size_t>(y) * ScreenWidth() + x] != PatternPixel(x, y))
                    return false;
        return true;
    }

    std::unique_ptr<PatternWindow> m_window;
};

}  // namespace wintest
