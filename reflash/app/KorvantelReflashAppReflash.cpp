// The reflash the main dialog's worker runs: the optional SMBus hand-over,
// the stress test and the retry without erasing.
#include "Lib/Trace.h"
#include "platform/Platform.h"
#include "platform/UserInterface.h"
#include "reflash/app/DialogMode.h"
#include "reflash/app/ExitStatus.h"
#include "reflash/app/KorvantelReflashApp.h"
#include "reflash/app/ReflashOperations.h"
#include "reflash/app/SystemControl.h"
#include "reflash/app/WaitCursor.h"

namespace {

constexpr DWORD kEraseFailed = 15;
constexpr DWORD kHandOverFailed = 1;

}  // namespace

DWORD CKorvantelReflashApp::Reflash(const LONG* handle, const ImageCatalogEntry* image,
                                    ReflashProgressCallback callback, void* context) {
    TRACE_SCOPE(scope, TRACE_ENTRY, "CKorvantelReflashApp::Reflash");
    if (m_storedTitle.empty() && m_mainWindow)
        m_storedTitle = m_mainWindow->GetTitle();
    if (!device || !image)
        return kHandOverFailed;
    if (!m_reflashRefusal.empty())
        return exitstatus::kFlashNotWritable;
    // A device the transport cannot select is not there: the reflash would
    // write to whichever device the transport held before. The list is
    // rebuilt, so the dialog no longer offers it.
    if (!device->SelectDevice(static_cast<DeviceHandle>(*handle))) {
        TRACE_MSG(scope, TRACE_ERROR, "Device %ld cannot be selected: nothing is written.\n",
                  static_cast<long>(*handle));
        CreateDeviceList(TRUE);
        return kDeviceNotSelected;
    }
    CReflashDevice* working = device.get();
    if (smbBusDevice) {
        // The SMBus device must answer before the touchpad is put into its
        // bootloader: one that does not would leave it there for nothing.
        if (smbBusDevice->Connect() != 0 || !m_engine.PrepareHandOver(*device))
            return kHandOverFailed;
        working = smbBusDevice.get();
    }
    working->SetEraseBeforeWrite(eraseFirst);
    working->SetProgressCallback(callback, context);
    DWORD result = 0;
    DWORD remaining = 0;
    {
        WaitCursor wait;
        result = RunStressTest(*working, *image, working == smbBusDevice.get(), remaining);
    }
    if (remaining != 0)
        TRACE_MSG(scope, TRACE_ERROR, "Stress test failed on %u of %u.\n",
                  stressCount - remaining + 1, stressCount);
    working->SetProgressCallback(nullptr, nullptr);
    CreateDeviceList(TRUE);
    return result;
}

DWORD CKorvantelReflashApp::RunStressTest(CReflashDevice& working, const ImageCatalogEntry& image,
                                          BOOL force, DWORD& remaining) {
    ReflashRequest request;
    request.imageBytes = image.data.data();
    request.imageSize = image.size;
    request.imageName = image.name;
    request.imageDate = image.versionText;
    request.force = force;
    BOOL erase = eraseFirst;
    remaining = stressCount;
    DWORD result = 0;
    for (;;) {
        if (stressCount != 0)
            SetStressTitle(stressCount - remaining + 1);
        KeepSystemAwake(TRUE);
        DWORD newFirmwareId = 0;
        result = m_engine.Reflash(working, request, newFirmwareId);
        if (result == kEraseFailed && erase == TRUE) {
            // The erase failed: once more without erasing, and no erasing afterwards.
            erase = FALSE;
            working.SetEraseBeforeWrite(FALSE);
            result = m_engine.Reflash(working, request, newFirmwareId);
        }
        KeepSystemAwake(FALSE);
        if (stressCount == 0 || result != 0)
            break;
        if (--remaining == 0)
            break;
    }
    return result;
}

void CKorvantelReflashApp::SetStressTitle(DWORD run) {
    if (!m_mainWindow)
        return;
    m_mainWindow->SetTitle(FormatAppText("%s - %d of %d", m_storedTitle.c_str(),
                                         static_cast<int>(run), static_cast<int>(stressCount)));
}
