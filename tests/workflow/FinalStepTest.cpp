// The final step of the wizard as its user meets it: the main window on the mbr-bios sample
// machine after an online system check, the chosen user folders copied into the download folder,
// the question when some could not be, the PE boot entry, the task file and the restart; and the
// main window closed while the backup runs. What the page shows (every text of its status line,
// every question with its type and countdown, the animation) is compared with what it must be.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "app/VarnixApp.h"
#include "app/util/UserFolders.h"
#include "controls/MessageBoxAnswers.h"
#include "resources/resource.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/support/FolderLink.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/Utf8Text.h"
#include "tests/support/Waiting.h"
#include "tests/workflow/MainWindowHost.h"
#include "tests/workflow/WorkflowTestEnvironment.h"
#include "workflow/BackupDlg.h"
#include "workflow/PrivateMessages.h"
#include "workflow/RebootDlg.h"

using namespace workflowtest;
using testtext::Utf8;

namespace {

// ---- the status line, as its window receives it ---------------------------------------------
// The worker sets the status from its own thread; each text reaches the control as a message on
// the window's thread, where a hook sees it while the worker waits. onStatus runs there too.
std::mutex g_statusLock;
std::vector<std::wstring> g_statuses;
HWND g_statusLine = nullptr;
std::function<void(const std::wstring&)> g_onStatus;

LRESULT CALLBACK WatchStatusLine(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_SETTEXT && sent->hwnd == g_statusLine && sent->lParam) {
        const std::wstring text = reinterpret_cast<const wchar_t*>(sent->lParam);
        {
            std::lock_guard<std::mutex> guard(g_statusLock);
            g_statuses.push_back(text);
        }
        if (g_onStatus)
            g_onStatus(text);
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

std::vector<std::wstring> StatusesShown()
{
    std::lock_guard<std::mutex> guard(g_statusLock);
    return g_statuses;
}

// ---- what the page must show ------------------------------------------------------------------
const wchar_t kGatherDesktop[] = L"开始备份我的桌面,正在搜集信息...";
const wchar_t kDesktop1Of2[] = L"正在备份我的桌面,当前进度1/2";
const wchar_t kDesktop2Of2[] = L"正在备份我的桌面,当前进度2/2";
const wchar_t kAddingBootEntry[] = L"正在添加PE引导";
const wchar_t kWritingTask[] = L"正在生成自动化任务配制文件";
const wchar_t kDone[] = L"任务完成,等待重启";

struct Question {
    std::wstring text;
    UINT type;
    BOOL autoClose;
    int seconds;
};

const Question kLostFilesQuestion = {L"有1个用户文件备份失败,重装后这些文件将丢失,确定要继续安装吗?", MB_ICONQUESTION | MB_YESNO,
                                     FALSE, 0};
const Question kCloseQuestion = {L"程序正在运行中,确定要退出程序吗?", MB_ICONQUESTION | MB_YESNO, FALSE, 0};

void ExpectQuestions(const std::vector<Question>& expected, const std::vector<MessageBoxRequest>& asked)
{
    ASSERT_EQ(expected.size(), asked.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Utf8(expected[i].text), Utf8(asked[i].text.GetString()));
        EXPECT_EQ(expected[i].type, asked[i].type) << Utf8(expected[i].text);
        EXPECT_EQ(expected[i].autoClose, asked[i].autoClose) << Utf8(expected[i].text);
        EXPECT_EQ(expected[i].seconds, asked[i].seconds) << Utf8(expected[i].text);
    }
}

// The bcdedit call that creates the PE loader entry.
const wchar_t kPeLoaderCreated[] = L" /create {0DB61BC1-4B2F-4C2E-B2C2-282841C096B4}";

enum KeptFolder { kDesktop = 0, kDocuments = 1, kFavorites = 2 };

class FinalStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::wstring error;
        ASSERT_TRUE(machineharness::PrepareSampleMachine(L"mbr-bios", m_machine.Path(), error)) << Utf8(error);
        UseServerAddresses(ServerAddresses(L"main"));
        CVarnixApp& app = theApp;
        app.m_arrPeRecords.RemoveAll();   // built once per run: a new window is a new run here
        app.m_strDownloadDir.Empty();
        app.m_bConfigLoaded = FALSE;
        app.m_bDeviceWatch = FALSE;
        app.m_nSelectedOs = -1;
        app.m_bRebootOnExit = FALSE;
        {
            std::lock_guard<std::mutex> guard(g_statusLock);
            g_statuses.clear();
        }

        // The boot entries' tool and files in a work folder of this test.
        const std::wstring tools = m_work.Path() + L"\\tools";
        scratch::MakeFolder(tools);
        ::CopyFileW(machineharness::BuildPath(L"standins\\bcdedit.exe").c_str(), (tools + L"\\bcdedit.exe").c_str(), FALSE);
        for (const wchar_t* file : {L"boot.sdi", L"waldr", L"bootmgr", L"bootmgfw.efi", L"bootmgfw.efi.mui"})
            ::CopyFileW(machineharness::SourcePath(std::wstring(L"standins\\bootfiles\\") + file).c_str(),
                        (tools + L"\\" + file).c_str(), FALSE);
        ::CopyFileW(machineharness::SourcePath(L"standins\\bcdedit\\templates\\bcd").c_str(), (tools + L"\\bcd").c_str(),
                    FALSE);
        m_savedWorkDir = app.m_strWorkDir;
        app.m_strWorkDir = m_work.Path().c_str();
        ::SetEnvironmentVariableW(L"VARNIX_BCDEDIT_JOURNAL", Journal().c_str());

        // The user's folders: a desktop with a small tree and the two links back into it that a
        // user's desktop had, one document, and no favourites.
        ::SetEnvironmentVariableW(L"VARNIX_USER_PROFILE", Profile().c_str());
        AllowUserFolderOverride();
        for (const wchar_t* folder : {L"\\Desktop\\notes", L"\\Documents", L"\\Favorites"})
            ASSERT_TRUE(scratch::MakeFolder(Profile() + folder));
        ASSERT_TRUE(scratch::WriteBytes(Profile() + L"\\Desktop\\todo.txt", "call the shop"));
        ASSERT_TRUE(scratch::WriteBytes(Profile() + L"\\Desktop\\notes\\a.txt", "first note"));
        ASSERT_TRUE(scratch::WriteBytes(Profile() + L"\\Documents\\letter.txt", "dear shop"));
        ASSERT_TRUE(m_links.Make(Profile() + L"\\Desktop\\loop", L".") &&
                    m_links.Make(Profile() + L"\\Desktop\\loop2", L"."))
            << "the desktop's folder links could not be made";
    }

    void TearDown() override
    {
        g_onStatus = nullptr;
        m_host.reset();
        g_statusLine = nullptr;
        theApp.m_bRebootOnExit = FALSE;   // the test program must not restart anything
        theApp.m_strWorkDir = m_savedWorkDir;
        for (const wchar_t* name : {L"VARNIX_BCDEDIT_JOURNAL", L"VARNIX_BCDEDIT_FAIL", L"VARNIX_USER_PROFILE"})
            ::SetEnvironmentVariableW(name, nullptr);
        machineharness::ReleaseSampleMachine();
    }

    std::wstring Profile() const { return m_machine.Path() + L"\\profile"; }
    std::wstring Journal() const { return m_machine.Path() + L"\\bcdedit.journal"; }
    std::wstring Downloads() const { return m_machine.Path() + L"\\data\\" + machineharness::ReadOemValues().dirName; }
    std::wstring TaskFile() const { return Downloads() + L"\\autotask.conf"; }
    std::wstring DesktopBackup() const { return Downloads() + L"\\用户文件备份目录\\我的桌面备份"; }
    static std::wstring SystemDriveMarker() { return std::wstring(theApp.m_strSystemDrive.GetString()) + L"\\davuzor.dat"; }
    CRebootDlg& Page() { return *m_host->Window().m_pRebootDlg; }

    // The main window after an online system check, showing the final step with these folders
    // ticked on the folder page and the first image chosen (or none).
    void OpenOnFinalStep(const std::vector<int>& kept, bool chooseImage = true)
    {
        m_host.reset(new MainWindowHost);
        ASSERT_TRUE(m_host->WaitForCheck()) << "the system check did not end";
        ASSERT_GT(theApp.m_arrOsImages.GetSize(), 0) << "the check ended without the catalogue";
        CVarnixDlg& window = m_host->Window();
        CxSkinButton* boxes[] = {&window.m_pBackupDlg->m_chkDesktop, &window.m_pBackupDlg->m_chkDocuments,
                                 &window.m_pBackupDlg->m_chkFavorites};
        for (int folder : kept)
            boxes[folder]->SendMessage(BM_SETCHECK, BST_CHECKED);
        theApp.m_nSelectedOs = chooseImage ? 0 : -1;
        ::SendMessageW(m_host->Hwnd(), WM_WIZARD_STEP, IDD_OSDOWNLOAD_PAGE, 1);
        ASSERT_EQ(Page().m_hWnd, VisiblePage(m_host->Hwnd()));
        ::DeleteFileW(Journal().c_str());
        ASSERT_FALSE(scratch::Exists(TaskFile()));
        ::DeleteFileW(SystemDriveMarker().c_str());
    }

    // Starts the worker as the download page's Install does, with the status line watched from
    // its first text on; false when it did not start.
    bool StartWorker()
    {
        m_host->Run([&] {
            g_statusLine = ::GetDlgItem(Page().m_hWnd, CRebootDlg::kStatusId);
            ::SetWindowsHookExW(WH_CALLWNDPROC, WatchStatusLine, nullptr, ::GetCurrentThreadId());
            ::SendMessageW(m_host->Hwnd(), WM_START_REBOOT_TASK, 0, 0);
            ::DuplicateHandle(::GetCurrentProcess(), Page().m_hRebootThread, ::GetCurrentProcess(), &m_worker, SYNCHRONIZE,
                              FALSE, 0);
        });
        return m_worker != nullptr;
    }

    // A worker that never ends fails here instead of holding the run.
    bool WorkerEnds()
    {
        const bool ended = ::WaitForSingleObject(m_worker, 120000) == WAIT_OBJECT_0;
        if (!ended)
            waiting::NoteTimeout("the final step's worker thread to end", 120000);
        ::CloseHandle(m_worker);
        m_worker = nullptr;
        return ended;
    }

    // The PE loader entry, the one that boots the installer, as bcdedit created it.
    bool BootEntryAdded() const
    {
        const std::string journal = scratch::ReadBytes(Journal());
        size_t line = 0;
        while (line < journal.size()) {
            const size_t end = journal.find('\n', line);
            const std::string text = journal.substr(line, end == std::string::npos ? std::string::npos : end - line);
            if (text.rfind("0|", 0) == 0 && text.find(Utf8(kPeLoaderCreated)) != std::string::npos)
                return true;
            line = end == std::string::npos ? journal.size() : end + 1;
        }
        return false;
    }

    int FilesIn(const std::wstring& folder) const
    {
        int count = 0;
        WIN32_FIND_DATAW entry = {};
        const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
        for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = ::FindNextFileW(find, &entry)) {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            count += (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FilesIn(folder + L"\\" + name) : 1;
        }
        if (find != INVALID_HANDLE_VALUE)
            ::FindClose(find);
        return count;
    }

    testsupport::ScratchFolder m_machine;
    folderlink::Links m_links;   // goes before the machine's folder
    testsupport::ScratchFolder m_work;
    CString m_savedWorkDir;
    std::unique_ptr<MainWindowHost> m_host;
    HANDLE m_worker = nullptr;
};

// ---- the page, one row per way through it ------------------------------------------------------
enum Outcome {
    kRestarts,       // boot entry, marker, task file, and the window closes for the restart
    kStaysStopped,   // none of them; the page keeps its last word and a hidden, still animation
    kClosedByUser,   // none of them; the window closed by its close button
};

struct FinalStepCase {
    const char* name;
    std::vector<int> kept;
    bool chooseImage;
    bool lockOneFile;            // a desktop file held open without sharing: it cannot be copied
    const wchar_t* bcdeditFails; // a bcdedit call that fails, or null
    const wchar_t* closedAt;     // the status on show when the user presses close, or null
    bool closeQueued;            // the press waits in the queue while the worker goes on; otherwise
                                 // the worker waits until the press is handled
    std::vector<int> answers;    // to the questions, in order
    std::vector<std::wstring> statuses;
    std::vector<Question> questions;
    Outcome outcome;
    int desktopFilesCopied;
};

void PrintTo(const FinalStepCase& c, std::ostream* out)
{
    *out << c.name;
}

const FinalStepCase kFinalStepCases[] = {
    {"nothing_kept", {}, true, false, nullptr, nullptr, false, {}, {kAddingBootEntry, kWritingTask, kDone}, {}, kRestarts, 0},
    // The two links back into the desktop are not followed: each file is copied once.
    {"desktop_kept", {kDesktop}, true, false, nullptr, nullptr, false, {},
     {kGatherDesktop, kDesktop1Of2, kDesktop2Of2, kAddingBootEntry, kWritingTask, kDone}, {}, kRestarts, 2},
    {"every_folder_kept", {kDesktop, kDocuments, kFavorites}, true, false, nullptr, nullptr, false, {},
     {kGatherDesktop, kDesktop1Of2, kDesktop2Of2, L"开始备份我的文档,正在搜集信息...", L"正在备份我的文档,当前进度1/1",
      L"开始备份收藏夹,正在搜集信息...", kAddingBootEntry, kWritingTask, kDone},
     {}, kRestarts, 2},
    {"a_file_not_copied_and_the_user_stops", {kDesktop}, true, true, nullptr, nullptr, false, {IDNO},
     {kGatherDesktop, kDesktop1Of2, kDesktop2Of2, L"我的桌面备份完成,1个文件备份失败", L"安装已停止,1个用户文件备份失败"},
     {kLostFilesQuestion}, kStaysStopped, 1},
    {"a_file_not_copied_and_the_user_goes_on", {kDesktop}, true, true, nullptr, nullptr, false, {IDYES},
     {kGatherDesktop, kDesktop1Of2, kDesktop2Of2, L"我的桌面备份完成,1个文件备份失败", kAddingBootEntry, kWritingTask,
      L"任务完成,等待重启(1个用户文件备份失败)"},
     {kLostFilesQuestion}, kRestarts, 1},
    {"no_image_chosen", {}, false, false, nullptr, nullptr, false, {}, {L"未选择系统,无法继续安装"}, {}, kStaysStopped, 0},
    {"boot_entry_refused", {}, true, false, kPeLoaderCreated, nullptr, false, {},
     {kAddingBootEntry, L"添加PE引导失败,无法继续安装,请查看日志"}, {}, kStaysStopped, 0},
    // Closed while the walk is about to start, and while the first file is copied (it is finished).
    {"closed_while_gathering", {kDesktop}, true, false, nullptr, kGatherDesktop, false, {IDYES}, {kGatherDesktop},
     {kCloseQuestion}, kClosedByUser, 0},
    {"closed_while_copying", {kDesktop}, true, false, nullptr, kDesktop1Of2, false, {IDYES}, {kGatherDesktop, kDesktop1Of2},
     {kCloseQuestion}, kClosedByUser, 1},
    // Closed once the boot entry is under way: the step finishes, and its restart comes with the close.
    {"closed_while_adding_the_boot_entry", {}, true, false, nullptr, kAddingBootEntry, true, {IDYES},
     {kAddingBootEntry, kWritingTask, kDone}, {kCloseQuestion}, kRestarts, 0},
};

class FinalStepPageTest : public FinalStepTest, public ::testing::WithParamInterface<FinalStepCase> {};

TEST_P(FinalStepPageTest, ShowsWhatItDoesAndGoesOnOnlyWhenItMay)
{
    const FinalStepCase& c = GetParam();
    if (c.bcdeditFails)
        ::SetEnvironmentVariableW(L"VARNIX_BCDEDIT_FAIL", c.bcdeditFails);
    OpenOnFinalStep(c.kept, c.chooseImage);
    if (HasFatalFailure())
        return;
    const HANDLE held = c.lockOneFile ? ::CreateFileW((Profile() + L"\\Desktop\\notes\\a.txt").c_str(), GENERIC_READ, 0,
                                                      nullptr, OPEN_EXISTING, 0, nullptr)
                                      : INVALID_HANDLE_VALUE;
    ScriptedMessageBoxAnswers answers(c.answers);
    if (c.closedAt) {
        // The close button pressed while that status shows.
        const HWND mainWindow = m_host->Hwnd();
        const HWND closeButton = m_host->Window().m_btnClose.m_hWnd;
        const std::wstring closedAt = c.closedAt;
        const bool queued = c.closeQueued;
        g_onStatus = [=](const std::wstring& text) {
            if (text != closedAt)
                return;
            const WPARAM press = MAKEWPARAM(CVarnixDlg::kCloseId, BN_CLICKED);
            if (queued)
                ::PostMessageW(mainWindow, WM_COMMAND, press, reinterpret_cast<LPARAM>(closeButton));
            else
                ::SendMessageW(mainWindow, WM_COMMAND, press, reinterpret_cast<LPARAM>(closeButton));
        };
    }
    ASSERT_TRUE(StartWorker());
    ASSERT_TRUE(WorkerEnds()) << "the final step never ended; it showed: " << ::testing::PrintToString(Utf8(StatusesShown()));
    if (held != INVALID_HANDLE_VALUE)
        ::CloseHandle(held);

    EXPECT_EQ(Utf8(c.statuses), Utf8(StatusesShown()));
    ExpectQuestions(c.questions, answers.Requests());
    const bool goesOn = c.outcome == kRestarts;
    EXPECT_EQ(goesOn, BootEntryAdded());
    EXPECT_EQ(goesOn, scratch::Exists(SystemDriveMarker()));
    EXPECT_EQ(goesOn, scratch::Exists(TaskFile()));
    if (std::find(c.kept.begin(), c.kept.end(), kDesktop) != c.kept.end()) {
        EXPECT_EQ(c.desktopFilesCopied, FilesIn(DesktopBackup()));
    }
    if (c.desktopFilesCopied > 0 && !c.closedAt) {
        EXPECT_EQ("call the shop", scratch::ReadBytes(DesktopBackup() + L"\\todo.txt"));
        if (!c.lockOneFile) {
            EXPECT_EQ("first note", scratch::ReadBytes(DesktopBackup() + L"\\notes\\a.txt"));
        }
    }

    INT_PTR result = 0;
    switch (c.outcome) {
    case kRestarts:
        ASSERT_TRUE(m_host->WaitForEnd(20000)) << "the main window did not close for the restart";
        EXPECT_TRUE(theApp.m_bRebootOnExit);
        break;
    case kClosedByUser:
        ASSERT_TRUE(m_host->WaitForEnd(20000, &result)) << "the main window did not close";
        EXPECT_EQ(IDCANCEL, result);
        EXPECT_FALSE(theApp.m_bRebootOnExit);
        break;
    case kStaysStopped:
        m_host->Settle();
        EXPECT_FALSE(theApp.m_bRebootOnExit);
        ASSERT_FALSE(m_host->Ended()) << "the program closed for a restart";
        EXPECT_EQ(Utf8(c.statuses.back()), Utf8(ControlText(Page().m_hWnd, CRebootDlg::kStatusId)));
        m_host->Run([&] {
            EXPECT_FALSE(Page().Animation().IsPlaying());
            EXPECT_FALSE(Page().Animation().IsWindowVisible());
        });
        if (std::string(c.name) == "a_file_not_copied_and_the_user_stops") {
            EXPECT_TRUE(m_host->SaveScreenshot(L"final_step_stopped_for_lost_files.png"));
        }
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, FinalStepPageTest, ::testing::ValuesIn(kFinalStepCases),
                         [](const ::testing::TestParamInfo<FinalStepCase>& info) { return std::string(info.param.name); });

}  // namespace
