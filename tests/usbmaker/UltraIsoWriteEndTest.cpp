// The ISO writer's write followed to its end with the writer stand-in: a write that ends between
// two looks at the writer's window is a written stick.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/e2e/MachineHarness.h"
#include "tests/standins/DiskToolsHarness.h"
#include "tests/support/Waiting.h"
#include "usbmaker/UltraIsoWindows.h"

namespace {
const wchar_t kWriting[] = L"正在写入ISO镜像,已完成";

// A host whose status line, the first time it shows a percentage short of the end, holds the
// making thread until the writer has ended its write (its 终止 button disabled): the end then
// falls between reading the percentage and the next look at the window.
class WriteEndsWhileShownHost : public UltraIsoHost {
public:
    void SetUpperStatus(const CString& text) override
    {
        const std::wstring shown = text.GetString();
        texts.push_back(shown);
        if (held || shown.find(kWriting) != 0 || shown.find(L"100.00%") != std::wstring::npos)
            return;
        held = true;
        const HWND stop = g_ultraIsoSearch.buttons.GetSize() > 2 ? g_ultraIsoSearch.buttons[2] : nullptr;
        heldUntilEnd = waiting::WaitFor([stop] { return !::IsWindow(stop) || !::IsWindowEnabled(stop); }, 60000,
                                        "the writer's stop button disabled");
    }
    void Pause(DWORD milliseconds) override { ::Sleep(milliseconds); }
    bool IsDebugMode() const override { return false; }

    std::vector<std::wstring> texts;
    bool held = false;
    bool heldUntilEnd = false;
};

TEST(UltraIsoWriteEndTest, AWriteThatEndsRightAfterItsPercentageWasReadIsWritten)
{
    disktools::SampleStick stick;
    std::wstring error;
    ASSERT_TRUE(stick.Prepare(L"usb-stick", error));
    UltraIsoTarget target;
    target.letter = L"E:";
    target.sizeBytes = static_cast<__int64>(stick.Disk(1).sizeBytes);
    WriteEndsWhileShownHost host;
    const BOOL written = WriteIsoWithUltraIso(
        host, machineharness::BuildPath(L"standins\\UltraISO.exe").c_str(),
        machineharness::BuildPath(L"tests\\standins\\ultraiso-test.iso").c_str(), target,
        UltraIsoTiming{500, 20, 0, 100});
    ASSERT_TRUE(host.held) << "no percentage short of the end was shown";
    ASSERT_TRUE(host.heldUntilEnd) << "the write did not end";
    EXPECT_TRUE(written);
    ASSERT_FALSE(host.texts.empty());
    EXPECT_EQ(std::wstring(kWriting) + L"100.00%，请稍候 . . .", host.texts.back());
    for (const std::wstring& text : host.texts)
        EXPECT_NE(L"意外中止,写入失败", text);
}

}  // namespace
