// The advanced dialog's behaviour: choosing the device and the image by hand,
// adding image files and refreshing the device list.
#pragma once

#include <vector>

#include "reflash/app/DeviceEntry.h"
#include "reflash/image/ImageCatalog.h"
#include "reflash/ui/AdvancedDialogView.h"

class CKorvantelReflashApp;

class CAdvancedDlg {
public:
    explicit CAdvancedDlg(CKorvantelReflashApp& app) : m_app(app) {}

    void Attach(AdvancedDialogView& view) { m_pView = &view; }

    BOOL OnInitDialog();
    void UpdateDeviceList(BOOL refresh);
    void OnSelchangeDeviceList();
    void UpdateFwFilesList();
    void OnSelchangeFwFilesList();
    void OnBnClickedButtonBrowse();
    void OnBnClickedButtonRefresh();
    void OnBnClickedButtonOk();
    void OnBnClickedButtonCancel();

    // The choice, read after the dialog has ended.
    const DeviceEntry& SelectedDevice() const { return m_selectedDevice; }
    ImageCatalogEntry* SelectedImage() const { return m_pSelectedImage; }
    const std::vector<ImageCatalogEntry*>& ShownImages() const { return m_shownImages; }

private:
    void ClearImages();
    std::string DeviceInfoText() const;
    std::string ImageInfoText(const ImageCatalogEntry& image) const;

    CKorvantelReflashApp& m_app;
    AdvancedDialogView* m_pView = nullptr;
    DeviceEntry m_selectedDevice;
    std::vector<ImageCatalogEntry*> m_shownImages;
    ImageCatalogEntry* m_pSelectedImage = nullptr;
};
