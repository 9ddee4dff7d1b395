// The sandboxed application with real windows: the toolkit started once per
// test program (on its private X server), message boxes shown as windows.
#pragma once

#include <memory>

#include "platform/posix/wx/WxRuntime.h"
#include "platform/posix/wx/WxUserInterface.h"
#include "tests/app/AppFixture.h"

namespace guitest {

class WxAppFixture : public apptest::AppFixture {
protected:
    static void SetUpTestSuite() {
        static char name[] = "dialog-gui-test";
        static char* argv[] = {name, nullptr};
        s_runtime = new platform::WxRuntime(1, argv);
    }
    static void TearDownTestSuite() {
        delete s_runtime;
        s_runtime = nullptr;
    }

    WxAppFixture() { platformScope->ui = m_boxes.get(); }

    void SetUp() override { ASSERT_TRUE(s_runtime && s_runtime->Ok()) << "no display"; }

    static inline platform::WxRuntime* s_runtime = nullptr;
    std::unique_ptr<platform::UserInterface> m_boxes = platform::CreateWxUserInterface();
};

}  // namespace guitest
