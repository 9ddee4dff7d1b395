// The pointing-device driver as the emulator plays it: it owns one emulated
// touchpad, answers the device properties the reflash relies on, and lets the
// touchpad's registers be read and written while its RMI backdoor is open.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Component.h"

namespace platform {
class Clock;
}

namespace sim {

class EmulatedTouchpad;
class Touchpad;

struct EmulatedDriverParams {
    DWORD driverVersion = 0x10020500;  // v16.2.5.0; 0 plays a driver that is not running
    DWORD handle = 1;                  // the one device's handle
    DWORD deviceType = 2;
    DWORD connectionFlags = 0x20003;
    DWORD deviceFlags = 1;
    DWORD capabilities = platform::korprop::kCapabilityRmiBackdoor;
    DWORD boardIdVersion = 0x09000000;
    bool blockWrites = false;  // offers whole-block register writes
    std::string name = "Korvantel TouchPad";
};

class EmulatedDriver {
public:
    // Handle that names the driver's default device.
    static constexpr DWORD kDefaultHandle = 0xFFFFFFFE;

    EmulatedDriver(Touchpad& touchpad, EmulatedDriverParams params = {});
    // Owns the touchpad of a state file, writing it back each time the
    // backdoor closes (the end of a reflash) and when the driver goes away.
    EmulatedDriver(std::unique_ptr<EmulatedTouchpad> stateFile, EmulatedDriverParams params = {});
    ~EmulatedDriver();
    EmulatedDriver(const EmulatedDriver&) = delete;
    EmulatedDriver& operator=(const EmulatedDriver&) = delete;

    const EmulatedDriverParams& Params() const { return m_params; }
    Touchpad& Device() { return m_touchpad; }
    // Writes the touchpad back to its state file now, if it has one.
    void SaveState();
    // Why the state file cannot be written; empty when it can or there is none.
    std::string StateFileReadOnly() const;

    bool IsDeviceHandle(DWORD handle) const;
    // The handle after `handle` (-1 starts); false after the last.
    bool NextHandle(DWORD& handle) const;
    void Redetect() { ++m_redetections; }
    int Redetections() const { return m_redetections; }
    bool BackdoorOpen() const { return m_backdoor; }

    // Properties of the device; the driver version needs none.
    HRESULT ReadProperty(DWORD id, DWORD& value);
    HRESULT ReadText(DWORD id, std::string& text) const;
    HRESULT WriteProperty(DWORD id, DWORD value);
    HRESULT WriteBlock(DWORD id, WORD address, const BYTE* data, WORD length);

    // The driver over the touchpad of the state file at `path`; null when the
    // file cannot be loaded (`error` says why).
    static std::shared_ptr<EmulatedDriver> OpenStateFile(const std::string& path,
                                                         platform::Clock& clock,
                                                         std::string* error = nullptr);

    // The driver's packed form of a build ID.
    static DWORD PackBuildId(std::uint32_t buildId);

private:
    void WaitUntilIdle();
    HRESULT ReadRegister(DWORD address, DWORD& value);
    HRESULT WriteRegister(DWORD value);

    std::unique_ptr<EmulatedTouchpad> m_stateFile;
    Touchpad& m_touchpad;
    EmulatedDriverParams m_params;
    std::atomic<bool> m_backdoor{false};
    std::atomic<int> m_redetections{0};
};

}  // namespace sim
