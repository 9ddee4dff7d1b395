// Starts the window toolkit for a program that was not written as a toolkit
// application, and stops it again when the object goes.
#pragma once

namespace platform {

class WxRuntime {
public:
    WxRuntime(int argc, char** argv);
    ~WxRuntime();
    WxRuntime(const WxRuntime&) = delete;
    WxRuntime& operator=(const WxRuntime&) = delete;

    // False when no display could be opened.
    bool Ok() const { return m_ok; }

private:
    bool m_ok = false;
    bool m_owner = false;
};

}  // namespace platform
