// Window calls from other threads: handed to the main thread, waited for.
#pragma once

#include <wx/app.h>
#include <wx/thread.h>

#include <future>

namespace platform {

// Runs `work` on the main thread and returns its result. The main thread must
// keep its event loop running, as it does while a dialog is shown.
template <typename Work>
auto OnMainThread(Work work) -> decltype(work()) {
    if (wxThread::IsMain() || !wxTheApp)
        return work();
    std::promise<decltype(work())> done;
    auto result = done.get_future();
    wxTheApp->CallAfter([&work, &done] { done.set_value(work()); });
    return result.get();
}

// The same for work without a result.
template <typename Work>
void OnMainThreadVoid(Work work) {
    OnMainThread([&work] {
        work();
        return 0;
    });
}

}  // namespace platform
