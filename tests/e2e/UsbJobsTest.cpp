// The USB maker's jobs that make no stick, run through the page of VarnixSim.exe on a sample
// machine with a 16 GB stick, against the sample server: the emulator test (the stand-in QEMU of
// the tools folder), the local PE on the system disk (the stand-in bcdedit), initialising and
// converting the stick (the disk tools' stand-ins), and each of them with the stick pulled just
// before the press. What the user sees (boxes, the emulator window's title, the local-PE button)
// and what the tools were asked to do (their journals) are checked, and what the machine keeps.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "classlib/GdiPlus.h"
#include "disk/MachineChangeSignal.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/ProgramWindows.h"
#include "tests/e2e/UsbMakingRun.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Utf8Text.h"
#include "tests/support/Waiting.h"

using testtext::Utf8;

namespace {

enum {
    kModeUsbId = 10105, kUsbListId = 10608, kMakeId = 10601, kInitStickId = 10605, kConvertId = 10606,
    kLocalPeId = 10609, kBootTestBiosId = 10615, kBootTestEfiId = 10616,
};
const DWORD kStepWait = 60000;

const wchar_t kHintTitle[] = L"QEMU (模拟测试中 - 按住 Ctrl+Alt 释放鼠标,测试过程出现PE引导界面就算成功的)";
// The clock the program runs with, and the local-PE marker's line it must write.
const wchar_t kPinnedTime[] = L"VARNIX_LOCAL_TIME=2021-10-08 09:05";
const char kMarkerLine[] = "2021-10-08-9-5";
const wchar_t kMainLoader[] = L"{0DB61BC1-4B2F-4C2E-B2C2-282841C096B4}";
const wchar_t kMainOptions[] = L"{97F54654-9745-4B9C-AEAB-907558FE1510}";

const NotedBox kInstalled = {0x40, false, 10, L"恭喜,本地PE安装成功,重启选择进入PE体验下吧."};
const NotedBox kRemoved = {0x40, false, 10, L"本地PE清除成功"};
const NotedBox kInstallFailed = {0x10, true, 10, L"抱歉,本地PE安装失败,请退出杀毒软件后重新尝试"};
const NotedBox kInitialised = {0x40, true, 10, L"恭喜,U盘初始化成功"};
const NotedBox kConverted = {0x40, true, 10, L"恭喜,U盘转换成功"};
const NotedBox kAlreadyNtfs = {0x40, true, 10, L"当前磁盘已是NTFS类型,无需转换"};
const NotedBox kUnsupported = {0x40, true, 10, L"不支持当前类型,请备份文件后手动格式化"};
const NotedBox kInitStickLost = {0x10, true, 10, L"U盘识别错误,可能已被拔出,请检测后重新尝试制作"};
const NotedBox kConvertStickLost = {0x10, true, 10, L"U盘识别错误,可能已被拔出,请检测后重新尝试"};
const NotedBox kEmulatorFailed = {0x10, true, 10, L"模拟器启动失败,无法进行模拟启动测试,请稍后重试"};

std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(L'\n', at);
        end = end == std::wstring::npos ? text.size() : end;
        std::wstring line = text.substr(at, end - at);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

std::vector<std::wstring> Tail(const std::vector<std::wstring>& lines, size_t from)
{
    return std::vector<std::wstring>(lines.begin() + std::min(from, lines.size()), lines.end());
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs, const char* file = __builtin_FILE(),
             int line = __builtin_LINE())
{
    return waiting::WaitFor(condition, timeoutMs, "", 100, file, line);
}

struct TitleSearch {
    const std::wstring* title;
    HWND found;
};

BOOL CALLBACK FindTitledWindow(HWND window, LPARAM value)
{
    auto* search = reinterpret_cast<TitleSearch*>(value);
    wchar_t text[512] = {};
    ::GetWindowTextW(window, text, 512);
    if (!::IsWindowVisible(window) || *search->title != text)
        return TRUE;
    search->found = window;
    return FALSE;
}

// The visible top-level window with exactly this title, or null.
HWND WindowTitled(const std::wstring& title)
{
    TitleSearch search = {&title, nullptr};
    ::EnumWindows(FindTitledWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A PNG of a window beside the test program, to look at.
void SaveShot(HWND window, const wchar_t* name)
{
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    programwindows::SaveWindowShot(window, testsupport::TestProgramDir() + name);
    Gdiplus::GdiplusShutdown(token);
}

// How many of a skin picture's opaque pixels the screen shows otherwise (-1: no picture).
int PixelsUnlike(const std::vector<COLORREF>& screen, int width, const wchar_t* skin)
{
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    int unlike = -1;
    {
        const std::wstring path = machineharness::BuildPath(std::wstring(L"resources\\pack\\skins\\") + skin);
        Gdiplus::Bitmap picture(path.c_str());
        if (picture.GetLastStatus() == Gdiplus::Ok && static_cast<int>(picture.GetWidth()) == width) {
            unlike = 0;
            for (UINT y = 0; y < picture.GetHeight(); ++y) {
                for (UINT x = 0; x < picture.GetWidth(); ++x) {
                    Gdiplus::Color colour;
                    picture.GetPixel(x, y, &colour);
                    const COLORREF shown = screen[y * width + x];
                    if (colour.GetA() == 255 && shown != RGB(colour.GetR(), colour.GetG(), colour.GetB()))
                        ++unlike;
                }
            }
        }
    }
    Gdiplus::GdiplusShutdown(token);
    return unlike;
}

class UsbJobsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oem = machineharness::ReadOemValues();
        ASSERT_TRUE(m_server.Start(m_root.Path() + L"\\server", {}));
    }
    void TearDown() override
    {
        if (m_program && m_program->Started()) {
            m_program->PressClose();
            if (HWND close = m_program->WaitForMessageBox(5000))
                m_program->Answer(close, true);
            m_program->WaitForExit(30000);
        }
        m_program.reset();
        m_server.Stop();
        machineharness::ReleaseSampleMachine();
    }

    // The sample laid out (its stick changed first by edit), the program started on it and its
    // USB mode opened with the stick selected.
    void Open(std::vector<std::wstring> env, const std::function<void(SimulatedDisk&)>& edit = nullptr)
    {
        usbrun::MakingOptions options;
        ASSERT_TRUE(usbrun::PrepareMaking(m_root.Path(), options, m_run)) << m_run.why;
        if (edit) {
            SimulatedMachine machine = ReadMachine();
            edit(machine.disks.back());
            std::wstring error;
            ASSERT_TRUE(SaveMachineDescription(m_run.description.c_str(), machine, error)) << Utf8(error);
        }
        m_stickBefore = StickDescription();
        for (std::wstring& entry : road::RoadEnvironment(m_root.Path(), m_server)) {
            if (entry.compare(0, 15, L"VARNIX_MACHINE=") == 0)
                entry = L"VARNIX_MACHINE=" + m_run.description;
            env.push_back(entry);
        }
        env.push_back(L"VARNIX_MESSAGE_BOX_JOURNAL=" + BoxJournal());
        env.push_back(L"VARNIX_DISKTOOLS_JOURNAL=" + ToolJournal());
        env.push_back(kPinnedTime);
        m_program.reset(new road::Program(env));
        HWND main = m_program->Started() ? m_program->MainWindow() : nullptr;
        ASSERT_NE(nullptr, main) << "the program did not start";
        ASSERT_TRUE(m_program->WaitForPage(road::Page::SystemCheck, kStepWait));
        ASSERT_TRUE(WaitFor([&] { return ::IsWindowEnabled(::GetDlgItem(main, kModeUsbId)) != FALSE; }, kStepWait));
        m_program->SetCheck(main, kModeUsbId, true);
        m_program->Click(main, kModeUsbId);
        ASSERT_TRUE(WaitFor([&] { return (m_page = UsbPage(main)) != nullptr; }, kStepWait));
        ASSERT_TRUE(WaitFor([&] { return m_program->Enabled(m_page, kMakeId); }, kStepWait)) << "no stick listed";
    }

    HWND UsbPage(HWND main) const
    {
        for (HWND child = ::GetWindow(main, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (::IsWindowVisible(child) && ::GetDlgItem(child, kUsbListId))
                return child;
        }
        return nullptr;
    }

    // Presses a button of the page and answers the box its job ends with; that box (a box with
    // no text when none came). The page is back in its selection afterwards.
    NotedBox PressForBox(int id)
    {
        const size_t shown = Boxes().size();
        m_program->Click(m_page, id);
        HWND box = m_program->WaitForMessageBox(kStepWait);
        if (!box)
            return NotedBox();
        WaitFor([&] { return Boxes().size() > shown; }, 5000);
        const std::vector<NotedBox> boxes = Boxes();
        m_program->Answer(box, true);
        WaitFor([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }, kStepWait);
        WaitFor([&] { return m_program->Visible(m_page, kMakeId); }, kStepWait);
        return boxes.size() > shown ? boxes[shown] : NotedBox();
    }

    // The stick taken out of the machine while the page shows it.
    void PullStick()
    {
        SimulatedMachine machine = ReadMachine();
        machine.disks.pop_back();
        std::wstring error;
        ASSERT_TRUE(SaveMachineDescription(m_run.description.c_str(), machine, error)) << Utf8(error);
        DWORD process = 0;
        ::GetWindowThreadProcessId(m_program->MainWindow(), &process);
        ASSERT_TRUE(SignalMachineChangedAndWait(process, 10000));
    }

    SimulatedMachine ReadMachine() const
    {
        SimulatedMachine machine;
        std::wstring error;
        EXPECT_TRUE(LoadMachineDescription(m_run.description.c_str(), machine, error)) << Utf8(error);
        return machine;
    }
    std::wstring StickDescription() const
    {
        const SimulatedMachine machine = ReadMachine();
        return machine.disks.empty() ? std::wstring() : DescribeDisk(machine.disks.back());
    }
    const SimulatedPartition* StickVolume(const SimulatedMachine& machine) const
    {
        const SimulatedDisk& stick = machine.disks.back();
        return stick.number == 1 && !stick.partitions.empty() ? &stick.partitions[0] : nullptr;
    }

    std::wstring BoxJournal() const { return m_root.Path() + L"\\messageboxes.journal"; }
    std::wstring ToolJournal() const { return m_root.Path() + L"\\disktools.journal"; }
    std::vector<NotedBox> Boxes() const { return ReadMessageBoxJournal(BoxJournal()); }
    std::vector<std::wstring> ToolCalls() const { return Lines(scratch::ReadUtf8File(ToolJournal())); }
    std::vector<std::wstring> BcdCalls() const { return Lines(scratch::ReadUtf8File(m_root.Path() + L"\\bcdedit.journal")); }

    // The work folder the program unpacked its tools into: beside the program or below its TEMP,
    // the newest one holding the emulator.
    std::wstring WorkFolder() const
    {
        wchar_t full[MAX_PATH] = {};
        ::GetFullPathNameW(testsupport::BuiltProgramPath(L"VarnixSim.exe").c_str(), MAX_PATH, full, nullptr);
        std::wstring program = full;
        program = program.substr(0, program.rfind(L'\\'));
        std::wstring newest;
        FILETIME newestTime = {};
        for (const std::wstring& parent : {program, m_root.Path() + L"\\temp"}) {
            WIN32_FIND_DATAW found;
            const HANDLE search = ::FindFirstFileW((parent + L"\\*").c_str(), &found);
            if (search == INVALID_HANDLE_VALUE)
                continue;
            do {
                const std::wstring candidate = parent + L"\\" + found.cFileName;
                if (found.cFileName[0] != L'.' && Exists(candidate + L"\\tools\\qemu\\qemu.exe") &&
                    ::CompareFileTime(&found.ftCreationTime, &newestTime) > 0) {
                    newest = candidate;
                    newestTime = found.ftCreationTime;
                }
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
        return newest;
    }

    std::wstring Marker() const { return m_root.Path() + L"\\system\\boot\\localpe" + m_oem.prefix; }
    std::wstring PeFile() const { return m_oem.prefix + L"10pe.wim"; }

    // The local-PE button on the screen against its two pictures: the number of pixels unlike
    // the installed picture and unlike the not-installed one.
    std::pair<int, int> LocalPeButtonUnlike(const wchar_t* screenName)
    {
        const std::vector<COLORREF> pixels = programwindows::ItemScreenPixels(m_page, kLocalPeId);
        SaveShot(m_program->MainWindow(), screenName);
        RECT rect;
        ::GetWindowRect(::GetDlgItem(m_page, kLocalPeId), &rect);
        const int width = rect.right - rect.left;
        return {PixelsUnlike(pixels, width, L"localpe_R_1.png"), PixelsUnlike(pixels, width, L"localpe_I_1.png")};
    }

    void ExpectButtonShows(bool installed, const wchar_t* screenName)
    {
        const std::pair<int, int> unlike = LocalPeButtonUnlike(screenName);
        ASSERT_GE(unlike.first, 0);
        ASSERT_GE(unlike.second, 0);
        EXPECT_EQ(0, installed ? unlike.first : unlike.second) << Utf8(screenName);
        EXPECT_GT(installed ? unlike.second : unlike.first, 100) << Utf8(screenName);
    }

    // The local PE's entry pair as the install writes it into the system disk's store: the main
    // identifiers, the image copied to M:\boot, the title and the timeout, never the default.
    std::vector<std::wstring> InstallCalls(const wchar_t* firstDeletes) const
    {
        const std::wstring store = L"| /store M:\\Boot\\BCD ";
        const std::wstring ramdisk = L"ramdisk=[M:]\\boot\\" + PeFile() + L"," + kMainOptions;
        const std::wstring title = L"\"" + m_oem.bootTitle + L"\"";
        return {std::wstring(firstDeletes) + store + L"/delete " + kMainLoader,
                std::wstring(firstDeletes) + store + L"/delete " + kMainOptions,
                L"0" + store + L"/create " + kMainOptions + L" /d " + title + L" /device",
                L"0" + store + L"/set " + kMainOptions + L" ramdisksdidevice partition=M:",
                L"0" + store + L"/set " + kMainOptions + L" ramdisksdipath \\boot\\boot.sdi",
                L"0" + store + L"/create " + kMainLoader + L" /d " + title + L" /application OSLOADER",
                L"0" + store + L"/set " + kMainLoader + L" device " + ramdisk,
                L"0" + store + L"/set " + kMainLoader + L" osdevice " + ramdisk,
                L"0" + store + L"/set " + kMainLoader + L" systemroot \\windows",
                L"0" + store + L"/set " + kMainLoader + L" detecthal yes",
                L"0" + store + L"/set " + kMainLoader + L" nx optin",
                L"0" + store + L"/set " + kMainLoader + L" winpe yes",
                L"0" + store + L"/displayorder " + kMainLoader + L"  /addlast",
                L"0" + store + L"/timeout 5"};
    }
    std::vector<std::wstring> RemovalCalls(const wchar_t* loaderExit) const
    {
        const std::wstring store = L"| /store M:\\Boot\\BCD ";
        return {std::wstring(loaderExit) + store + L"/delete " + kMainLoader, L"0" + store + L"/delete " + kMainOptions};
    }

    testsupport::ScratchFolder m_root;
    road::SampleServer m_server;
    machineharness::OemValues m_oem;
    usbrun::MakingRun m_run;
    std::wstring m_stickBefore;
    std::unique_ptr<road::Program> m_program;
    HWND m_page = nullptr;
};

// ---- The emulator test ----

struct BootCase {
    const char* name;
    int id;
    const wchar_t* firmwareToken;   // the command line's firmware option
    const wchar_t* firmware;        // as the emulator names what it booted with
};

void PrintTo(const BootCase& test, std::ostream* out)
{
    *out << test.name;
}

class UsbBootTestTest : public UsbJobsTest, public ::testing::WithParamInterface<BootCase> {};

TEST_P(UsbBootTestTest, TheStickBootsReadOnlyWhileTheWindowKeepsTheHintAndASecondPressDoesNothing)
{
    const BootCase& test = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open({L"VARNIX_QEMU_RUN_MS=6000"}));
    m_program->Click(m_page, test.id);
    HWND emulator = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (emulator = WindowTitled(kHintTitle)) != nullptr; }, 20000))
        << "no emulator window with the hint";
    // Running now: neither entry of the menu starts another emulator.
    m_program->Click(m_page, kBootTestBiosId);
    m_program->Click(m_page, kBootTestEfiId);
    SaveShot(emulator, (std::wstring(L"usb_jobs_emulator_") + (test.id == kBootTestBiosId ? L"bios" : L"efi") + L".png").c_str());
    auto ended = [&] {
        for (const std::wstring& call : ToolCalls()) {
            if (call.compare(0, 11, L"qemu.exe|0|") == 0)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitFor(ended, 30000)) << "the emulator did not end";
    ::Sleep(1500);   // time for a second emulator that must not come

    const std::wstring qemu = WorkFolder() + L"\\tools\\qemu";
    ASSERT_NE(L"\\tools\\qemu", qemu);
    const std::wstring arguments = L"-L \"" + qemu + L"\" -m 1024 -localtime " + test.firmwareToken +
                                   L" -snapshot -hda \\\\.\\PhysicalDrive1  -boot c -hdb \"" + qemu + L"\\hd.vmdk\"";
    const std::vector<std::wstring> calls = ToolCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(L"qemu.exe|event|boot disk 1 (SimUSB Flash Disk 16G, 15267 MB) read-only, firmware " +
                  std::wstring(test.firmware),
              calls.front());
    EXPECT_EQ(L"qemu.exe|event|run over", calls[calls.size() - 2]);
    EXPECT_EQ(L"qemu.exe|0|" + arguments, calls.back());
    // The titles the emulator found when it went to retitle itself: from the first time it found
    // the hint on, always the hint again.
    std::vector<std::wstring> titles;
    for (const std::wstring& call : calls) {
        if (call.compare(0, 20, L"qemu.exe|event|title") == 0)
            titles.push_back(call.substr(21));
    }
    const auto hint = std::find(titles.begin(), titles.end(), kHintTitle);
    ASSERT_NE(titles.end(), hint) << "the hint was never kept";
    EXPECT_EQ(1, std::count(titles.begin(), titles.end(), std::wstring(kHintTitle)));
    EXPECT_TRUE(titles.end() - 1 == hint) << Utf8(titles.back());
    EXPECT_EQ(1, std::count_if(calls.begin(), calls.end(),
                               [](const std::wstring& call) { return call.compare(0, 9, L"qemu.exe|") == 0 &&
                                                                     call.compare(0, 15, L"qemu.exe|event|") != 0; }));

    // The stick as it was, no box, and the page kept its face.
    EXPECT_EQ(Utf8(m_stickBefore), Utf8(StickDescription()));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(m_program->Visible(m_page, kMakeId));
}

INSTANTIATE_TEST_SUITE_P(Firmwares, UsbBootTestTest,
                         ::testing::Values(BootCase{"BIOS", kBootTestBiosId, L"-vga std", L"BIOS"},
                                           BootCase{"EFI", kBootTestEfiId, L"-bios efi64.bin", L"efi64.bin"}),
                         [](const ::testing::TestParamInfo<BootCase>& info) { return std::string(info.param.name); });

// The program is closed while the emulator runs: it ends at once and leaves the emulator
// running (the program never stops it); the emulator ends when its own window is closed.
TEST_F(UsbJobsTest, ClosingTheProgramLeavesTheEmulatorRunning)
{
    ASSERT_NO_FATAL_FAILURE(Open({}));
    m_program->Click(m_page, kBootTestBiosId);
    HWND emulator = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (emulator = WindowTitled(kHintTitle)) != nullptr; }, 20000));
    m_program->PressClose();
    if (HWND close = m_program->WaitForMessageBox(5000))
        m_program->Answer(close, true);
    EXPECT_TRUE(m_program->WaitForExit(15000)) << "the program waits for its emulator";
    EXPECT_TRUE(::IsWindow(emulator));
    ::PostMessageW(emulator, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !ToolCalls().empty() && ToolCalls().back().compare(0, 11, L"qemu.exe|0|") == 0; },
                        15000));
    const std::vector<std::wstring> calls = ToolCalls();
    EXPECT_EQ(L"qemu.exe|event|window closed", calls[calls.size() - 2]);
}

// An emulator that ends without showing its window: the user is told the test did not start,
// and the stick stays as it was.
TEST_F(UsbJobsTest, AnEmulatorThatFailsToStartIsToldOf)
{
    ASSERT_NO_FATAL_FAILURE(Open({L"VARNIX_DISKTOOLS_FAIL=qemu.exe:*:1"}));
    EXPECT_EQ(kEmulatorFailed, PressForBox(kBootTestBiosId));
    EXPECT_EQ(nullptr, WindowTitled(kHintTitle));
    const std::vector<std::wstring> calls = ToolCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(0u, calls[0].find(L"qemu.exe|1|-L ")) << Utf8(calls[0]);
    EXPECT_EQ(Utf8(m_stickBefore), Utf8(StickDescription()));
    EXPECT_EQ(std::vector<NotedBox>{kEmulatorFailed}, Boxes());
}

// ---- The local PE ----

TEST_F(UsbJobsTest, TheLocalPeIsInstalledOnTheSystemDiskThenRemovedAndTheButtonFollowsTheMarker)
{
    ASSERT_NO_FATAL_FAILURE(Open({}));
    ExpectButtonShows(false, L"usb_jobs_local_pe_not_installed.png");

    EXPECT_EQ(kInstalled, PressForBox(kLocalPeId));
    EXPECT_EQ(kMarkerLine, scratch::ReadBytes(Marker()));
    const std::wstring copy = m_root.Path() + L"\\system\\boot\\" + PeFile();
    EXPECT_EQ(scratch::ReadBytes(m_run.downloads + L"\\" + PeFile()), scratch::ReadBytes(copy));
    EXPECT_EQ(InstallCalls(L"1"), BcdCalls());
    ExpectButtonShows(true, L"usb_jobs_local_pe_installed.png");

    // Installed: the next press removes it, without a download check of the image.
    const size_t installCalls = BcdCalls().size();
    EXPECT_EQ(kRemoved, PressForBox(kLocalPeId));
    EXPECT_FALSE(Exists(Marker()));
    EXPECT_FALSE(Exists(copy));
    EXPECT_EQ(RemovalCalls(L"0"), Tail(BcdCalls(), installCalls));
    ExpectButtonShows(false, L"usb_jobs_local_pe_removed.png");

    EXPECT_EQ((std::vector<NotedBox>{kInstalled, kRemoved}), Boxes());
    EXPECT_TRUE(ToolCalls().empty());
    EXPECT_EQ(Utf8(m_stickBefore), Utf8(StickDescription()));
}

// bcdedit cannot make the loader entry: the user is told the install failed, and what it had
// written (the marker, the image copy, the options entry) is taken back, so the page does not
// take the local PE for installed.
TEST_F(UsbJobsTest, AFailedLocalPeInstallSaysSoAndLeavesNoMarker)
{
    ASSERT_NO_FATAL_FAILURE(Open({L"VARNIX_BCDEDIT_FAIL=/application OSLOADER"}));
    EXPECT_EQ(kInstallFailed, PressForBox(kLocalPeId));
    EXPECT_FALSE(Exists(Marker()));
    EXPECT_FALSE(Exists(m_root.Path() + L"\\system\\boot\\" + PeFile()));
    std::vector<std::wstring> expected = InstallCalls(L"1");
    expected.resize(6);
    expected[5][0] = L'1';   // the loader entry is refused; nothing after it runs
    const std::vector<std::wstring> takenBack = RemovalCalls(L"1");
    expected.insert(expected.end(), takenBack.begin(), takenBack.end());
    EXPECT_EQ(expected, BcdCalls());
    ExpectButtonShows(false, L"usb_jobs_local_pe_failed.png");
    EXPECT_EQ(std::vector<NotedBox>{kInstallFailed}, Boxes());
}

// ---- Converting and initialising the stick ----

TEST_F(UsbJobsTest, TheFat32StickIsConvertedKeepingItsFilesThenRefusedAsNtfsThenWiped)
{
    ASSERT_NO_FATAL_FAILURE(Open({}));
    const SimulatedMachine before = ReadMachine();
    const SimulatedPartition* volume = StickVolume(before);
    ASSERT_NE(nullptr, volume);
    // A file of the user's on the stick, which the conversion keeps.
    const std::wstring kept = L"照片和文档";
    ASSERT_TRUE(scratch::WriteUtf8File(volume->folder + L"\\我的文件.txt", kept));

    EXPECT_EQ(kConverted, PressForBox(kConvertId));
    SimulatedMachine machine = ReadMachine();
    volume = StickVolume(machine);
    ASSERT_NE(nullptr, volume);
    EXPECT_EQ(L"NTFS", volume->fileSystem);
    EXPECT_EQ(L"E:", volume->letter);
    EXPECT_EQ(Utf8(kept), Utf8(scratch::ReadUtf8File(volume->folder + L"\\我的文件.txt")));

    // Now NTFS: refused, nothing run.
    EXPECT_EQ(kAlreadyNtfs, PressForBox(kConvertId));

    EXPECT_EQ(kInitialised, PressForBox(kInitStickId));
    EXPECT_TRUE(ReadMachine().disks.back().partitions.empty());

    EXPECT_EQ((std::vector<std::wstring>{L"convert.exe|0|E: /fs:NTFS /x", L"fbinst.exe|0|(hd1) format --force --raw"}),
              ToolCalls());
    EXPECT_EQ((std::vector<NotedBox>{kConverted, kAlreadyNtfs, kInitialised}), Boxes());
}

TEST_F(UsbJobsTest, AnExFatStickIsNotConverted)
{
    ASSERT_NO_FATAL_FAILURE(Open({}, [](SimulatedDisk& stick) {
        stick.partitions[0].fileSystem = L"exFAT";
        stick.partitions[0].mbrType = 0x07;
    }));
    EXPECT_EQ(kUnsupported, PressForBox(kConvertId));
    EXPECT_TRUE(ToolCalls().empty());
    EXPECT_EQ(Utf8(m_stickBefore), Utf8(StickDescription()));
}

// ---- The stick pulled between selecting it and pressing ----

TEST_F(UsbJobsTest, AStickPulledBeforeThePressIsNeitherWipedConvertedNorTested)
{
    ASSERT_NO_FATAL_FAILURE(Open({L"VARNIX_QEMU_RUN_MS=3000"}));
    ASSERT_NO_FATAL_FAILURE(PullStick());
    EXPECT_EQ(kInitStickLost, PressForBox(kInitStickId));
    EXPECT_EQ(kConvertStickLost, PressForBox(kConvertId));
    m_program->Click(m_page, kBootTestBiosId);
    ::Sleep(3000);
    EXPECT_EQ(nullptr, WindowTitled(kHintTitle));
    EXPECT_EQ(nullptr, m_program->MessageBox());
    EXPECT_TRUE(ToolCalls().empty());
    EXPECT_EQ((std::vector<NotedBox>{kInitStickLost, kConvertStickLost}), Boxes());
}

}  // namespace
