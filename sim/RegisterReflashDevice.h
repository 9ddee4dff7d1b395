// The emulator's register-level face: a reflash device that reaches the
// emulated touchpad's registers directly, with the transport traits (attention,
// block access, combined writes, reboot requirement) chosen by the test.
#pragma once

#include <set>
#include <string>

#include "reflash/engine/ReflashDevice.h"
#include "sim/RegisterDevice.h"

namespace sim {

// The defaults describe a transport with attention and a working backdoor that needs no reboot and
// has neither block access nor combined writes. The device keeps its own copy, so changing the
// caller's struct after construction has no effect.
struct RegisterFaceOptions {
    bool supportsAttention = true;
    // The constructor copies this and combinedWrite into the base class's flags.
    bool blockAccess = false;
    bool combinedWrite = false;
    bool rebootRequired = false;
    DWORD driverCapableCode = 0;  // what IsDriverReflashCapable answers
    bool deviceCapable = true;
    // When false, BeginRMIBackdoor returns FALSE but still counts the call.
    bool backdoorWorks = true;
    // Counted in the model's time, so Touchpad on a virtual clock lets it pass without a real
    // wait.
    std::uint32_t attentionTimeoutMs = 3000;
    DWORD longestWrite = 0xFFFF;  // what LongestRegisterWrite answers
    // Compared with the first three bytes of a configuration, so an entry of any other length
    // never matches.
    std::set<std::string> protocols = {"PS2", "SB2", "SPB", "I2C", "USB", "SPI"};
};

class RegisterReflashDevice : public CReflashDevice {
public:
    RegisterReflashDevice(RegisterDevice& device, RegisterFaceOptions options = {},
                          BOOL eraseBeforeWrite = TRUE);

    DWORD Connect() override { return 0; }
    BOOL IsRebootRequired() override { return m_options.rebootRequired; }
    DWORD IsDriverReflashCapable(BOOL) override { return m_options.driverCapableCode; }
    BOOL IsDeviceReflashCapable() override { return m_options.deviceCapable; }
    BOOL SelectDevice(DeviceHandle) override { return TRUE; }
    BOOL GetVarnelID(DWORD* id) override;
    DWORD GetBoardID() override;
    BOOL BeginRMIBackdoor() override;
    // True from a successful begin until the next end.
    BOOL IsRMIBackdoorActive() override { return m_backdoorDepth > 0; }
    BOOL EndRMIBackdoor() override;
    BOOL EnumerateDevices(DeviceHandleList& devices, BOOL redetect) override;
    LONG GetDeviceType() override { return 0; }
    DWORD GetConnectionFlags() override { return 0; }
    WideString GetDeviceName() override { return u"Emulated Touchpad"; }
    BOOL WriteRegistersBlock(WORD address, const BYTE* data, WORD length, LONG retries,
                             BOOL command) override;
    BOOL ReadRegistersBlock(WORD address, BYTE* data, WORD length, LONG retries) override;
    BOOL WritePageSelect(BYTE page) override;
    BOOL ReadCommunicationDetails(const BYTE* config) override;
    BOOL SupportsAttention() override { return m_options.supportsAttention; }
    BOOL WaitForAttention(RMIDeviceInfo& record) override;
    BOOL SetRMIMode(LONG mode) override;
    DWORD LongestRegisterWrite() override { return m_options.longestWrite; }

    // What the engine did to the transport.
    int BackdoorBegins() const { return m_backdoorBegins; }
    int BackdoorEnds() const { return m_backdoorEnds; }
    int Redetects() const { return m_redetects; }
    int AttentionWaits() const { return m_attentionWaits; }

private:
    // F01's query base from the device's page description table.
    bool FindF01Query(BYTE& query);

    // Not owned; it must outlive this object.
    RegisterDevice& m_device;
    RegisterFaceOptions m_options;
    // Goes up with each successful begin, and an end sets it to 0 instead of taking one off.
    int m_backdoorDepth = 0;
    int m_backdoorBegins = 0;
    int m_backdoorEnds = 0;
    // Counts only the EnumerateDevices calls that ask for redetection.
    int m_redetects = 0;
    // Counts calls, including those that time out.
    int m_attentionWaits = 0;
};

}  // namespace sim
