// "VarnixSim.exe restore IMAGE [INDEX]" on the sample machines: the checks, the copy off a USB
// disk, the self-answering question, the boot entry, the markers, the task file and the restart.
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "tests/app/CryptoOracle.h"
#include "tests/e2e/DebuggedRun.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/support/IniRead.h"
#include "tests/support/ProgramDriver.h"

using namespace machineharness;
using testsupport::BuiltProgramPath;
using testsupport::ScratchFolder;
using testini::IniValue;
using testini::KeyOrder;

namespace {

const wchar_t kPeEntry[] = L"{0DB61BC1-4B2F-4C2E-B2C2-282841C096B4}";

enum class Answer { Yes, No, Countdown, NotAsked };
enum class Setup { None, ImageOnSystemDrive, RunFromImageDisk, BcdeditFails, TaskFileBlocked };

struct RestoreCase {
    const char* name;
    const wchar_t* machine;
    std::vector<std::wstring> args;   // after "restore"
    Setup setup;
    Answer answer;
    const char* logLine;              // a line the run must log
    bool bootEntry;                   // the PE entry was added as the default
    bool taskWritten;                 // markers and task file
    const wchar_t* image;             // the task's plain "image" and "index"
    const wchar_t* index;
    const wchar_t* copiedFrom;        // below the machine root: the image copied into the download folder
};

void PrintTo(const RestoreCase& restoreCase, std::ostream* out)
{
    *out << restoreCase.name;
}

std::string Utf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &result[0], length, nullptr, nullptr);
    return result;
}

std::string Ansi(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &result[0], length, nullptr, nullptr);
    return result;
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What a test saw of the program's windows while it ran.
struct WindowWatch {
    std::atomic<bool> questionSeen{false};
    std::wstring statusAtQuestion;
    std::atomic<int> refusalsSeen{0};
    std::atomic<bool> stop{false};
    std::thread thread;
};

struct FoundWindows {
    DWORD processId;
    HWND restoreDialog = nullptr;
    HWND question = nullptr;
    HWND refusal = nullptr;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data)
{
    auto* found = reinterpret_cast<FoundWindows*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner != found->processId || !::IsWindowVisible(window))
        return TRUE;
    if (::GetDlgItem(window, 10110))
        found->restoreDialog = window;
    else if (::GetDlgItem(window, 104))
        found->question = window;
    else if (::GetDlgItem(window, 103))
        found->refusal = window;
    return TRUE;
}

void ClickBoxButton(HWND box, int id)
{
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(box, id)));
}

// Answers the program's boxes as the case says: the question by its button or not at all, each
// refusal by its button (its own countdown is the message box's business).
void WatchWindows(WindowWatch& watch, DWORD processId, Answer answer)
{
    watch.thread = std::thread([&watch, processId, answer] {
        HWND answered = nullptr;
        while (!watch.stop) {
            FoundWindows found{processId};
            ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&found));
            if (found.question && found.question != answered) {
                answered = found.question;
                if (found.restoreDialog) {
                    wchar_t status[256] = {};
                    ::GetDlgItemTextW(found.restoreDialog, 10110, status, 256);
                    watch.statusAtQuestion = status;
                }
                watch.questionSeen = true;
                if (answer == Answer::Yes || answer == Answer::No)
                    ClickBoxButton(found.question, answer == Answer::Yes ? 103 : 104);
            }
            if (found.refusal && found.refusal != answered) {
                answered = found.refusal;
                ++watch.refusalsSeen;
                ClickBoxButton(found.refusal, 103);
            }
            ::Sleep(100);
        }
    });
}

class RestoreTest : public ::testing::TestWithParam<RestoreCase> {
protected:
    void TearDown() override { ReleaseSampleMachine(); }

    OemValues m_oem = ReadOemValues();
    ScratchFolder m_temp, m_machineRoot;
};

TEST_P(RestoreTest, RunsTheUnattendedRestore)
{
    const RestoreCase& param = GetParam();
    const std::wstring root = m_machineRoot.Path();
    std::wstring error;
    ASSERT_TRUE(PrepareSampleMachine(param.machine, root, error)) << Utf8(error);
    const std::wstring downloads = root + L"\\data\\" + m_oem.dirName;
    const std::wstring taskFile = downloads + L"\\autotask.conf";
    const std::wstring journal = root + L"\\bcdedit.journal";
    const std::wstring restartRecord = root + L"\\restart.record";

    std::wstring program = BuiltProgramPath(L"VarnixSim.exe");
    std::vector<std::wstring> env = {L"TEMP=" + m_temp.Path(), L"TMP=" + m_temp.Path(),
                                     L"VARNIX_MACHINE=" + MachineDescriptionPath(DescriptionNameOf(param.machine)),
                                     L"VARNIX_BCDEDIT_JOURNAL=" + journal, L"VARNIX_RESTART_RECORD=" + restartRecord};
    switch (param.setup) {
    case Setup::None:
        break;
    case Setup::ImageOnSystemDrive:
        ASSERT_TRUE(::CopyFileW((root + L"\\usb\\win7.gho").c_str(), (root + L"\\system\\win7.gho").c_str(), FALSE));
        break;
    case Setup::RunFromImageDisk:
        // The program on the data disk D:, where "img\win7.gho" is beside it.
        ASSERT_TRUE(::CopyFileW(program.c_str(), (root + L"\\images\\VarnixSim.exe").c_str(), FALSE));
        program = L"D:\\VarnixSim.exe";
        break;
    case Setup::BcdeditFails:
        env.push_back(std::wstring(L"VARNIX_BCDEDIT_FAIL=") + L" /create " + kPeEntry);
        break;
    case Setup::TaskFileBlocked:
        // A folder where the task file belongs: no profile function can write it.
        ASSERT_TRUE(::CreateDirectoryW(taskFile.c_str(), nullptr));
        break;
    }

    std::wstring commandLine = L"\"" + program + L"\" restore";
    for (const std::wstring& argument : param.args)
        commandLine += L" \"" + argument + L"\"";
    WindowWatch watch;
    const DebuggedRun run = RunUnderDebugger(commandLine, env, 240000,
                                             [&](DWORD processId) { WatchWindows(watch, processId, param.answer); });
    watch.stop = true;
    if (watch.thread.joinable())
        watch.thread.join();

    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.ended);
    EXPECT_NE(run.output.find(param.logLine), std::string::npos) << run.output;
    EXPECT_EQ(watch.questionSeen.load(), param.answer != Answer::NotAsked);
    if (param.answer != Answer::NotAsked)
        EXPECT_EQ(Utf8(watch.statusAtQuestion), Utf8(L"正在检测镜像文件"));
    // Every road that ends early without the user's "no" says why in a box.
    EXPECT_EQ(watch.refusalsSeen.load(), !param.taskWritten && param.answer != Answer::No ? 1 : 0) << run.output;

    // The boot entry: the PE environment of the download folder, made the default entry.
    const std::wstring calls = ReadUtf8File(journal);
    EXPECT_EQ(calls.find(std::wstring(L"/default ") + kPeEntry) != std::wstring::npos, param.bootEntry) << Utf8(calls);
    if (param.bootEntry)
        EXPECT_NE(calls.find(L"ramdisk=[N:]\\" + m_oem.dirName + L"\\" + PlacedPeFileName(m_oem)), std::wstring::npos)
            << Utf8(calls);

    // The markers and the task file, checked against the independent RC4/MD5 oracle.
    const std::wstring marker = root + L"\\system\\davuzor.dat";
    EXPECT_EQ(Exists(marker), param.taskWritten || param.setup == Setup::TaskFileBlocked);
    if (param.taskWritten) {
        EXPECT_EQ(scratch::ReadBytes(marker), "");
        const DWORD attributes = ::GetFileAttributesW(taskFile.c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
        EXPECT_EQ(KeyOrder(taskFile, L"task"),
                  (std::vector<std::wstring>{L"mode", L"auto", L"image", L"source", L"index"}));
        const std::string password = Ansi(m_oem.personalKey);
        const struct {
            const wchar_t* key;
            std::wstring plain;
        } values[] = {{L"mode", L"setup"}, {L"auto", L"1"}, {L"image", param.image}, {L"source", L"net"},
                      {L"index", param.index}};
        for (const auto& value : values)
            EXPECT_EQ(Utf8(IniValue(taskFile, L"task", value.key)), oracle::EncryptedHex(Ansi(value.plain), password))
                << Utf8(value.key) << " should be " << Utf8(value.plain);
    } else if (param.setup != Setup::TaskFileBlocked) {
        EXPECT_FALSE(Exists(taskFile));
    }

    // The copy: the same bytes in the download folder, or nothing there.
    const std::wstring imageName = param.args.empty() ? L"" : param.args[0].substr(param.args[0].rfind(L'\\') + 1);
    if (param.copiedFrom) {
        const std::string copied = scratch::ReadBytes(downloads + L"\\" + imageName);
        EXPECT_FALSE(copied.empty());
        EXPECT_EQ(copied, scratch::ReadBytes(root + L"\\" + param.copiedFrom));
    } else if (!imageName.empty()) {
        EXPECT_FALSE(Exists(downloads + L"\\" + imageName));
    }

    EXPECT_EQ(Exists(restartRecord), param.taskWritten) << run.output;
    // No letter lent to the machine outlives the program; the work folder is gone.
    EXPECT_TRUE(m_temp.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    SampleMachines, RestoreTest,
    ::testing::Values(
        RestoreCase{"ImageOnFixedDisk", L"mbr-bios-images", {L"D:\\img\\win7.gho", L"2"}, Setup::None, Answer::Yes,
                    "restore: task written for \\img\\win7.gho, index 2", true, true, L"\\img\\win7.gho", L"2",
                    nullptr},
        RestoreCase{"ImageOnUsbDisk", L"mbr-bios-images", {L"E:\\win7.gho"}, Setup::None, Answer::Yes,
                    "copied into the download folder first", true, true, L"win7.gho", L"1", L"usb\\win7.gho"},
        // Image 10 of a multi-image WIM is image 10, not the first one.
        RestoreCase{"TenthImageOfWim", L"mbr-bios-images", {L"D:\\images\\system.wim", L"10"}, Setup::None,
                    Answer::Countdown, "restore: task written for \\images\\system.wim, index 10", true, true,
                    L"\\images\\system.wim", L"10", nullptr},
        RestoreCase{"NonNumericIndex", L"mbr-bios-images", {L"D:\\images\\system.wim", L"x2"}, Setup::None,
                    Answer::Yes, "index 1", true, true, L"\\images\\system.wim", L"1", nullptr},
        RestoreCase{"RelativePath", L"mbr-bios-images", {L"img\\win7.gho"}, Setup::RunFromImageDisk, Answer::Yes,
                    "restore: image D:\\img\\win7.gho", true, true, L"\\img\\win7.gho", L"1", nullptr},
        RestoreCase{"MissingImage", L"mbr-bios-images", {L"D:\\img\\missing.gho"}, Setup::None, Answer::NotAsked,
                    "restore: the image D:\\img\\missing.gho does not exist", false, false, nullptr, nullptr, nullptr},
        RestoreCase{"ImageOnSystemPartition", L"mbr-bios-images", {L"M:\\win7.gho"}, Setup::ImageOnSystemDrive,
                    Answer::NotAsked, "lies on the system partition", false, false, nullptr, nullptr, nullptr},
        // On GPT the first PE environment cannot boot the machine, even when it is the only one.
        RestoreCase{"GptWithOnlyTheFirstPe", L"gpt-uefi-7pe-only", {L"Q:\\win7.gho"}, Setup::None, Answer::NotAsked,
                    "restore: no verified PE environment", false, false, nullptr, nullptr, nullptr},
        RestoreCase{"AnsweredNo", L"mbr-bios-images", {L"E:\\win7.gho"}, Setup::None, Answer::No,
                    "restore: not confirmed; nothing written", false, false, nullptr, nullptr, nullptr},
        RestoreCase{"BootEntryFails", L"mbr-bios-images", {L"D:\\img\\win7.gho"}, Setup::BcdeditFails, Answer::Yes,
                    "restore: the PE boot entry could not be added", false, false, nullptr, nullptr, nullptr},
        RestoreCase{"TaskFileCannotBeWritten", L"mbr-bios-images", {L"D:\\img\\win7.gho"}, Setup::TaskFileBlocked,
                    Answer::Yes, "restore: the task file could not be written", true, false, nullptr, nullptr,
                    nullptr}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

}  // namespace
