/*
 * Fills the about box when it opens, with the caption, title and version line taken from the
 * string resources. The version string is a format that receives the program's version, then its
 * date.
 */
#include "reflash/ui/AboutDlg.h"

#include "reflash/app/AppText.h"
#include "reflash/app/KorvantelReflashApp.h"
#include "reflash/ui/DialogIds.h"

using namespace dlg;

void CAboutDlg::OnInitDialog(AboutDialogView& view) {
    view.SetTitle(LoadAppString(IDS_ABOUT_CAPTION));
    view.SetControlText(IDC_ABOUT_TITLE, LoadAppString(IDS_ABOUT_TITLE));
    view.SetControlText(IDC_ABOUT_VERSION, FormatAppText(LoadAppString(IDS_ABOUT_VERSION).c_str(),
                                                         CKorvantelReflashApp::kVersion,
                                                         CKorvantelReflashApp::kVersionDate));
}
