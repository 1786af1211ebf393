// "VarnixSim.exe restore IMAGE [INDEX]" on the sample machines: the checks, the copy off a USB
// disk, the self-answering question, the boot entry, the markers, the task file and the restart;
// what the user sees on the way (every box with its type and countdown, the status line) and the
// exit code an unattended caller gets.
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include "app/RunExitCode.h"
#include "tests/app/CryptoOracle.h"
#include "tests/e2e/DebuggedRun.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/support/MessageBoxJournalFile.h"
#include "tests/support/IniRead.h"
#include "tests/support/ProgramDriver.h"

using namespace machineharness;
using testsupport::BuiltProgramPath;
using testsupport::ScratchFolder;
using testini::IniValue;
using testini::KeyOrder;

namespace {

const wchar_t kPeEntry[] = L"{0DB61BC1-4B2F-4C2E-B2C2-282841C096B4}";

// Everything the restore shows, as it must read: its boxes with their type and the seconds after
// which they answer by themselves, and its status line (no type, no seconds).
enum class Shown {
    NoSystemPartition, NoPe, NoImage, CopyFailed, ImageOnSystemDrive, BootEntryFailed,
    TaskFileFailed, Question,
    CheckingDisks, CheckingPe, CheckingImage, AddingBootEntry, WritingTask, Done,
};
const UINT kRefusal = MB_ICONERROR;
const UINT kQuestion = MB_ICONQUESTION | MB_YESNO;
const struct ShownText {
    Shown what;
    const wchar_t* text;
    UINT type;
    int seconds;
} kShownTexts[] = {
    {Shown::NoSystemPartition, L"未找到系统分区,软件将自动退出.", kRefusal, 5},
    {Shown::NoPe, L"未发现可用的PE文件,软件将自动退出.", kRefusal, 5},
    {Shown::NoImage, L"指定的镜像文件不存在,软件将自动退出.", kRefusal, 5},
    {Shown::CopyFailed, L"镜像文件复制出错,软件将自动退出.", kRefusal, 5},
    {Shown::ImageOnSystemDrive, L"当前系统跟还原文件在同一个分区,软件将自动退出.", kRefusal, 5},
    {Shown::BootEntryFailed, L"添加PE引导失败,软件将自动退出.", kRefusal, 5},
    {Shown::TaskFileFailed, L"生成自动化任务配制文件失败,软件将自动退出.", kRefusal, 5},
    {Shown::Question, L"所有文件准备就绪,稍候会自动重启完成安装,确定要继续么?", kQuestion, 10},
    {Shown::CheckingDisks, L"正在检测磁盘信息", 0, 0},
    {Shown::CheckingPe, L"正在检测PE文件信息", 0, 0},
    {Shown::CheckingImage, L"正在检测镜像文件", 0, 0},
    {Shown::AddingBootEntry, L"正在添加PE引导", 0, 0},
    {Shown::WritingTask, L"正在生成自动化任务配制文件", 0, 0},
    {Shown::Done, L"任务完成,等待重启", 0, 0},
};

const ShownText& TextOf(Shown what)
{
    for (const ShownText& shown : kShownTexts)
        if (shown.what == what)
            return shown;
    throw std::logic_error("a shown text missing from the table");
}

// The status lines of the roads that get that far. (The copy's progress line is not among them:
// Wine's copy reports no progress.)
using Statuses = std::vector<Shown>;
const Statuses kUpToDisks = {Shown::CheckingDisks};
const Statuses kUpToPe = {Shown::CheckingDisks, Shown::CheckingPe};
const Statuses kUpToImage = {Shown::CheckingDisks, Shown::CheckingPe, Shown::CheckingImage};
const Statuses kUpToBootEntry = {Shown::CheckingDisks, Shown::CheckingPe, Shown::CheckingImage,
                                 Shown::AddingBootEntry};
const Statuses kUpToTask = {Shown::CheckingDisks, Shown::CheckingPe, Shown::CheckingImage, Shown::AddingBootEntry,
                            Shown::WritingTask};
const Statuses kWholeRoad = {Shown::CheckingDisks, Shown::CheckingPe, Shown::CheckingImage,
                             Shown::AddingBootEntry, Shown::WritingTask, Shown::Done};

enum class Answer { Yes, No, Countdown, NotAsked };
enum class Setup {
    None,
    ImageOnSystemDrive,
    RunFromImageDisk,
    BcdeditFails,
    TaskFileBlocked,
    SystemOnUnknownDrive,    // the description puts Windows on a letter no partition has
    UsbImageNamedAsArgument, // the USB disk's image, under the name the argument gives
    StaleFileInDownloads,    // a 7-byte file of the image's name already in the download folder
    SameFileInDownloads,     // the image itself already there
    SameSizeInDownloads,     // a file as long as the image, one byte differing
    SourceShrinksAtQuestion, // the USB image loses most of its bytes while the question is up
};
// What the download folder holds under the image's name afterwards.
enum class Copy { None, SourceBytes, NotChecked };

struct RestoreCase {
    const char* name;
    const wchar_t* machine;
    std::vector<std::wstring> args;   // after "restore"; "{pe}" stands for the PE environment's file name
    Setup setup;
    Answer answer;
    RunExitCode exitCode;
    std::vector<Shown> boxes;         // in the order they open
    Statuses statuses;
    const char* logLine;              // a line the run must log
    bool bootEntry;                   // the PE entry was added as the default
    bool taskWritten;                 // markers and task file
    const wchar_t* image;             // the task's plain "image" and "index"
    const wchar_t* index;
    Copy copy;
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

std::wstring Replace(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// One argument of a command line as the runtime splits it back: quoted, with the backslashes
// before the closing quote doubled ("D:\" stays D:\).
std::wstring Quoted(const std::wstring& argument)
{
    std::wstring quoted = L"\"" + argument;
    for (size_t i = argument.size(); i > 0 && argument[i - 1] == L'\\'; --i)
        quoted += L'\\';
    return quoted + L"\"";
}

// The boxes as VarnixSim's journal noted them, and as the table says they must be.
std::vector<NotedBox> RecordedBoxes(const std::wstring& journal)
{
    return ReadMessageBoxJournal(journal);
}

std::vector<NotedBox> ExpectedBoxes(const std::vector<Shown>& boxes)
{
    std::vector<NotedBox> noted;
    for (Shown box : boxes) {
        const ShownText& shown = TextOf(box);
        noted.push_back({shown.type, true, shown.seconds, shown.text});
    }
    return noted;
}

std::wstring FromAnsi(const std::string& bytes)
{
    const int length = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(length, L'\0');
    if (length > 0)
        ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], length);
    return text;
}

// The status lines in the order the log gives them (in the program's ANSI code page), as UTF-8.
std::vector<std::string> LoggedStatuses(const std::string& output)
{
    static const std::string kMark = "restore: status ";
    std::vector<std::string> statuses;
    for (size_t at = output.find(kMark); at != std::string::npos; at = output.find(kMark, at + 1)) {
        const size_t start = at + kMark.size();
        statuses.push_back(Utf8(FromAnsi(output.substr(start, output.find_first_of("\r\n", start) - start))));
    }
    return statuses;
}

std::vector<std::string> ExpectedStatuses(const Statuses& statuses)
{
    std::vector<std::string> lines;
    for (Shown status : statuses)
        lines.push_back(Utf8(TextOf(status).text));
    return lines;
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

// Answers the program's boxes as the case says: the question by its button or not at all (after
// atQuestion, when given), each refusal by its button (its own countdown is the message box's
// business).
void WatchWindows(WindowWatch& watch, DWORD processId, Answer answer, std::function<void()> atQuestion)
{
    watch.thread = std::thread([&watch, processId, answer, atQuestion] {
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
                if (atQuestion)
                    atQuestion();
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

class RestoreRun : public ::testing::Test {
protected:
    void TearDown() override { ReleaseSampleMachine(); }

    std::wstring Root() const { return m_machineRoot.Path(); }
    std::wstring Downloads() const { return Root() + L"\\data\\" + m_oem.dirName; }
    std::wstring TaskFile() const { return Downloads() + L"\\autotask.conf"; }
    std::wstring Journal() const { return Root() + L"\\bcdedit.journal"; }
    std::wstring RestartRecord() const { return Root() + L"\\restart.record"; }
    std::wstring BoxRecord() const { return Root() + L"\\boxes.journal"; }
    std::wstring PeFile() const { return Downloads() + L"\\" + PlacedPeFileName(m_oem); }
    std::wstring KeyFile() const { return Downloads() + L"\\" + m_oem.prefix + L"pe.key"; }

    std::vector<std::wstring> Environment(const std::wstring& description) const
    {
        return {L"TEMP=" + m_temp.Path(), L"TMP=" + m_temp.Path(), L"VARNIX_MACHINE=" + description,
                L"VARNIX_BCDEDIT_JOURNAL=" + Journal(), L"VARNIX_RESTART_RECORD=" + RestartRecord(),
                L"VARNIX_MESSAGE_BOX_JOURNAL=" + BoxRecord()};
    }

    std::wstring CommandLine(const std::wstring& program, const std::vector<std::wstring>& args) const
    {
        std::wstring line = L"\"" + program + L"\" restore";
        for (const std::wstring& argument : args)
            line += L" " + Quoted(Replace(argument, L"{pe}", PlacedPeFileName(m_oem)));
        return line;
    }

    OemValues m_oem = ReadOemValues();
    ScratchFolder m_temp, m_machineRoot;
};

class RestoreTest : public RestoreRun, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreTest, RunsTheUnattendedRestore)
{
    const RestoreCase& param = GetParam();
    const std::wstring root = Root();
    std::wstring error;
    ASSERT_TRUE(PrepareSampleMachine(param.machine, root, error)) << Utf8(error);
    const std::wstring downloads = Downloads();
    const std::wstring taskFile = TaskFile();
    const std::wstring usbImage = root + L"\\usb\\win7.gho";
    const std::wstring imageArgument =
        param.args.empty() ? L"" : Replace(param.args[0], L"{pe}", PlacedPeFileName(m_oem));
    const std::wstring imageName = imageArgument.substr(imageArgument.rfind(L'\\') + 1);
    const std::string peBytes = scratch::ReadBytes(PeFile()), keyBytes = scratch::ReadBytes(KeyFile());

    std::wstring program = BuiltProgramPath(L"VarnixSim.exe");
    std::wstring description = MachineDescriptionPath(DescriptionNameOf(param.machine));
    std::vector<std::wstring> env;
    std::function<void()> atQuestion;
    switch (param.setup) {
    case Setup::None:
        break;
    case Setup::ImageOnSystemDrive:
        ASSERT_TRUE(::CopyFileW(usbImage.c_str(), (root + L"\\system\\win7.gho").c_str(), FALSE));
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
    case Setup::SystemOnUnknownDrive: {
        const std::wstring text = ReadUtf8File(description);
        ASSERT_NE(text.find(L"windows=M:\\WINDOWS"), std::wstring::npos);
        description = root + L"\\machine.ini";
        ASSERT_TRUE(WriteUtf8File(description, Replace(text, L"windows=M:\\WINDOWS", L"windows=W:\\WINDOWS")));
        break;
    }
    case Setup::UsbImageNamedAsArgument:
        ASSERT_TRUE(::CopyFileW(usbImage.c_str(), (root + L"\\usb\\" + imageName).c_str(), FALSE));
        break;
    case Setup::StaleFileInDownloads:
        ASSERT_TRUE(scratch::WriteBytes(downloads + L"\\" + imageName, "stale!!"));
        break;
    case Setup::SameFileInDownloads:
        ASSERT_TRUE(::CopyFileW(usbImage.c_str(), (downloads + L"\\" + imageName).c_str(), FALSE));
        break;
    case Setup::SameSizeInDownloads: {
        std::string bytes = scratch::ReadBytes(usbImage);
        bytes[bytes.size() / 2] ^= 0x5A;
        ASSERT_TRUE(scratch::WriteBytes(downloads + L"\\" + imageName, bytes));
        break;
    }
    case Setup::SourceShrinksAtQuestion:
        atQuestion = [usbImage] {
            const std::string bytes = scratch::ReadBytes(usbImage);
            scratch::WriteBytes(usbImage, bytes.substr(0, 1000));
        };
        break;
    }
    const std::string sourceBytes =
        param.copy == Copy::SourceBytes ? scratch::ReadBytes(root + L"\\usb\\" + imageName) : std::string();
    const std::vector<std::wstring> machineEnv = Environment(description);
    env.insert(env.end(), machineEnv.begin(), machineEnv.end());

    WindowWatch watch;
    const DebuggedRun run =
        RunUnderDebugger(CommandLine(program, param.args), env, 240000,
                         [&](DWORD processId) { WatchWindows(watch, processId, param.answer, atQuestion); });
    watch.stop = true;
    if (watch.thread.joinable())
        watch.thread.join();

    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(param.exitCode)) << run.output;
    EXPECT_NE(run.output.find(param.logLine), std::string::npos) << run.output;

    // What the user saw: the boxes with their texts, types and countdowns, the status line.
    EXPECT_EQ(RecordedBoxes(BoxRecord()), ExpectedBoxes(param.boxes));
    EXPECT_EQ(LoggedStatuses(run.output), ExpectedStatuses(param.statuses));
    EXPECT_EQ(watch.questionSeen.load(), param.answer != Answer::NotAsked);
    if (param.answer != Answer::NotAsked)
        EXPECT_EQ(Utf8(watch.statusAtQuestion), Utf8(TextOf(Shown::CheckingImage).text));
    int refusals = 0;
    for (Shown box : param.boxes)
        refusals += TextOf(box).type == kRefusal ? 1 : 0;
    EXPECT_EQ(watch.refusalsSeen.load(), refusals) << run.output;

    // The boot entry: the PE environment of the download folder, made the default entry.
    const std::wstring calls = ReadUtf8File(Journal());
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

    // The copy: the image's bytes in the download folder, or nothing of that name there. The PE
    // environment and its key file are never touched.
    if (param.copy == Copy::SourceBytes) {
        ASSERT_FALSE(sourceBytes.empty());
        EXPECT_EQ(scratch::ReadBytes(downloads + L"\\" + imageName), sourceBytes);
    } else if (param.copy == Copy::None) {
        EXPECT_FALSE(Exists(downloads + L"\\" + imageName));
    }
    EXPECT_EQ(scratch::ReadBytes(PeFile()), peBytes);
    EXPECT_EQ(scratch::ReadBytes(KeyFile()), keyBytes);

    EXPECT_EQ(Exists(RestartRecord()), param.taskWritten) << run.output;
    // No letter lent to the machine outlives the program; the work folder is gone.
    EXPECT_TRUE(m_temp.Entries().empty());
}

// A refused image: its box, the exit code, and nothing written or copied.
RestoreCase RefusedImage(const char* name, std::vector<std::wstring> args, Setup setup, const char* logLine)
{
    return RestoreCase{name, L"mbr-bios-images", std::move(args), setup, Answer::NotAsked, kExitImageRefused,
                       {Shown::NoImage}, kUpToImage, logLine, false, false, nullptr, nullptr, Copy::NotChecked};
}

INSTANTIATE_TEST_SUITE_P(
    SampleMachines, RestoreTest,
    ::testing::Values(
        RestoreCase{"ImageOnFixedDisk", L"mbr-bios-images", {L"D:\\img\\win7.gho", L"2"}, Setup::None, Answer::Yes,
                    kExitDone, {Shown::Question}, kWholeRoad, "restore: task written for \\img\\win7.gho, index 2",
                    true, true, L"\\img\\win7.gho", L"2", Copy::None},
        RestoreCase{"ImageOnUsbDisk", L"mbr-bios-images", {L"E:\\win7.gho"}, Setup::None, Answer::Yes, kExitDone,
                    {Shown::Question}, kWholeRoad, "copied into the download folder first", true, true,
                    L"win7.gho", L"1", Copy::SourceBytes},
        // Image 10 of a multi-image WIM is image 10, not the first one.
        RestoreCase{"TenthImageOfWim", L"mbr-bios-images", {L"D:\\images\\system.wim", L"10"}, Setup::None,
                    Answer::Countdown, kExitDone, {Shown::Question}, kWholeRoad,
                    "restore: task written for \\images\\system.wim, index 10", true, true, L"\\images\\system.wim",
                    L"10", Copy::None},
        RestoreCase{"NonNumericIndex", L"mbr-bios-images", {L"D:\\images\\system.wim", L"x2"}, Setup::None,
                    Answer::Yes, kExitDone, {Shown::Question}, kWholeRoad, "index 1", true, true,
                    L"\\images\\system.wim", L"1", Copy::None},
        RestoreCase{"RelativePath", L"mbr-bios-images", {L"img\\win7.gho"}, Setup::RunFromImageDisk, Answer::Yes,
                    kExitDone, {Shown::Question}, kWholeRoad, "restore: image D:\\img\\win7.gho", true, true,
                    L"\\img\\win7.gho", L"1", Copy::None},
        RestoreCase{"AnsweredNo", L"mbr-bios-images", {L"E:\\win7.gho"}, Setup::None, Answer::No, kExitNotConfirmed,
                    {Shown::Question}, kUpToImage, "restore: not confirmed; nothing written", false, false, nullptr,
                    nullptr, Copy::None},
        // Each check of the machine that fails ends the run with its box and its code.
        RestoreCase{"NoSystemPartition", L"mbr-bios-images", {L"D:\\img\\win7.gho"}, Setup::SystemOnUnknownDrive,
                    Answer::NotAsked, kExitNoSystemPartition, {Shown::NoSystemPartition}, kUpToDisks,
                    "restore: no partition carries the system drive W:", false, false, nullptr, nullptr, Copy::None},
        // On GPT the first PE environment cannot boot the machine, even when it is the only one.
        RestoreCase{"GptWithOnlyTheFirstPe", L"gpt-uefi-7pe-only", {L"Q:\\win7.gho"}, Setup::None, Answer::NotAsked,
                    kExitNoVerifiedPe, {Shown::NoPe}, kUpToPe, "restore: no verified PE environment", false, false,
                    nullptr, nullptr, Copy::NotChecked},
        RestoreCase{"MissingImage", L"mbr-bios-images", {L"D:\\img\\missing.gho"}, Setup::None, Answer::NotAsked,
                    kExitImageRefused, {Shown::NoImage}, kUpToImage,
                    "restore: the image D:\\img\\missing.gho does not exist", false, false, nullptr, nullptr,
                    Copy::None},
        RestoreCase{"ImageOnSystemPartition", L"mbr-bios-images", {L"M:\\win7.gho"}, Setup::ImageOnSystemDrive,
                    Answer::NotAsked, kExitImageOnSystemPartition, {Shown::ImageOnSystemDrive}, kUpToImage,
                    "lies on the system partition", false, false, nullptr, nullptr, Copy::None},
        // Devices, folders and drive roots are no image, wherever they are: a device by the type of
        // what opens (its name would refuse it too).
        RefusedImage("DeviceOnFixedDisk", {L"D:\\NUL"}, Setup::None,
                     "restore: the image D:\\NUL is a device, not a file on a disk"),
        RefusedImage("DeviceBesideTheProgram", {L"NUL"}, Setup::None, "\\NUL is a device, not a file on a disk"),
        // (A port may also fail to open, as the machine's serial line allows.)
        RefusedImage("PortInAFolder", {L"D:\\img\\COM1"}, Setup::None, "restore: the image D:\\img\\COM1 "),
        RefusedImage("Folder", {L"D:\\img"}, Setup::None, "restore: the image D:\\img is a folder"),
        RefusedImage("RootOfFixedDisk", {L"D:\\"}, Setup::None, "restore: the image D:\\ is a folder"),
        RefusedImage("RootOfUsbDisk", {L"E:\\"}, Setup::None, "restore: the image E:\\ is a folder"),
        // A file of the program's own in the download folder is never the image's copy.
        RefusedImage("NamedAsThePeEnvironment", {L"E:\\{pe}"}, Setup::UsbImageNamedAsArgument,
                     "is the file of the PE environment"),
        RefusedImage("NamedAsTheTaskFile", {L"E:\\autotask.conf"}, Setup::UsbImageNamedAsArgument,
                     "is one of the program's own files"),
        // A file of the image's name already in the download folder is used only when it is the image.
        RestoreCase{"StaleFileOfThatName", L"mbr-bios-images", {L"E:\\win7.gho"}, Setup::StaleFileInDownloads,
                    Answer::Yes, kExitDone, {Shown::Question}, kWholeRoad, "is another file; the copy replaces it",
                    true, true, L"win7.gho", L"1", Copy::SourceBytes},
        RestoreCase{"SameSizeOtherBytes", L"mbr-bios-images", {L"E:\\win7.gho"}, Setup::SameSizeInDownloads,
                    Answer::Yes, kExitDone, {Shown::Question}, kWholeRoad, "is another file; the copy replaces it",
                    true, true, L"win7.gho", L"1", Copy::SourceBytes},
        RestoreCase{"ImageAlreadyThere", L"mbr-bios-images", {L"E:\\win7.gho"}, Setup::SameFileInDownloads,
                    Answer::Yes, kExitDone, {Shown::Question}, kWholeRoad,
                    "restore: the download folder already holds this image", true, true, L"win7.gho", L"1",
                    Copy::SourceBytes},
        // A copy that ends short is no image: nothing of it stays, nothing is written.
        RestoreCase{"SourceShrinksBeforeTheCopy", L"mbr-bios-images", {L"E:\\win7.gho"},
                    Setup::SourceShrinksAtQuestion, Answer::Yes, kExitCopyFailed, {Shown::Question, Shown::CopyFailed},
                    kUpToImage, "restore: the copy of E:\\win7.gho holds 1000 bytes where the image had 65536", false,
                    false, nullptr, nullptr, Copy::None},
        RestoreCase{"BootEntryFails", L"mbr-bios-images", {L"D:\\img\\win7.gho"}, Setup::BcdeditFails, Answer::Yes,
                    kExitBootEntriesIncomplete, {Shown::Question, Shown::BootEntryFailed}, kUpToBootEntry,
                    "restore: the PE boot entries could not be added completely", false, false, nullptr, nullptr,
                    Copy::None},
        RestoreCase{"TaskFileCannotBeWritten", L"mbr-bios-images", {L"D:\\img\\win7.gho"}, Setup::TaskFileBlocked,
                    Answer::Yes, kExitTaskNotWritten, {Shown::Question, Shown::TaskFileFailed}, kUpToTask,
                    "restore: the task file could not be written", true, false, nullptr, nullptr, Copy::None}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// A second restore started while the first one runs ends at once with its code: it neither asks
// nor copies nor writes, and the first goes on as its user answers.
TEST_F(RestoreRun, ASecondRestoreEndsWhileTheFirstRuns)
{
    std::wstring error;
    ASSERT_TRUE(PrepareSampleMachine(L"mbr-bios-images", Root(), error)) << Utf8(error);
    const std::vector<std::wstring> env = Environment(MachineDescriptionPath(L"mbr-bios-images"));
    const std::wstring program = BuiltProgramPath(L"VarnixSim.exe");

    DebuggedRun second;
    WindowWatch secondWatch;
    std::atomic<bool> secondRan{false};
    // The first restore's question is up: the second starts under it; the first is then told no.
    const auto startSecond = [&] {
        second = RunUnderDebugger(CommandLine(program, {L"E:\\win7.gho"}), env, 120000, [&](DWORD processId) {
            WatchWindows(secondWatch, processId, Answer::Yes, nullptr);
        });
        secondWatch.stop = true;
        if (secondWatch.thread.joinable())
            secondWatch.thread.join();
        secondRan = true;
    };
    WindowWatch watch;
    const DebuggedRun first =
        RunUnderDebugger(CommandLine(program, {L"D:\\img\\win7.gho"}), env, 240000,
                         [&](DWORD processId) { WatchWindows(watch, processId, Answer::No, startSecond); });
    watch.stop = true;
    if (watch.thread.joinable())
        watch.thread.join();

    ASSERT_TRUE(secondRan.load());
    ASSERT_TRUE(second.started);
    ASSERT_TRUE(second.ended);
    EXPECT_EQ(second.exitCode, static_cast<DWORD>(kExitAnotherInstance)) << second.output;
    EXPECT_NE(second.output.find("restore: another instance of the program is running"), std::string::npos)
        << second.output;
    EXPECT_FALSE(secondWatch.questionSeen.load());
    EXPECT_FALSE(Exists(Downloads() + L"\\win7.gho"));
    // The first asked once and, told no, wrote nothing (unless its own countdown said yes first).
    ASSERT_TRUE(first.ended);
    EXPECT_EQ(RecordedBoxes(BoxRecord()), ExpectedBoxes({Shown::Question}));
    if (first.exitCode == static_cast<DWORD>(kExitNotConfirmed)) {
        EXPECT_FALSE(Exists(TaskFile()));
        EXPECT_FALSE(Exists(RestartRecord()));
    } else {
        EXPECT_EQ(first.exitCode, static_cast<DWORD>(kExitDone)) << first.output;
    }
}

}  // namespace
