/*
 * Stands in for the main dialog where no window can be shown: picks the text for the stored
 * reason, shows it as an error and returns false.
 */
#include "reflash/app/DialogMode.h"

#include "platform/UserInterface.h"
#include "reflash/app/AppText.h"

namespace {
constexpr UINT kCaption = 1100;
constexpr UINT kNeedsDisplay = 1310;
constexpr UINT kNotInConsoleMode = 1311;
}  // namespace

bool UnavailableDialogMode::Run(CKorvantelReflashApp& /*app*/, bool /*advancedMode*/,
                                bool /*forceShutdown*/) {
    const UINT text = m_reason == Reason::ConsoleChosen ? kNotInConsoleMode : kNeedsDisplay;
    AppMessageBox(nullptr, LoadAppString(text), LoadAppString(kCaption),
                  platform::MB_OK | platform::MB_ICONERROR);
    return false;
}
