#include "reflash/app/LazyWindows.h"

#include <cstdio>
#include <string>

#include "platform/ConsoleText.h"
#include "platform/posix/SharedLibrary.h"
#include "reflash/app/WindowModule.h"

LazyWindows::LazyWindows(std::string modulePath, bool wanted,
                         UnavailableDialogMode::Reason noWindows, int argc, char** argv,
                         platform::UserInterface& console, platform::SessionEvents* session)
    : m_modulePath(std::move(modulePath)),
      m_wanted(wanted),
      m_argc(argc),
      m_argv(argv),
      m_console(console),
      m_session(session),
      m_dialogs(*this, noWindows) {}

// Members go in reverse order: the dialog mode, then the module (the toolkit),
// then the library, which stays mapped anyway.
LazyWindows::~LazyWindows() = default;

WindowModule* LazyWindows::Module() {
    std::call_once(m_loadOnce, [this] {
        if (!m_wanted)
            return;
        std::string error;
        m_library = platform::SharedLibrary::Open(m_modulePath, error);
        auto create = m_library ? reinterpret_cast<CreateWindowModuleFn>(
                                      m_library->Symbol(KORVANTEL_WINDOW_MODULE_SYMBOL))
                                : nullptr;
        if (!create) {
            // Windows were asked for (a display is named): say why there are none.
            platform::ConsoleText::Write(
                stderr, "KorvantelReflash: no windows, using the console: " +
                            (m_library ? std::string("the window module has no entry") : error) +
                            "\n");
            return;
        }
        // Null when the display cannot be opened: then the console serves quietly, as before.
        m_module.reset(create(m_argc, m_argv));
    });
    return m_module.get();
}

int LazyWindows::WindowBoxes::MessageBox(std::string_view text, std::string_view caption,
                                         std::uint32_t style) {
    if (WindowModule* module = m_owner.Module())
        return module->Boxes().MessageBox(text, caption, style);
    return m_owner.m_console.MessageBox(text, caption, style);
}

std::optional<std::string> LazyWindows::WindowBoxes::OpenFileDialog(std::string_view title,
                                                                    std::string_view filter) {
    if (WindowModule* module = m_owner.Module())
        return module->Boxes().OpenFileDialog(title, filter);
    return m_owner.m_console.OpenFileDialog(title, filter);
}

void LazyWindows::WindowBoxes::SetWaitCursor(bool on) {
    // A cursor alone is no reason to load the windows.
    if (m_owner.Loaded())
        m_owner.m_module->Boxes().SetWaitCursor(on);
}

bool LazyWindows::WindowDialogs::Run(CKorvantelReflashApp& app, bool advancedMode,
                                     bool forceShutdown) {
    WindowModule* module = m_owner.Module();
    if (!module)
        return m_unavailable.Run(app, advancedMode, forceShutdown);
    if (!m_mode)
        m_mode = module->CreateDialogMode(m_owner.m_session);
    return m_mode->Run(app, advancedMode, forceShutdown);
}
