// What a reflash is about to write, checked whole before anything is written.
//
// A reflash runs in two phases. Planning reads the image and every sub-device
// and runs every check that can refuse the reflash; it changes nothing in the
// touchpad's flash. Carrying the plan out writes it. Only the planning phase
// can mark a plan checked, and the steps that change the flash (lockdown,
// erase, block writes) refuse to run unless a checked plan is being carried
// out: a check added to the carrying-out phase could only fail after the
// first write, so checks belong to the plan.
#pragma once

#include <vector>

#include "Lib/KorTypes.h"

class CReflashDevice;

// One sub-device as it answered when the plan was checked.
struct PlannedSubDevice {
    WORD firmwareBlockSize = 0;
    WORD firmwareBlockCount = 0;
    WORD configBlockSize = 0;
    WORD configBlockCount = 0;
    BOOL unlocked = FALSE;
    BYTE bootloaderId[2] = {};

    bool operator==(const PlannedSubDevice&) const = default;
};

class CReflashPlan {
public:
    CReflashPlan() = default;
    CReflashPlan(const CReflashPlan&) = delete;
    CReflashPlan& operator=(const CReflashPlan&) = delete;

    bool Checked() const { return m_bChecked; }
    DWORD SubDeviceCount() const { return static_cast<DWORD>(m_subDevices.size()); }
    const PlannedSubDevice& SubDevice(DWORD index) const { return m_subDevices[index]; }

private:
    // Only the planning phase adds sub-devices and marks the plan checked.
    friend class CReflashDevice;

    std::vector<PlannedSubDevice> m_subDevices;
    bool m_bChecked = false;
};
