// A stick plugged into and pulled out of the simulated machine while the main window runs: the
// window gets the volume broadcast Windows sends, its own device-change handler refreshes the
// USB list, and the USB inventory read afterwards on the window's thread sees the change.
#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "app/VarnixApp.h"
#include "disk/SimulatedStorage.h"
#include "disk/UsbDiskManager.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/support/ProgramDriver.h"
#include "tests/workflow/MainWindowHost.h"
#include "tests/workflow/WorkflowTestEnvironment.h"
#include "workflow/PrivateMessages.h"
#include "usbmaker/UsbMaker.h"

using namespace workflowtest;

namespace {

// One WM_DEVICECHANGE seen by the hook: wParam as the event, the header's device type, and the
// unit mask for volume broadcasts, or 0 for any other type.
struct DeviceChange {
    WPARAM event;
    DWORD deviceType;
    DWORD unitMask;
};

// The hook writes these on the window's thread and the test reads them on its own thread, hence
// the mutex.
HWND g_mainWindow = nullptr;
std::mutex g_changesLock;
std::vector<DeviceChange> g_changes;

// Sees every message sent to the main window's thread before the window handles it.
LRESULT CALLBACK SeeSentMessage(int code, WPARAM flag, LPARAM data)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(data);
    // Only messages for the main window that carry a broadcast header are recorded; lParam is read
    // as a header only when it is non-null.
    if (code == HC_ACTION && sent->hwnd == g_mainWindow && sent->message == WM_DEVICECHANGE && sent->lParam) {
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(sent->lParam);
        const DWORD mask = header->dbch_devicetype == DBT_DEVTYP_VOLUME
                               ? reinterpret_cast<const DEV_BROADCAST_VOLUME*>(sent->lParam)->dbcv_unitmask
                               : 0;
        std::lock_guard<std::mutex> guard(g_changesLock);
        g_changes.push_back({sent->wParam, header->dbch_devicetype, mask});
    }
    // The hook handle argument is ignored, so null is passed, and the message reaches the window
    // as usual.
    return ::CallNextHookEx(nullptr, code, flag, data);
}

// Swapping empties the shared list, so each call returns only what arrived since the last one.
std::vector<DeviceChange> TakeChanges()
{
    std::lock_guard<std::mutex> guard(g_changesLock);
    std::vector<DeviceChange> changes;
    changes.swap(g_changes);
    return changes;
}

// Bit 0 of a unit mask is A:, so E: is bit 4 (0x10) and F: is bit 5 (0x20).
const DWORD kE = 1u << ('E' - 'A');
const DWORD kF = 1u << ('F' - 'A');

class UsbPlugWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::wstring error;
        // Each test starts from a sample machine with no USB disk, the server addresses from
        // DeadServerAddresses, and the application's configuration state cleared.
        ASSERT_TRUE(machineharness::PrepareSampleMachine(L"usb-none", m_root.Path(), error));
        UseServerAddresses(DeadServerAddresses());
        theApp.m_arrPeRecords.RemoveAll();
        theApp.m_strDownloadDir.Empty();
        theApp.m_bConfigLoaded = FALSE;
        theApp.m_bDeviceWatch = FALSE;
    }
    void TearDown() override
    {
        // The hook is removed before the window goes, and g_mainWindow is cleared so that a stale
        // handle can match nothing.
        if (m_hook)
            ::UnhookWindowsHookEx(m_hook);
        m_host.reset();
        g_mainWindow = nullptr;
        machineharness::ReleaseSampleMachine();
    }

    MainWindowHost& OpenWatchingWindow()
    {
        m_host.reset(new MainWindowHost);
        EXPECT_TRUE(m_host->WaitForCheck()) << "the system check did not end";
        ::SendMessageW(m_host->Hwnd(), WM_ENABLE_DEVICE_WATCH, 0, 0);
        // The handle is stored before the hook is installed on the window's thread, so the hook
        // never compares against a null window.
        g_mainWindow = m_host->Hwnd();
        m_hook = ::SetWindowsHookExW(WH_CALLWNDPROC, SeeSentMessage, nullptr,
                                     ::GetWindowThreadProcessId(m_host->Hwnd(), nullptr));
        EXPECT_NE(nullptr, m_hook);
        // Drops whatever arrived while the window started up, so a test sees only the changes it
        // causes.
        TakeChanges();
        return *m_host;
    }

    // The USB disks as the inventory reads them on the window's thread: "number=letters ".
    std::string ListedOnTheWindowsThread()
    {
        std::string text;
        // Runs on the window's thread and lists each disk as "number=letters ", for example
        // "1=E:F: ", or "" when there is none.
        m_host->Run([&] {
            CUsbDiskManager usb;
            usb.Refresh();
            for (INT_PTR i = 0; i < usb.m_arrDisks.GetSize(); ++i) {
                CString letters;
                usb.AppendDiskLettersByPath(usb.m_arrDisks[i].devicePath, letters);
                text += std::to_string(usb.m_arrDisks[i].diskNumber) + "=" + CStringA(letters).GetString() + " ";
            }
        });
        return text;
    }

    testsupport::ScratchFolder m_root;
    std::unique_ptr<MainWindowHost> m_host;
    HHOOK m_hook = nullptr;
};

// The USB disk of a sample machine (its second disk).
SimulatedDisk UsbDiskOf(const wchar_t* sample)
{
    SimulatedMachine machine;
    std::wstring error;
    // The sample is expected to describe two disks, and the USB disk is taken as the last of them.
    EXPECT_TRUE(LoadMachineDescription(machineharness::MachineDescriptionPath(sample).c_str(), machine, error));
    EXPECT_EQ(2u, machine.disks.size());
    return machine.disks.back();
}

TEST_F(UsbPlugWindowTest, AStickPluggedAndPulledReachesTheMainWindowsHandlerWithItsLetters)
{
    MainWindowHost& host = OpenWatchingWindow();
    CUsbMaker& page = static_cast<CUsbMaker&>(*host.Window().m_pUsbMaker);
    // The rows of the page's list: the window's own handler refreshed it.
    auto pageRows = [&] {
        // The value stays -1 if Run does not run the lambda.
        int rows = -1;
        host.Run([&] { rows = page.m_lstUsb.GetCount(); });
        return rows;
    };
    ASSERT_EQ("", ListedOnTheWindowsThread());
    EXPECT_EQ(0, pageRows());

    const SimulatedDisk stick = UsbDiskOf(L"usb-two-volumes");
    std::wstring error;
    ASSERT_TRUE(SimulatedStorage().PlugDisk(stick, &error));
    // The broadcast is expected to have been handled by the time PlugDisk returns, so the change
    // is taken straight away.
    std::vector<DeviceChange> changes = TakeChanges();
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(static_cast<WPARAM>(DBT_DEVICEARRIVAL), changes[0].event);
    EXPECT_EQ(static_cast<DWORD>(DBT_DEVTYP_VOLUME), changes[0].deviceType);
    // Both of the stick's volumes arrive in a single broadcast, with one mask holding E: and F:.
    EXPECT_EQ(kE | kF, changes[0].unitMask);
    EXPECT_EQ(1, pageRows());
    EXPECT_EQ("1=E:F: ", ListedOnTheWindowsThread());

    ASSERT_TRUE(SimulatedStorage().PullDisk(stick.number));
    changes = TakeChanges();
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ(static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE), changes[0].event);
    EXPECT_EQ(static_cast<DWORD>(DBT_DEVTYP_VOLUME), changes[0].deviceType);
    // The removal reports the same two letters as the arrival.
    EXPECT_EQ(kE | kF, changes[0].unitMask);
    EXPECT_EQ(0, pageRows());
    EXPECT_EQ("", ListedOnTheWindowsThread());
}

}  // namespace
