// Every GUI test program starts GDI+ and the common controls, as the program does, and serves
// the test skins in place of the resource pack.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include "classlib/GdiPlus.h"
#include "tests/controls/TestSkins.h"

namespace {
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
        testskins::Install();
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

private:
    ULONG_PTR m_token = 0;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
}  // namespace
