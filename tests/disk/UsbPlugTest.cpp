// Sticks plugged into and pulled out of a running simulated machine: the storage answers for the
// new disk set at once and announces each change to this process's top-level windows with the
// volume broadcast that Windows sends.
#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>
#include <string>
#include <vector>
#include "disk/UsbDiskManager.h"
#include "tests/disk/DiskTestSupport.h"

using namespace disktest;

namespace {

// One WM_DEVICECHANGE as the window saw it: the event, the header's device type and, for volume
// broadcasts only, the unit mask.
struct DeviceChange {
    WPARAM event;
    DWORD deviceType;
    DWORD unitMask;
};

// Global because the window procedure is a plain function; the window's constructor and the tests
// clear it, so only the current test's broadcasts count.
std::vector<DeviceChange> g_changes;

LRESULT CALLBACK RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Device-change messages can come with lParam zero; only those that carry a header are read
    // and recorded, and each one is answered with TRUE.
    if (message == WM_DEVICECHANGE && lParam) {
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        const DWORD mask = header->dbch_devicetype == DBT_DEVTYP_VOLUME
                               ? reinterpret_cast<const DEV_BROADCAST_VOLUME*>(lParam)->dbcv_unitmask
                               : 0;
        g_changes.push_back({wParam, header->dbch_devicetype, mask});
        return TRUE;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// A hidden top-level window of the test thread: Windows sends volume changes to every top-level
// window, shown or not.
class RecordingWindow {
public:
    RecordingWindow()
    {
        // RegisterClassW's result is not checked: once an earlier test has registered the class,
        // CreateWindowExW uses it as it stands.
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = RecordingWindowProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"UsbPlugTestWindow";
        ::RegisterClassW(&windowClass);
        m_hWnd = ::CreateWindowExW(0, L"UsbPlugTestWindow", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                   windowClass.hInstance, nullptr);
        g_changes.clear();
    }
    ~RecordingWindow() { ::DestroyWindow(m_hWnd); }
    HWND Hwnd() const { return m_hWnd; }

private:
    HWND m_hWnd = nullptr;
};

// Unit mask bits count from A: E is bit 4 (0x10) and F is bit 5 (0x20), so a disk with E: and F:
// broadcasts 0x30.
const DWORD kE = 1u << ('E' - 'A');
const DWORD kF = 1u << ('F' - 'A');

std::wstring SamplePath(const wchar_t* name)
{
    return SourcePath(std::wstring(L"tests\\fixtures\\machines\\") + name + L".ini");
}

// The USB disk of a sample machine (its second disk), with its folders made under the root.
SimulatedDisk UsbDiskOf(const wchar_t* sample)
{
    // The description is loaded into a local machine, not into the installed storage; it must hold
    // the internal disk and one more, whose copy is returned once every one of its partitions'
    // folders exists.
    SimulatedMachine machine;
    std::wstring error;
    EXPECT_TRUE(LoadMachineDescription(SamplePath(sample).c_str(), machine, error));
    EXPECT_EQ(2u, machine.disks.size());
    for (const SimulatedPartition& partition : machine.disks.back().partitions)
        MakeFolder(partition.folder);
    return machine.disks.back();
}

std::string ListedUsbDisks()
{
    // A fresh manager on each call, so the listing shows the storage as it is at that moment: each
    // disk as number=letters followed by a blank, and an empty string when no USB disk is present.
    CUsbDiskManager usb;
    usb.Refresh();
    std::string text;
    for (INT_PTR i = 0; i < usb.m_arrDisks.GetSize(); ++i) {
        CString letters;
        usb.AppendDiskLettersByPath(usb.m_arrDisks[i].devicePath, letters);
        text += std::to_string(usb.m_arrDisks[i].diskNumber) + "=" + CStringA(letters).GetString() + " ";
    }
    return text;
}

class UsbPlugTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::wstring error;
        // Each test starts from the sample that holds only the internal disk, so the storage has
        // one disk until a test plugs another.
        ASSERT_TRUE(SimulatedStorage().LoadFile(SamplePath(L"usb-none").c_str(), &error));
    }
    // m_machine is built first and destroyed last, so the window never outlives the installed
    // storage.
    MachineScope m_machine;
    RecordingWindow m_window;
};

TEST_F(UsbPlugTest, APluggedStickIsAnnouncedWithItsLettersAndListedUntilItIsPulled)
{
    struct Case {
        const wchar_t* sample;
        DWORD unitMask;
        const char* listed;
    } cases[] = {
        {L"usb-stick", kE, "1=E: "},
        {L"usb-two-volumes", kE | kF, "1=E:F: "},
        {L"usb-hdd", kE, "1=E: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CStringA(c.sample).GetString());
        g_changes.clear();
        const SimulatedDisk stick = UsbDiskOf(c.sample);
        std::wstring error;
        // The plug is announced at once: exactly one arrival broadcast naming every letter of the
        // disk, and the new listing, both in place by the time PlugDisk returns.
        ASSERT_TRUE(SimulatedStorage().PlugDisk(stick, &error)) << CStringA(error.c_str()).GetString();
        ASSERT_EQ(1u, g_changes.size());
        EXPECT_EQ(static_cast<WPARAM>(DBT_DEVICEARRIVAL), g_changes[0].event);
        EXPECT_EQ(static_cast<DWORD>(DBT_DEVTYP_VOLUME), g_changes[0].deviceType);
        EXPECT_EQ(c.unitMask, g_changes[0].unitMask);
        EXPECT_EQ(c.listed, ListedUsbDisks());
        // Its letter is of its kind and leads to its files.
        const std::wstring root = stick.partitions[0].letter + L"\\";
        // The simulated drive type follows the disk's removable flag, and the system's own
        // GetDriveTypeW must find a root, so the letter is linked while the disk is in.
        EXPECT_EQ(static_cast<UINT>(stick.removable ? DRIVE_REMOVABLE : DRIVE_FIXED),
                  SimulatedStorage().GetDriveType(root.c_str()));
        EXPECT_NE(static_cast<UINT>(DRIVE_NO_ROOT_DIR), ::GetDriveTypeW(root.c_str()));

        // Pulling sends one remove-complete broadcast with the same mask, empties the listing and
        // leaves the letter without a root.
        ASSERT_TRUE(SimulatedStorage().PullDisk(stick.number));
        ASSERT_EQ(2u, g_changes.size());
        EXPECT_EQ(static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE), g_changes[1].event);
        EXPECT_EQ(static_cast<DWORD>(DBT_DEVTYP_VOLUME), g_changes[1].deviceType);
        EXPECT_EQ(c.unitMask, g_changes[1].unitMask);
        EXPECT_EQ("", ListedUsbDisks());
        EXPECT_EQ(static_cast<UINT>(DRIVE_NO_ROOT_DIR), SimulatedStorage().GetDriveType(root.c_str()));
    }
}

TEST_F(UsbPlugTest, ADiskWithoutLettersIsListedButNoVolumeIsAnnounced)
{
    // The card reader has no letters, so it is listed with an empty letter list, and neither the
    // plug nor the pull broadcasts anything.
    ASSERT_TRUE(SimulatedStorage().PlugDisk(UsbDiskOf(L"usb-card-reader")));
    EXPECT_EQ("1= ", ListedUsbDisks());
    ASSERT_TRUE(SimulatedStorage().PullDisk(1));
    EXPECT_EQ("", ListedUsbDisks());
    EXPECT_TRUE(g_changes.empty());
}

TEST_F(UsbPlugTest, AStickThatClashesWithTheMachineIsRefusedAndChangesNothing)
{
    // Two clashes built from one stick: number 0 is the internal disk's, and N: is a letter the
    // machine already holds; the second one gets a free number and a path of its own, so only its
    // letter clashes.
    SimulatedDisk stick = UsbDiskOf(L"usb-stick");
    SimulatedDisk sameNumber = stick;
    sameNumber.number = 0;
    SimulatedDisk takenLetter = stick;
    takenLetter.number = 5;
    takenLetter.path += L"#other";
    takenLetter.partitions[0].letter = L"N:";
    for (const SimulatedDisk& disk : {sameNumber, takenLetter}) {
        std::wstring error;
        EXPECT_FALSE(SimulatedStorage().PlugDisk(disk, &error));
        EXPECT_FALSE(error.empty());
    }
    // Pulling a number that no disk has fails as well; after all three refusals there is no
    // broadcast, no listing and still only one disk.
    EXPECT_FALSE(SimulatedStorage().PullDisk(7));
    EXPECT_TRUE(g_changes.empty());
    EXPECT_EQ("", ListedUsbDisks());
    EXPECT_EQ(1u, SimulatedStorage().Machine().disks.size());
}

TEST_F(UsbPlugTest, AHandleOfAPulledStickFailsAndHandlesOfOtherDisksStillReachTheirOwn)
{
    ASSERT_TRUE(SimulatedStorage().PlugDisk(UsbDiskOf(L"usb-stick")));
    SimulatedDisk second = UsbDiskOf(L"usb-hdd");
    second.number = 2;
    second.partitions[0].letter = L"G:";
    second.partitions[0].folder.clear();
    ASSERT_TRUE(SimulatedStorage().PlugDisk(second));
    CStorage& storage = SimulatedStorage();
    HANDLE stick = storage.OpenDevice(L"\\\\.\\PhysicalDrive1");
    HANDLE hdd = storage.OpenDevice(L"\\\\.\\PhysicalDrive2");
    ASSERT_NE(INVALID_HANDLE_VALUE, stick);
    ASSERT_NE(INVALID_HANDLE_VALUE, hdd);

    // After the stick is pulled and another disk is plugged, a handle opened on the stick fails
    // with ERROR_DEVICE_NOT_CONNECTED and cannot read, while the hard disk's handle still reports
    // number 2: handles follow their own disk, not a place in the list.
    ASSERT_TRUE(SimulatedStorage().PullDisk(1));
    SimulatedDisk third = second;   // takes the place in the list that the USB hard disk had
    third.number = 3;
    third.path += L"#third";
    third.partitions[0].letter = L"H:";
    ASSERT_TRUE(SimulatedStorage().PlugDisk(third));
    STORAGE_DEVICE_NUMBER number = {};
    DWORD returned = 0;
    EXPECT_FALSE(storage.DeviceIoControl(stick, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number),
                                         &returned));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED), ::GetLastError());
    BYTE sector[512];
    EXPECT_FALSE(storage.ReadSectors(stick, 0, sector, sizeof(sector)));
    ASSERT_TRUE(storage.DeviceIoControl(hdd, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number),
                                        &returned));
    EXPECT_EQ(2u, number.DeviceNumber);
    storage.CloseDevice(stick);
    storage.CloseDevice(hdd);
    EXPECT_EQ("2=G: 3=H: ", ListedUsbDisks());
}

TEST_F(UsbPlugTest, ApplyingADescriptionPullsTheDisksItLacksAndPlugsThoseItAdds)
{
    ASSERT_TRUE(SimulatedStorage().PlugDisk(UsbDiskOf(L"usb-stick")));
    UsbDiskOf(L"usb-two-volumes");   // its folders
    g_changes.clear();
    // Applying the two-volume description pulls disk 1 as the stick had it (E:) and then plugs it
    // back with E: and F:, in that order.
    ASSERT_TRUE(SimulatedStorage().ApplyFile(SamplePath(L"usb-two-volumes").c_str()));
    ASSERT_EQ(2u, g_changes.size());
    EXPECT_EQ(static_cast<WPARAM>(DBT_DEVICEREMOVECOMPLETE), g_changes[0].event);
    EXPECT_EQ(kE, g_changes[0].unitMask);
    EXPECT_EQ(static_cast<WPARAM>(DBT_DEVICEARRIVAL), g_changes[1].event);
    EXPECT_EQ(kE | kF, g_changes[1].unitMask);
    EXPECT_EQ("1=E:F: ", ListedUsbDisks());

    // The same description again changes nothing; a broken one neither.
    g_changes.clear();
    // A second apply of the same file finds nothing to change and broadcasts nothing.
    ASSERT_TRUE(SimulatedStorage().ApplyFile(SamplePath(L"usb-two-volumes").c_str()));
    const std::wstring broken = m_machine.Folder(L"broken.ini");
    ASSERT_TRUE(WriteUtf8File(broken, L"[disk 1]\r\nbus=floppy\r\n"));
    std::wstring error;
    // A bus value the description rejects fails the whole apply, names that value in the error and
    // leaves the machine as it was.
    EXPECT_FALSE(SimulatedStorage().ApplyFile(broken.c_str(), &error));
    EXPECT_NE(std::wstring::npos, error.find(L"floppy"));
    EXPECT_TRUE(g_changes.empty());
    EXPECT_EQ("1=E:F: ", ListedUsbDisks());
}

}  // namespace

// VarnixSim.exe driven from another process: the driver rewrites the description file that
// VARNIX_MACHINE names and signals the program, whose watching thread applies it.
TEST(UsbPlugSignalTest, TheProgramAppliesItsRewrittenDescriptionWhenSignalled)
{
    MachineScope scope;
    RecordingWindow window;
    const std::wstring file = scope.Folder(L"machine.ini");
    ASSERT_TRUE(::CopyFileW(SamplePath(L"usb-none").c_str(), file.c_str(), FALSE));
    ASSERT_TRUE(MakeFolder(scope.Folder(L"usb")));
    ::SetEnvironmentVariableW(L"VARNIX_MACHINE", file.c_str());
    // Like the program's own storage it is never destroyed: its thread watches to the end.
    static CSimulatedStorage* program = new CSimulatedStorage();
    EXPECT_FALSE(SignalMachineChanged(::GetCurrentProcessId()));   // nothing watches yet
    // The program read the file that VARNIX_MACHINE names, which at this point holds the
    // single-disk sample.
    ASSERT_EQ(1u, program->Machine().disks.size());

    // The description is rewritten before the signal, so the watching thread applies the stick's
    // sample.
    ASSERT_TRUE(::CopyFileW(SamplePath(L"usb-stick").c_str(), file.c_str(), FALSE));
    ASSERT_TRUE(SignalMachineChanged(::GetCurrentProcessId()));
    // The broadcast comes from the watching thread: let this thread's window take it.
    for (int i = 0; i < 400 && g_changes.empty(); ++i) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        // PeekMessageW also delivers messages sent from other threads, and that is how the
        // watching thread's broadcast reaches this window; the loop waits at most 400 times 50 ms.
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&message);
    }
    ::SetEnvironmentVariableW(L"VARNIX_MACHINE", nullptr);
    // The variable is cleared before these checks, so a failing assertion cannot leave it set; one
    // arrival with E: and two disks show that the new file was applied.
    ASSERT_EQ(1u, g_changes.size());
    EXPECT_EQ(static_cast<WPARAM>(DBT_DEVICEARRIVAL), g_changes[0].event);
    EXPECT_EQ(kE, g_changes[0].unitMask);
    EXPECT_EQ(2u, program->Machine().disks.size());
    // The program's storage outlives the test, so the drive letters of its machine are unlinked
    // here.
    program->UnlinkMachineLetters();
}
