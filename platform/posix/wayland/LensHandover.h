// One lens per Wayland session. Under X11 a new magnifier's window takes the
// focus and the running lens ends on it; under Wayland the running copy's
// overlay keeps the keyboard, and two lenses would stand over each other. So
// the copy that shows a lens holds a lock on a file in the user's runtime
// folder, named after the compositor's socket, and a newcomer ends the holder
// (SIGTERM, which ends a lens as a focus loss does) and waits until it has
// gone, before it takes the screen's picture: the old lens is never in it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace platform {

class LensHandover {
public:
    // The session's lock file in `folder`, for the compositor at `display`
    // (WAYLAND_DISPLAY: a socket name or a path).
    static std::string LockPath(const std::string& folder, const std::string& display);

    // The lock, once the copy that held it has ended: at once when none runs,
    // else after that copy is sent SIGTERM and has let go, within `wait`.
    // Null when the lock cannot be had: no file can be made there, or the
    // running copy did not end in time (`detail` says which).
    static std::unique_ptr<LensHandover> Take(const std::string& path,
                                              std::chrono::milliseconds wait, std::string& detail);

    ~LensHandover();
    LensHandover(const LensHandover&) = delete;
    LensHandover& operator=(const LensHandover&) = delete;

private:
    explicit LensHandover(int fd) : m_fd(fd) {}

    int m_fd;
};

}  // namespace platform
