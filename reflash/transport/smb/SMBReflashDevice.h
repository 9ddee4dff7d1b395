// The reflash device for a touchpad on the system's SMBus, reached through the
// SMBus driver. The touchpad's registers are seen through eight register
// windows: a map record tells the touchpad which register block a window
// covers, then the window's data moves as one SMBus block. The windows are
// remembered, so a repeated access to the same block costs one transfer.
#pragma once

#include <functional>
#include <memory>

#include "platform/SmbDriver.h"
#include "reflash/engine/ReflashDevice.h"

class CSMBReflashDevice : public CReflashDevice {
public:
    static constexpr DWORD kWindowCount = 8;
    static constexpr BYTE kMapCommandBase = 0x80;
    static constexpr DWORD kSendsPerTransfer = 3;

    // busAddress 0 reads "RMIBusAddress" from the registry at Connect. A null
    // driver means the default platform's SMBus driver, looked up at Connect.
    CSMBReflashDevice(BYTE busAddress, DWORD rebootRequired, BOOL eraseBeforeWrite,
                      platform::SmbDriver* driver = nullptr);
    ~CSMBReflashDevice() override;

    DWORD Connect() override;
    void Close() override {}
    BOOL IsRebootRequired() override { return m_dwRebootRequired ? TRUE : FALSE; }
    DWORD IsDriverReflashCapable(BOOL /*strict*/) override { return 0; }
    BOOL IsDeviceReflashCapable() override { return TRUE; }
    BOOL SelectDevice(DeviceHandle /*handle*/) override { return TRUE; }
    BOOL GetVarnelID(DWORD* id) override;
    DWORD GetBoardID() override { return 0; }
    void OnFlashEnabled() override {}
    BOOL BeginRMIBackdoor() override { return TRUE; }
    BOOL IsRMIBackdoorActive() override { return TRUE; }
    BOOL EndRMIBackdoor() override { return TRUE; }
    BOOL EnumerateDevices(DeviceHandleList& devices, BOOL redetect) override;
    LONG GetDeviceType() override { return 2; }
    DWORD GetConnectionFlags() override;
    WideString GetDeviceName() override;
    BOOL WriteRegistersBlock(WORD address, const BYTE* data, WORD length, LONG retries,
                             BOOL command) override;
    BOOL ReadRegistersBlock(WORD address, BYTE* data, WORD length, LONG retries) override;
    BOOL WritePageSelect(BYTE page) override;
    BOOL ReadCommunicationDetails(const BYTE* config) override;
    BOOL SupportsAttention() override { return FALSE; }
    BOOL WaitForAttention(RMIDeviceInfo& /*record*/) override { return TRUE; }
    BOOL SetRMIMode(LONG /*mode*/) override { return TRUE; }
    // One SMBus block transfer; longer register blocks are never split.
    DWORD LongestRegisterWrite() override { return platform::SmbRequest::kMaxData; }

    // The driver call, sent up to three times until the driver answers status 0.
    BOOL SmbTransfer(platform::SmbRequest& request);
    // count is at most 32.
    BOOL SmbBlockWrite(BYTE command, const BYTE* data, DWORD count);
    // Succeeds only when the answer holds at least count bytes; copies count.
    BOOL SmbBlockRead(BYTE command, BYTE* buffer, DWORD count);
    // Maps a window onto length registers from address, unless one already
    // covers exactly them; gives the window's number.
    BOOL MapRegisterWindow(WORD address, BYTE length, DWORD* window);

    BYTE BusAddress() const { return m_byBusAddress; }
    BOOL IsConnected() const { return m_dwConnected ? TRUE : FALSE; }

private:
    // Console notices for an SMBus the user can fix: no access to the adapter,
    // an adapter without block transfers, a kernel driver on the bus address.
    void TellWhyTheDriverIsClosed(const platform::DeviceAccessError& error);
    void TellWhyTheBusIsClosed(const platform::DeviceAccessError& error);

    struct MapSlot {
        WORD address = 0;
        BYTE length = 0;
        BYTE reserved = 0;
    };

    WORD RmiAddress(WORD address) const;
    BOOL AccessWindow(WORD rmiAddress, WORD length, LONG retries,
                      const std::function<BOOL(BYTE window)>& transfer);
    BOOL ReadBusAddressFromRegistry();

    platform::SmbDriver* m_pDriver;
    std::unique_ptr<platform::SmbChannel> m_hDriver;  // invalid until Connect opens it
    BYTE m_byBusAddress;
    DWORD m_dwRebootRequired;
    DWORD m_dwConnected = 0;
    BYTE m_byPage = 0;
    MapSlot m_mapSlots[kWindowCount];
    DWORD m_dwNextSlot = 0;
};
