/*
 * Runs the manual choice of device and image. Opening or refreshing fills the device list and
 * selects its first line; that selection fills the image list, whose first line is selected in
 * turn. List lines and the vectors behind them share their order, so a line number serves as an
 * index. The choice stays in m_selectedDevice and m_pSelectedImage, which the caller reads after
 * the dialog ends. Attach must come before OnInitDialog, since nearly every step goes through
 * m_pView.
 */
#include "reflash/ui/AdvancedDlg.h"

#include "platform/Platform.h"
#include "platform/TextConvert.h"
#include "platform/UserInterface.h"
#include "reflash/app/AppText.h"
#include "reflash/app/KorvantelReflashApp.h"
#include "reflash/app/WaitCursor.h"
#include "reflash/ui/DialogIds.h"

using namespace dlg;

BOOL CAdvancedDlg::OnInitDialog() {
    struct Label {
        int control;
        UINT text;
    };
    for (const Label& l :
         {Label{IDC_SELECT_DEVICE_LABEL, IDS_SELECT_DEVICE}, Label{IDC_REFRESH, IDS_REFRESH},
          Label{IDC_DEVICE_INFO_LABEL, IDS_DEVICE_INFO}, Label{IDC_FW_FILES_LABEL, IDS_FW_FILES},
          Label{IDC_BROWSE, IDS_BROWSE}, Label{IDC_FILE_INFO_LABEL, IDS_FILE_INFO},
          Label{IDOK_BUTTON, IDS_OK}, Label{IDCANCEL_BUTTON, IDS_CANCEL}}) {
        m_pView->SetControlText(l.control, LoadAppString(l.text));
    }
    UpdateDeviceList(FALSE);
    return TRUE;
}

void CAdvancedDlg::ClearImages() {
    m_shownImages.clear();
    m_pSelectedImage = nullptr;
    m_pView->ClearList(IDC_FW_FILES);
    m_pView->SetControlText(IDC_FILE_INFO, "");
}

// Both choices are reset before the list is fetched, so with no devices the dialog is left with a
// default entry and a null image. The selection handler is called directly here, so filling the
// details does not depend on the window reporting a selection made by the program.
void CAdvancedDlg::UpdateDeviceList(BOOL refresh) {
    m_selectedDevice = DeviceEntry();
    m_pView->ClearList(IDC_DEVICE_LIST);
    m_pView->SetControlText(IDC_DEVICE_INFO, "");
    ClearImages();
    const std::vector<DeviceEntry>& devices = m_app.GetDeviceList(refresh);
    if (devices.empty())
        return;
    for (const DeviceEntry& entry : devices)
        m_pView->AddListLine(IDC_DEVICE_LIST, kortext::Utf16ToUtf8(entry.name));
    m_pView->SelectListLine(IDC_DEVICE_LIST, 0);
    OnSelchangeDeviceList();
}

// Zero marks an id as unknown. With both ids set the two parts are joined by a comma; with only
// the board id set there is no comma; with neither, the unknown text stands alone.
std::string CAdvancedDlg::DeviceInfoText() const {
    std::string text = " ";
    if (m_selectedDevice.varnelId != 0) {
        text += FormatAppText(LoadAppString(IDS_FW_ID).c_str(),
                              static_cast<unsigned long>(m_selectedDevice.varnelId));
    }
    if (m_selectedDevice.boardId != 0) {
        if (m_selectedDevice.varnelId != 0)
            text += ", ";
        text += FormatAppText(LoadAppString(IDS_BOARD_ID).c_str(),
                              static_cast<unsigned long>(m_selectedDevice.boardId));
    }
    if (m_selectedDevice.varnelId == 0 && m_selectedDevice.boardId == 0)
        text += LoadAppString(IDS_UNKNOWN);
    return text;
}

void CAdvancedDlg::OnSelchangeDeviceList() {
    const std::vector<DeviceEntry>& devices = m_app.GetDeviceList(FALSE);
    const int line = m_pView->SelectedListLine(IDC_DEVICE_LIST);
    // SelectedListLine gives -1 for no selection. The sign is tested first because the cast would
    // turn -1 into a huge index. On return the previous choice stays.
    if (line < 0 || static_cast<std::size_t>(line) >= devices.size())
        return;
    m_selectedDevice = devices[static_cast<std::size_t>(line)];
    m_pView->SetControlText(IDC_DEVICE_INFO, DeviceInfoText());
    UpdateFwFilesList();
}

void CAdvancedDlg::UpdateFwFilesList() {
    ClearImages();
    const auto images = m_app.FilterFwImages(m_selectedDevice, TRUE, TRUE);
    if (images.empty())
        return;
    for (ImageCatalogEntry* image : images) {
        // Pushed together with its list line, so that line n is always m_shownImages[n]. The
        // pointers are borrowed; the dialog does not free the images.
        m_shownImages.push_back(image);
        m_pView->AddListLine(IDC_FW_FILES, image->name);
    }
    m_pView->SelectListLine(IDC_FW_FILES, 0);
    OnSelchangeFwFilesList();
}

std::string CAdvancedDlg::ImageInfoText(const ImageCatalogEntry& image) const {
    std::string text = " ";
    const CatalogTime& t = image.created;
    // Year 0 means the image carries no creation time, and only the board text is shown.
    if (t.year != 0) {
        text +=
            FormatAppText(LoadAppString(IDS_FILE_INFO_CREATED).c_str(), image.boardIdText.c_str(),
                          t.month, t.day, t.year, t.hour, t.minute, t.second);
    } else {
        text +=
            FormatAppText(LoadAppString(IDS_FILE_INFO_BOARD).c_str(), image.boardIdText.c_str());
    }
    return text;
}

void CAdvancedDlg::OnSelchangeFwFilesList() {
    const int line = m_pView->SelectedListLine(IDC_FW_FILES);
    if (line < 0 || static_cast<std::size_t>(line) >= m_shownImages.size())
        return;
    m_pSelectedImage = m_shownImages[static_cast<std::size_t>(line)];
    m_pView->SetControlText(IDC_FILE_INFO, ImageInfoText(*m_pSelectedImage));
}

void CAdvancedDlg::OnBnClickedButtonBrowse() {
    platform::UserInterface* ui = platform::DefaultPlatform().ui;
    if (!ui)
        return;
    const auto file = ui->OpenFileDialog("", LoadAppString(IDS_FILE_FILTER));
    if (!file)
        return;
    ImageCatalogEntry* image = m_app.AddFwImage(*file, TRUE, m_pView->Owner());
    if (!image)
        return;
    int line = -1;
    for (std::size_t i = 0; i < m_shownImages.size(); ++i) {
        if (m_shownImages[i] == image)
            line = static_cast<int>(i);
    }
    if (line < 0) {
        m_shownImages.push_back(image);
        m_pView->AddListLine(IDC_FW_FILES, image->name);
        line = static_cast<int>(m_shownImages.size()) - 1;
    }
    m_pView->SelectListLine(IDC_FW_FILES, line);
    OnSelchangeFwFilesList();
}

void CAdvancedDlg::OnBnClickedButtonRefresh() {
    WaitCursor wait;
    UpdateDeviceList(TRUE);
}

void CAdvancedDlg::OnBnClickedButtonOk() {
    m_pView->EndDialog(IDOK_BUTTON);
}

void CAdvancedDlg::OnBnClickedButtonCancel() {
    // Clears the choice before closing, so a caller reading it after Cancel finds a default device
    // and no image.
    m_selectedDevice = DeviceEntry();
    m_pSelectedImage = nullptr;
    m_pView->EndDialog(IDCANCEL_BUTTON);
}
