// The backup and restore page as its user meets it: the program's main window runs in this
// process on the sample machine with image disks, against the backup page's sample servers, with
// the program's own tools unpacked into its work folder. What the user does on the page, and
// everything it then shows (each message box with its text, type and countdown, every text of its
// status line in order, the face it ends on, the task it writes), is compared in one table with
// what the page must show; the controls' texts and the colours of the path boxes in another.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "app/pack/ToolsArchive.h"
#include "controls/MessageBoxAnswers.h"
#include "tests/app/CryptoOracle.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/support/IniRead.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WideText.h"
#include "tests/workflow/MainWindowHost.h"
#include "tests/workflow/StatusRecorder.h"
#include "tests/workflow/UnpackedTools.h"
#include "tests/workflow/WorkflowTestEnvironment.h"
#include "workflow/GhostDlg.h"
#include "workflow/PrivateMessages.h"

using namespace workflowtest;
using testsupport::Utf8;
using testsupport::WaitFor;

namespace {

std::string Ansi(const std::wstring& text)
{
    return std::string(CStringA(text.c_str()));
}

// A message box as the user meets it.
struct Box {
    std::wstring text;
    UINT type;
    BOOL autoClose;
    int seconds;
    bool operator==(const Box& other) const
    {
        return text == other.text && type == other.type && autoClose == other.autoClose && seconds == other.seconds;
    }
};

void PrintTo(const Box& box, std::ostream* out)
{
    *out << "\"" << Utf8(box.text) << "\" type 0x" << std::hex << box.type << std::dec
         << (box.autoClose ? " closing after " + std::to_string(box.seconds) + " s" : " waiting");
}

// A refusal: an error box that closes by itself after 10 seconds.
Box Refusal(const std::wstring& text)
{
    return {text, MB_ICONERROR, TRUE, 10};
}

// text is before, a whole percent from 0 to 100, and "%".
bool IsPercentText(const std::wstring& text, const std::wstring& before)
{
    if (text.size() < before.size() + 2 || text.compare(0, before.size(), before) != 0 || text.back() != L'%')
        return false;
    const std::wstring digits = text.substr(before.size(), text.size() - before.size() - 1);
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
        return false;
    return std::stoi(digits) <= 100;
}

const wchar_t kPeTitle[] = L"安装环境10pe";
const wchar_t kPackTitle[] = L"U盘启动扩展包";
const wchar_t kPackSection[] = L"pesoft";

std::wstring PeSection()
{
    return machineharness::ReadOemValues().prefix + L"10pe";
}

// The status texts whose number changes as the work goes on (a download's or a verification's
// progress), which a fast run may never show: each must have its exact form; the rest of the
// sequence is what the table compares.
std::vector<std::wstring> WithoutProgress(const std::vector<std::wstring>& texts)
{
    std::vector<std::wstring> kept;
    for (const std::wstring& text : texts) {
        bool progress = false;
        for (const std::wstring& section : {std::wstring(kPackSection), PeSection()})
            progress = progress || IsPercentText(text, L"正在下载" + section + L",已完成");
        for (const std::wstring& title : {std::wstring(kPackTitle), std::wstring(kPeTitle)})
            progress = progress || IsPercentText(text, title + L"校验中,已完成") || text == title + L"校验完成";
        if (!progress)
            kept.push_back(text);
    }
    return kept;
}

std::vector<std::string> Utf8All(const std::vector<std::wstring>& texts)
{
    std::vector<std::string> result;
    for (const std::wstring& text : texts)
        result.push_back(Utf8(text));
    return result;
}

enum class Face { Choosing, Working, Restarting };

struct PageCase {
    const char* name;
    const wchar_t* server;
    bool removePe;
    bool engine;   // false: the download engine cannot be started
    // What the user does on the backup page once the system check is done.
    std::function<void(MainWindowHost&, CGhostDlg&)> act;
    std::vector<Box> boxes;
    std::vector<std::wstring> statuses;
    Face face;
    const wchar_t* taskMode;   // null: no task file
};

void PrintTo(const PageCase& c, std::ostream* out)
{
    *out << c.name;
}

void Click(MainWindowHost& host, CGhostDlg& page, int id)
{
    ::PostMessageW(page.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(page.m_hWnd, id)));
    host.Settle();
}

void ChooseRestoreImage(MainWindowHost& host, CGhostDlg& page, const wchar_t* path)
{
    host.Run([&] { page.ApplyChosenRestoreImage(path); });
}

void ChooseBackupPath(MainWindowHost& host, CGhostDlg& page, const wchar_t* path)
{
    host.Run([&] { page.ApplyChosenBackupPath(path); });
}

std::wstring Verifying(const wchar_t* title)
{
    return std::wstring(L"正在校验") + title + L"...";
}

const wchar_t kPreparing[] = L"信息检测中...";
const wchar_t kAllFetched[] = L"所有文件下载完成,等待重启完成后续操作.";
const wchar_t kAddingBootEntry[] = L"正在添加PE引导";
const wchar_t kWritingTask[] = L"正在生成自动化任务配制文件";
const wchar_t kTaskDone[] = L"任务完成,等待重启";

// The PE environment that the machine has is examined and taken; the extension pack is fetched.
std::vector<std::wstring> FetchPackThenFinish()
{
    return {kPreparing,       Verifying(kPeTitle), Verifying(kPackTitle), Verifying(kPackTitle),
            std::wstring(kPackSection) + L"下载完成", kAllFetched, kAddingBootEntry, kWritingTask, kTaskDone};
}

// The program's tools unpacked into this test program's own work folder.
const auto* const g_toolsEnvironment = ::testing::AddGlobalTestEnvironment(new UnpackedToolsEnvironment(L"varnix-ghost-work"));

class GhostPageFaceTest : public ::testing::Test {
protected:
    void SetUp() override { UnpackedToolsEnvironment::Provide(); }
    void TearDown() override
    {
        m_host.reset();
        theApp.m_bRebootOnExit = FALSE;   // the test program must not ask for a restart at its end
        machineharness::ReleaseSampleMachine();
    }

    // The download engine cannot be loaded: none started yet, and none in the work folder.
    void TakeEngineAway()
    {
        m_host->Run([] {
            ReleaseDownloadEngine(theApp.m_pDownWrapper);
            theApp.m_pDownWrapper = nullptr;
            theApp.m_strWorkDir = (theApp.m_strWorkDir + L"\\no-engine-here");
        });
    }

    std::wstring Downloads() const { return m_root.Path() + L"\\data\\" + m_oem.dirName; }
    std::wstring TaskFile() const { return Downloads() + L"\\autotask.conf"; }

    // The machine, a new run of the program, and its backup page shown once the check is done.
    CGhostDlg* OpenBackupPage(const wchar_t* server, bool removePe)
    {
        std::wstring error;
        EXPECT_TRUE(machineharness::PrepareSampleMachine(L"mbr-bios-images", m_root.Path(), error)) << Utf8(error);
        if (removePe)
            EXPECT_TRUE(::DeleteFileW((Downloads() + L"\\" + machineharness::PlacedPeFileName(m_oem)).c_str()));
        UseServerAddresses(ServerAddresses(server));
        ::SetEnvironmentVariableW(L"VARNIX_BCDEDIT_JOURNAL", (m_root.Path() + L"\\bcdedit.journal").c_str());
        CVarnixApp& app = theApp;
        app.m_arrPeRecords.RemoveAll();   // built once per run: a new window is a new run here
        app.m_strDownloadDir.Empty();
        app.m_bConfigLoaded = FALSE;
        app.m_nSelectedOs = -1;
        m_host.reset(new MainWindowHost);
        EXPECT_TRUE(m_host->WaitForCheck()) << "the system check did not end";
        CGhostDlg& page = *m_host->Window().m_pGhostDlg;
        ::SendMessageW(m_host->Window().m_btnModeBackup.m_hWnd, BM_SETCHECK, BST_CHECKED, 0);
        ::PostMessageW(m_host->Hwnd(), WM_COMMAND, MAKEWPARAM(kModeBackup, BN_CLICKED), 0);
        EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(page.m_hWnd) != FALSE; }, 10000));
        return &page;
    }

    // The task value as the installer reads it, decrypted with the tests' own RC4.
    std::string TaskValue(const wchar_t* key) const
    {
        return Utf8(testini::IniValue(TaskFile(), L"task", key));
    }
    std::string Encrypted(const std::wstring& plain) const
    {
        return oracle::EncryptedHex(Ansi(plain), Ansi(m_oem.personalKey));
    }

    machineharness::OemValues m_oem = machineharness::ReadOemValues();
    testsupport::ScratchFolder m_root;
    std::unique_ptr<MainWindowHost> m_host;
};

class GhostPageRoadTest : public GhostPageFaceTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(GhostPageRoadTest, ShowsWhatItMustAndEndsWhereItMust)
{
    const PageCase& c = GetParam();
    CGhostDlg* opened = OpenBackupPage(c.server, c.removePe);
    ASSERT_FALSE(HasFailure());
    CGhostDlg& page = *opened;
    if (!c.engine)
        TakeEngineAway();
    ScriptedMessageBoxAnswers answers;
    std::unique_ptr<StatusRecorder> recorder;
    m_host->Run([&] { recorder.reset(new StatusRecorder(page.m_txtStatus.m_hWnd)); });

    c.act(*m_host, page);

    auto settled = [&] {
        if (answers.Requests().size() < c.boxes.size() || WithoutProgress(recorder->Texts()).size() < c.statuses.size())
            return false;
        if (c.face == Face::Restarting)
            return m_host->Ended();
        bool atRest = false;
        m_host->Run([&] {
            atRest = page.GetPageState() == (c.face == Face::Choosing ? CGhostDlg::kChoosing : CGhostDlg::kWorking) &&
                     page.GetRunState() == 0;
        });
        return atRest;
    };
    EXPECT_TRUE(WaitFor(settled, 120000)) << "the page did not settle";

    std::vector<Box> boxes;
    for (const MessageBoxRequest& request : answers.Requests())
        boxes.push_back({request.text.GetString(), request.type, request.autoClose, request.seconds});
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(Utf8All(WithoutProgress(recorder->Texts())), Utf8All(c.statuses)) << "as shown: "
        << ::testing::PrintToString(Utf8All(recorder->Texts()));

    if (c.face == Face::Restarting) {
        EXPECT_TRUE(m_host->Ended());
        EXPECT_TRUE(theApp.m_bRebootOnExit);
    } else {
        m_host->Run([&] { recorder.reset(); });
        const bool choosing = c.face == Face::Choosing;
        EXPECT_EQ(choosing, ::IsWindowVisible(page.m_btnBackup.m_hWnd) != FALSE);
        EXPECT_EQ(choosing, ::IsWindowVisible(page.m_btnRestore.m_hWnd) != FALSE);
        EXPECT_EQ(!choosing, ::IsWindowVisible(page.m_txtStatus.m_hWnd) != FALSE);
        EXPECT_EQ(choosing ? 0 : 1, page.m_bBusy.load());
        EXPECT_FALSE(theApp.m_bRebootOnExit);
    }
    if (c.taskMode) {
        EXPECT_EQ(TaskValue(L"mode"), Encrypted(c.taskMode));
        EXPECT_EQ(TaskValue(L"index"), std::wstring(c.taskMode) == L"setup" ? Encrypted(L"1") : "");
        EXPECT_EQ(TaskValue(L"source"), Encrypted(L"local"));
    } else {
        EXPECT_EQ(::GetFileAttributesW(TaskFile().c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Page, GhostPageRoadTest,
    ::testing::Values(
        PageCase{"restore_without_image", L"full", false, true,
                 [](MainWindowHost& host, CGhostDlg& page) { Click(host, page, CGhostDlg::kRestoreId); },
                 {Refusal(L"请先选择要还原的镜像")}, {}, Face::Choosing, nullptr},
        PageCase{"restore_image_on_the_system_partition", L"full", false, true,
                 [](MainWindowHost& host, CGhostDlg& page) {
                     ChooseRestoreImage(host, page, L"M:\\win7.gho");
                     Click(host, page, CGhostDlg::kRestoreId);
                 },
                 {Refusal(L"当前系统跟还原文件在同一个分区，请重新指定一个路径。"), Refusal(L"请先选择要还原的镜像")},
                 {}, Face::Choosing, nullptr},
        PageCase{"backup_target_on_the_system_partition", L"full", false, true,
                 [](MainWindowHost& host, CGhostDlg& page) { ChooseBackupPath(host, page, L"m:\\system.gho"); },
                 {Refusal(L"当前系统跟备份文件在同一个分区，请重新指定一个路径。")}, {}, Face::Choosing, nullptr},
        PageCase{"backup", L"full", false, true,
                 [](MainWindowHost& host, CGhostDlg& page) { Click(host, page, CGhostDlg::kBackupId); }, {},
                 FetchPackThenFinish(), Face::Restarting, L"backup"},
        PageCase{"restore", L"full", false, true,
                 [](MainWindowHost& host, CGhostDlg& page) {
                     ChooseRestoreImage(host, page, L"D:\\img\\win7.gho");
                     Click(host, page, CGhostDlg::kRestoreId);
                 },
                 {}, FetchPackThenFinish(), Face::Restarting, L"setup"},
        // The download engine cannot be started: the page says so and stays at work.
        PageCase{"engine_missing", L"full", false, false,
                 [](MainWindowHost& host, CGhostDlg& page) { Click(host, page, CGhostDlg::kBackupId); }, {},
                 {kPreparing, Verifying(kPeTitle), Verifying(kPackTitle), L"下载失败(-1)"}, Face::Working, nullptr},
        // The PE environment's only link serves bytes that its MD5 refuses: nothing can run.
        PageCase{"pe_not_fetched", L"badpe", true, true,
                 [](MainWindowHost& host, CGhostDlg& page) { Click(host, page, CGhostDlg::kBackupId); },
                 {Refusal(PeSection() + L"下载失败")},
                 {kPreparing, Verifying(kPeTitle), Verifying(kPackTitle), Verifying(kPeTitle), PeSection() + L"下载完成"},
                 Face::Choosing, nullptr},
        // The extension pack only helps: without it the task goes on.
        PageCase{"extension_pack_not_fetched", L"nopesoft", false, true,
                 [](MainWindowHost& host, CGhostDlg& page) { Click(host, page, CGhostDlg::kBackupId); }, {},
                 {kPreparing, Verifying(kPeTitle), Verifying(kPackTitle), kAllFetched, kAddingBootEntry, kWritingTask,
                  kTaskDone},
                 Face::Restarting, L"backup"}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// The text colour a path box is drawn with, asked of the page as the box asks it.
COLORREF TextColourOf(CGhostDlg& page, HWND box)
{
    HDC dc = ::CreateCompatibleDC(nullptr);
    ::SendMessageW(page.m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(box));
    const COLORREF colour = ::GetTextColor(dc);
    ::DeleteDC(dc);
    return colour;
}

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = L"";
    ::GetWindowTextW(window, text, 512);
    return text;
}

TEST_F(GhostPageFaceTest, ControlsShowTheirTextsAndTheRestoreBoxItsHintInGrey)
{
    CGhostDlg* opened = OpenBackupPage(L"full", false);
    ASSERT_FALSE(HasFailure());
    CGhostDlg& page = *opened;
    const struct {
        CWnd* control;
        const wchar_t* text;
    } controls[] = {
        {&page.m_btnChooseBackup, L"备份镜像路径"},
        {&page.m_btnChooseRestore, L"还原镜像路径"},
        {&page.m_btnBackup, L"备份系统"},
        {&page.m_btnRestore, L"还原系统"},
        {&page.m_txtBackupCaption, L"备份镜像支持格式："},
        {&page.m_txtRestoreCaption, L"还原镜像支持格式：gho, iso, wim, esd常用镜像"},
        {&page.m_radioGho, L"GHO"},
        {&page.m_radioWim, L"WIM"},
        {&page.m_editRestorePath, L"请选择需要还原的镜像路径"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(Utf8(c.text));
        EXPECT_EQ(Utf8(TextOf(c.control->m_hWnd)), Utf8(c.text));
        EXPECT_TRUE(::IsWindowVisible(c.control->m_hWnd));
    }
    EXPECT_EQ(BST_CHECKED, page.m_radioGho.SendMessage(BM_GETCHECK));
    EXPECT_FALSE(::IsWindowVisible(page.m_txtStatus.m_hWnd));
    EXPECT_EQ(TextColourOf(page, page.m_editBackupPath.m_hWnd), 0x515151u);
    EXPECT_EQ(TextColourOf(page, page.m_editRestorePath.m_hWnd), 0xC8C8C8u) << "the hint is not grey";

    // A refused image takes the hint away all the same; a taken one shows in the path colour.
    ScriptedMessageBoxAnswers answers;
    ChooseRestoreImage(*m_host, page, L"M:\\win7.gho");
    EXPECT_EQ(TextOf(page.m_editRestorePath.m_hWnd), L"");
    EXPECT_EQ(TextColourOf(page, page.m_editRestorePath.m_hWnd), 0x515151u);
    ChooseRestoreImage(*m_host, page, L"D:\\img\\win7.gho");
    std::wstring shown = TextOf(page.m_editRestorePath.m_hWnd);
    ::CharUpperBuffW(&shown[0], static_cast<DWORD>(shown.size()));
    EXPECT_EQ(Utf8(shown), "D:\\IMG\\WIN7.GHO");
    EXPECT_EQ(TextColourOf(page, page.m_editRestorePath.m_hWnd), 0x515151u);
}

}  // namespace
