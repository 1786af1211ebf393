#pragma once
// The USB maker page in the program's main window on the simulated machine with a 16 GB stick,
// against the sample servers: the page opened with its making stood in for, boxes answered by a
// script, status lines recorded; and the making modes with their disk tools recorded instead of
// run, the stick pulled after a chosen call. Shared by the download and the guard tests.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "controls/MessageBoxAnswers.h"
#include "disk/SimulatedStorage.h"
#include "disk/VolumePlace.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Utf8Text.h"
#include "tests/support/WideText.h"
#include "tests/workflow/MainWindowHost.h"
#include "tests/workflow/StatusRecorder.h"
#include "tests/workflow/UnpackedTools.h"
#include "tests/workflow/WorkflowTestEnvironment.h"
#include "usbmaker/FbinstInfoText.h"
#include "usbmaker/StickDiskCalls.h"
#include "usbmaker/UsbMaker.h"
#include "workflow/PrivateMessages.h"

namespace usbpagetest {

// What a recorded oscdimg does: it leaves an image where it is asked to, for fbinst to write.
inline void LeaveIsoWhereAsked(const std::wstring& tool, const CString& arguments)
{
    const std::wstring text = arguments.GetString();
    const size_t end = text.rfind(L'"');
    if (tool == L"oscdimg.exe" && end != std::wstring::npos && end > 0) {
        const size_t start = text.rfind(L'"', end - 1);
        scratch::WriteBytes(text.substr(start + 1, end - start - 1), "an ISO image");
    }
}

// Where the volume under a letter lies now: what a stand-in making pins its format to.
inline VolumePlace PlaceNow(const CString& letter)
{
    VolumePlace place;
    QueryVolumePlace(letter, place);
    return place;
}
using namespace workflowtest;
using testsupport::WaitFor;
using testtext::Utf8;

const wchar_t kImageTitle[] = L"Windows 10 专业版 64位";
const wchar_t kMade[] = L"恭喜,启动U盘制作成功,快去装机体验下吧.";
const wchar_t kMadeWithoutImage[] = L"启动U盘制作成功,但系统镜像没有复制到U盘,请下载完成后手动复制到U盘的\"系统镜像\"目录.";
const wchar_t kMadeWithoutAddOn[] = L"启动U盘制作成功,但PE增强包没有下载成功,U盘上缺少增强工具.";
const wchar_t kImageNotDownloaded[] =
    L"启动U盘制作成功,但系统镜像没有下载成功,未复制到U盘,可稍后重新下载,再手动复制到U盘的\"系统镜像\"目录.";
const wchar_t kWaitingForImage[] = L"U盘制作成功,正在等待系统下载完成...";
const wchar_t kWaitingForDriver[] = L"U盘制作成功,正在等待万能驱动下载完成...";
const wchar_t kCopyWarning[] = L"因U盘读写速度差异，复制进度可能不准确,请耐心等待";
const wchar_t kImageGivenUp[] = L"文件下载完成,等待写入U盘";
const wchar_t kMakeQuestion[] = L"警告: 本操作将会删除选中U盘上的所有数据,且不可恢复,确定要继续吗?";
const wchar_t kMakingFailed[] = L"抱歉,启动U盘制作失败,解决方法：\r\n1：退出所有杀毒软件，重新打开软件再次制作。\r\n2：拔掉U盘, "
                                L"重新插入后再尝试制作\r\n3：假U盘, 更换U盘后重新尝试制作。";

struct SeenBox {
    std::wstring text;
    UINT type;
    BOOL autoClose;
    int seconds;
};

inline std::string Describe(const std::vector<SeenBox>& boxes)
{
    std::string text;
    for (const SeenBox& box : boxes)
        text += "[" + Utf8(box.text) + " 0x" + std::to_string(box.type) + (box.autoClose ? " auto" : "") + "] ";
    return text;
}

inline ULONGLONG FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

inline bool Contains(const std::vector<std::wstring>& texts, const std::wstring& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The first text that starts with before, or -1.
inline int IndexOfPrefix(const std::vector<std::wstring>& texts, const std::wstring& before)
{
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].compare(0, before.size(), before) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

inline std::string Joined(const std::vector<std::wstring>& texts)
{
    std::string all;
    for (const std::wstring& text : texts)
        all += Utf8(text) + " | ";
    return all;
}

// What the stand-in for the making procedures saw when it ran.
struct StandInSeen {
    std::atomic<int> runs{0};
    std::atomic<bool> downloading{false};
    std::atomic<int> tasks{0};
};

class UsbDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UnpackedToolsEnvironment::Provide();
    }
    void TearDown() override
    {
        m_host.reset();
        machineharness::ReleaseSampleMachine();
    }

    std::wstring StickFolder() const { return m_root.Path() + L"\\usb"; }

    // The machine, a run of the program online, and its USB page shown once the check is done.
    CUsbMaker& OpenUsbPage(const wchar_t* server, const wchar_t* machine = L"usb-stick")
    {
        std::wstring error;
        EXPECT_TRUE(machineharness::PrepareSampleMachine(machine, m_root.Path(), error)) << Utf8(error);
        UseServerAddresses(ServerAddresses(server));
        CVarnixApp& app = theApp;
        app.m_arrPeRecords.RemoveAll();   // built once per run: a new window is a new run here
        app.m_strDownloadDir.Empty();
        app.m_bConfigLoaded = FALSE;
        app.m_bDeviceWatch = FALSE;
        app.m_nSelectedOs = -1;
        m_host.reset(new MainWindowHost);
        EXPECT_TRUE(m_host->WaitForCheck()) << "the system check did not end";
        EXPECT_TRUE(app.m_bConfigLoaded);
        EXPECT_EQ(1, app.m_nStorageMode);   // the download folder lies on the data partition
        CUsbMaker& page = static_cast<CUsbMaker&>(*m_host->Window().m_pUsbMaker);
        ::SendMessageW(m_host->Hwnd(), WM_ENABLE_DEVICE_WATCH, 0, 0);
        ::SendMessageW(m_host->Hwnd(), WM_ENABLE_MODE_BUTTON, 2, 1);
        ::SendMessageW(m_host->Window().m_btnModeUsb.m_hWnd, BM_SETCHECK, BST_CHECKED, 0);
        ::PostMessageW(m_host->Hwnd(), WM_COMMAND, MAKEWPARAM(kModeUsb, BN_CLICKED), 0);
        EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(page.m_hWnd) != FALSE; }, 10000));
        m_host->Run([&] {
            page.SetDownloadTiming(DownloadTiming{200});
            page.m_makingStandIn = [this, &page] {
                ++m_seen.runs;
                m_seen.downloading = page.m_bDownloading.load() != FALSE;
                m_seen.tasks = static_cast<int>(page.GetTasks().GetSize());
                page.m_strStickLetter = L"E:";
                return TRUE;
            };
            m_upper.reset(new StatusRecorder(page.m_txtStatusUpper.m_hWnd));
            m_lower.reset(new StatusRecorder(page.m_txtStatusLower.m_hWnd));
        });
        return page;
    }

    // The texts each status line was given, once the job has ended.
    void TakeStatusTexts()
    {
        m_host->Run([&] {
            m_upperTexts = m_upper->Texts();
            m_lowerTexts = m_lower->Texts();
            m_upper.reset();
            m_lower.reset();
        });
    }

    int ImageIndex()
    {
        const CVarnixApp& app = theApp;
        for (INT_PTR i = 0; i < app.m_arrOsImages.GetSize(); ++i) {
            if (app.m_arrOsImages[i].title == kImageTitle)
                return static_cast<int>(i);
        }
        return -1;
    }

    void Command(CUsbMaker& page, int id) { ::PostMessageW(page.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // A making mode chosen as the user does: its radio clicked, so that it shows checked.
    void ChooseMode(CUsbMaker& page, int modeId) { ::PostMessageW(::GetDlgItem(page.m_hWnd, modeId), BM_CLICK, 0, 0); }

    // "制作启动U盘", yes, then the Windows 10 image chosen and "制作U盘带系统".
    void MakeWithImage(CUsbMaker& page)
    {
        Command(page, CUsbMaker::kMakeId);
        ASSERT_TRUE(WaitFor([&] { return page.m_nPageState == kUsbPageOsChoice; }, 10000));
        const int image = ImageIndex();
        ASSERT_GE(image, 0);
        m_host->Run([&] { page.m_lstMsdnOs.m_nSelectedId = image; });
        Command(page, CUsbMaker::kMakeWithOsId);
    }

    // Waits until the job has ended in the selection with at least that many boxes shown.
    bool Settled(CUsbMaker& page, ScriptedMessageBoxAnswers& answers, size_t boxes)
    {
        return WaitFor(
            [&] {
                return answers.Requests().size() >= boxes && page.m_nPageState == kUsbPageSelection &&
                       !page.m_bPageBusy && !page.m_bMaking;
            },
            120000);
    }

    std::vector<SeenBox> Boxes(ScriptedMessageBoxAnswers& answers)
    {
        std::vector<SeenBox> boxes;
        for (const MessageBoxRequest& request : answers.Requests())
            boxes.push_back({request.text.GetString(), request.type, request.autoClose, request.seconds});
        return boxes;
    }

    void ExpectBoxes(const std::vector<SeenBox>& expected, const std::vector<SeenBox>& seen)
    {
        EXPECT_EQ(Describe(expected), Describe(seen));
    }

    std::wstring OnStick(const CString& name) const { return StickFolder() + L"\\" + std::wstring(name); }

    testsupport::ScratchFolder m_root;
    std::unique_ptr<MainWindowHost> m_host;
    std::unique_ptr<StatusRecorder> m_upper, m_lower;
    std::vector<std::wstring> m_upperTexts, m_lowerTexts;
    StandInSeen m_seen;
};

// Answers every box as the script would, and runs a change of the machine while the first one
// (the question) is open.
class AnswersWithChange {
public:
    explicit AnswersWithChange(std::function<void()> change) : m_change(std::move(change))
    {
        SetMessageBoxResponder([this](const MessageBoxRequest& request) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_requests.push_back(request);
            }
            if (m_change) {
                m_change();
                m_change = nullptr;
            }
            return (request.type & 0xF) == MB_YESNO ? IDYES : IDOK;
        });
    }
    ~AnswersWithChange() { SetMessageBoxResponder(nullptr); }
    std::vector<MessageBoxRequest> Requests()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

private:
    std::function<void()> m_change;
    std::mutex m_lock;
    std::vector<MessageBoxRequest> m_requests;
};

const wchar_t kStickLost[] = L"U盘识别错误,可能已被拔出,请检测后重新尝试制作";
const wchar_t kStickSwapped[] = L"U盘已被更换或重新插入,为保护数据已停止操作,请重新选择U盘后再试";
const wchar_t kMadeWithoutDriver[] =
    L"启动U盘制作成功,但U盘已被拔出或更换,万能驱动没有复制到U盘,请插回原U盘后手动复制到U盘根目录.";
const wchar_t kMadeWithoutImageAndDriver[] =
    L"启动U盘制作成功,但U盘已被拔出或更换,系统镜像和万能驱动没有复制到U盘,请插回原U盘后把系统镜像复制到U盘的\"系统镜像\"目录,万能驱动复制到U盘根目录.";
const wchar_t kSystemOnStick[] = L"选中的磁盘上有正在运行的系统,不能对它操作,请选择其他U盘";
const char kFormatArguments[] = "|0|E: /fs:FAT32 /v:VARNIX  /q /x /y";

class UsbStickGuardTest : public UsbDownloadTest {
protected:
    // The page in ISO mode (no OS choice), its making standing in as a mode that formats the
    // stick's volume first, through the command interpreter and the format stand-in, which note
    // their calls in the disk tools' journal.
    CUsbMaker& OpenFormattingPage(std::function<void()> beforeFormat = nullptr, const wchar_t* machine = L"usb-stick")
    {
        CUsbMaker& page = OpenUsbPage(L"full", machine);
        const std::wstring description = m_root.Path() + L"\\machine.ini";
        EXPECT_TRUE(::CopyFileW(machineharness::MachineDescriptionPath(machine).c_str(), description.c_str(), FALSE));
        m_journal = m_root.Path() + L"\\disktools.journal";
        ::SetEnvironmentVariableW(L"VARNIX_MACHINE", description.c_str());
        ::SetEnvironmentVariableW(L"VARNIX_DISKTOOLS_JOURNAL", m_journal.c_str());
        m_host->Run([this, &page, beforeFormat] {
            page.m_makingStandIn = [this, &page, beforeFormat] {
                ++m_seen.runs;
                if (beforeFormat)
                    beforeFormat();
                page.m_strStickLetter = L"E:";
                return FormatVolume(*page.m_pStickGuard, L"E:", PlaceNow(L"E:"), L"FAT32", L"VARNIX");
            };
        });
        ChooseMode(page, CUsbMaker::kModeIsoId);
        m_host->Settle();
        return page;
    }

    std::vector<SeenBox> BoxesOf(const std::vector<MessageBoxRequest>& requests)
    {
        std::vector<SeenBox> boxes;
        for (const MessageBoxRequest& request : requests)
            boxes.push_back({request.text.GetString(), request.type, request.autoClose, request.seconds});
        return boxes;
    }

    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"VARNIX_MACHINE", nullptr);
        ::SetEnvironmentVariableW(L"VARNIX_DISKTOOLS_JOURNAL", nullptr);
        UsbDownloadTest::TearDown();
    }

    std::string Journal() const { return scratch::ReadBytes(m_journal); }

    // Any answers that record their requests (AnswersWithChange and the like).
    template <class Answers>
    bool SettledWith(CUsbMaker& page, Answers& answers, size_t boxes)
    {
        return WaitFor(
            [&] {
                return answers.Requests().size() >= boxes && page.m_nPageState == kUsbPageSelection &&
                       !page.m_bPageBusy && !page.m_bMaking;
            },
            120000);
    }

    std::wstring m_journal;
};

// The real making modes with their disk tools recorded instead of run: the stick is pulled right
// after one of the calls, and nothing that changes a disk may follow it.
class UsbModeGuardTest : public UsbStickGuardTest, public ::testing::WithParamInterface<size_t> {
protected:
    CUsbMaker& OpenModePage(int modeId, size_t pullAfterCall, const wchar_t* machine = L"usb-stick")
    {
        CUsbMaker& page = OpenFormattingPage(nullptr, machine);
        m_host->Run([this, &page, pullAfterCall] {
            theApp.m_nStorageMode = 0;   // no system image offered: the making starts at once
            page.m_makingStandIn = nullptr;
            page.m_diskToolTiming.pauseMs = 0;
            page.m_ultraIsoTiming = UltraIsoTiming{50, 2, 0, 50};
            page.m_toolRunner = [this, pullAfterCall](const CString& command, const CString& arguments) {
                std::lock_guard<std::mutex> lock(m_callsLock);
                m_calls.push_back(std::wstring(::PathFindFileNameW(command)) + L"|" + std::wstring(arguments));
                if (pullAfterCall != 0 && m_calls.size() == pullAfterCall)
                    SimulatedStorage().PullDisk(1);
                return 0;
            };
        });
        ChooseMode(page, modeId);
        m_host->Settle();
        return page;
    }

    // The recorded tools leave the stand-ins' stick as it was, without a UD area: the fbinst
    // that writes into the UD area (run for real) works on a stick that has one.
    void GiveToolsStickAUdArea()
    {
        EXPECT_TRUE(::CopyFileW(machineharness::MachineDescriptionPath(L"usb-ud-stick").c_str(),
                                (m_root.Path() + L"\\machine.ini").c_str(), FALSE));
        ::CreateDirectoryW((m_root.Path() + L"\\usb-ud").c_str(), nullptr);
    }

    std::vector<std::wstring> Calls()
    {
        std::lock_guard<std::mutex> lock(m_callsLock);
        return m_calls;
    }

    // The page's tool calls recorded as before, each then answered by `answer` (tool: the file name).
    using CallAnswer = std::function<int(const std::wstring& tool, const CString& command, const CString& arguments)>;
    void AnswerCalls(CUsbMaker& page, CallAnswer answer)
    {
        m_host->Run([this, &page, answer] {
            page.m_toolRunner = [this, answer](const CString& command, const CString& arguments) {
                const std::wstring tool = ::PathFindFileNameW(command);
                {
                    std::lock_guard<std::mutex> lock(m_callsLock);
                    m_calls.push_back(tool + L"|" + std::wstring(arguments));
                }
                return answer(tool, command, arguments);
            };
        });
    }

    std::mutex m_callsLock;
    std::vector<std::wstring> m_calls;
};

// The step texts of the upper status line: the progress texts of copies, checks and UD writes
// ("已完成", "校验中") left out, a text repeated in a row shown once.
inline std::vector<std::wstring> StepTexts(const std::vector<std::wstring>& texts)
{
    std::vector<std::wstring> steps;
    for (const std::wstring& text : texts) {
        if (text.empty() || text.find(L"已完成") != std::wstring::npos || text.find(L"校验中") != std::wstring::npos)
            continue;
        if (steps.empty() || steps.back() != text)
            steps.push_back(text);
    }
    return steps;
}

}  // namespace usbpagetest
