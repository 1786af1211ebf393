// The ISO writer stand-in started as the USB maker starts it, on sample machines, driven with the
// maker's plain window messages: its windows and controls, the journal of what it was told, the
// percentage it shows, the stick it leaves, and each environment setting.
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "tests/e2e/MachineHarness.h"
#include "tests/standins/DiskToolsHarness.h"
#include "tests/standins/UltraIsoDriver.h"

namespace {
using disktools::SampleStick;
using disktools::ScopedEnvironment;
using namespace ultraiso;

const wchar_t kTool[] = L"UltraISO.exe";
// These are the sample sticks' layout lines before and after a write. A write changes only the
// volume label, so the partition, its size and its letter stay the same.
const wchar_t kStickAsMade[] = L"#1 1+15266 FAT32 USBDISK E: active";
const wchar_t kStickWritten[] = L"#1 1+15266 FAT32 VARNIX启动 E: active";
const wchar_t kSecondStickAsMade[] = L"#1 1+7633 FAT32 STICK8G F: active";
const wchar_t kSecondStickWritten[] = L"#1 1+7633 FAT32 VARNIX启动 F: active";
// 3 * 1024 * 1024 + 123 = 3145851, the size that kImageTree gives sources\big.bin.
const unsigned long long kBigFileBytes = 3 * 1024 * 1024 + 123;
// The test image's tree (tests/standins/make_test_iso.py): folders end with "\".
const std::vector<std::wstring> kImageTree = {
    L"EFI\\", L"EFI\\Boot\\", L"boot\\", L"boot\\grub\\", L"boot\\grub\\menu.lst 30", L"bootmgr 17", L"empty.txt 0",
    L"sources\\", L"sources\\big.bin 3145851", L"中文目录\\", L"中文目录\\子目录\\", L"中文目录\\子目录\\说明.txt 18",
};

// The values index the question's children in Drive: 0 clicks the first child and 1 the second. -1
// clicks nothing and leaves the question open.
enum Answer { kConfirm = 0, kDecline = 1, kCloseUnanswered = -1 };

std::wstring TestImage()
{
    return machineharness::BuildPath(L"tests\\standins\\ultraiso-test.iso");
}

std::wstring Event(const std::wstring& what)
{
    // For example, Event(L"closed") is kTool followed by "|event|closed".
    return std::wstring(kTool) + L"|event|" + what;
}

// Expectations compare narrow UTF-8 strings, so both sides are converted and print the same way.
std::string Narrow(const std::wstring& text)
{
    // With -1 the count includes the terminator, so the string gets length - 1 bytes. Empty input
    // gives an empty string.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(length > 0 ? length - 1 : 0, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], length, nullptr, nullptr);
    return bytes;
}

std::vector<std::string> Narrow(const std::vector<std::wstring>& texts)
{
    std::vector<std::string> result;
    for (const std::wstring& text : texts)
        result.push_back(Narrow(text));
    return result;
}

// "path\" for a folder, "path size" for a file, sorted as the image lists them.
void ListTree(const std::wstring& root, const std::wstring& below, std::vector<std::wstring>& tree)
{
    // Recurses depth first, and each folder is listed before its contents. below carries the
    // relative path ending in a backslash, e.g. "中文目录\子目录\".
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW((root + L"\\" + below + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        // The . and .. entries would otherwise recurse into the same folder or its parent.
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            tree.push_back(below + name + L"\\");
            ListTree(root, below + name + L"\\", tree);
        } else {
            // Only the low size word is read. The image's files are far below 4 GiB.
            tree.push_back(below + name + L" " + std::to_wstring(found.nFileSizeLow));
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

std::vector<std::wstring> TreeOf(const std::wstring& folder)
{
    std::vector<std::wstring> tree;
    ListTree(folder, L"", tree);
    // Sorting makes FindNextFileW's order irrelevant, because the expected tree goes through
    // Sorted the same way.
    std::sort(tree.begin(), tree.end());
    return tree;
}

std::vector<std::wstring> Sorted(std::vector<std::wstring> texts)
{
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The bytes the image generator puts in sources\big.bin.
bool HoldsBigFilePattern(const std::wstring& path, unsigned long long& length)
{
    // Reads the whole file. A missing file yields no bytes, a length of 0 and true, which is why
    // callers also check the length.
    std::ifstream file(path.c_str(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    length = bytes.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Byte i must equal (i * 7 + i / 2048) % 251. For i = 2050 that is (14350 + 1) % 251 = 44.
        if (static_cast<unsigned char>(bytes[i]) != (i * 7 + i / 2048) % 251)
            return false;
    }
    return true;
}

std::wstring PartitionFolder(const SampleStick& stick, int disk)
{
    // Disk numbers follow Layout: 0 is the system disk, and 1 and 2 are the sticks. A disk without
    // partitions gives an empty folder.
    const SimulatedDisk written = stick.Disk(disk);
    return written.partitions.empty() ? std::wstring() : written.partitions[0].folder;
}

std::vector<std::wstring> EventsOf(const SampleStick& stick)
{
    std::vector<std::wstring> events;
    for (const std::wstring& line : stick.JournalLines()) {
        if (line.compare(0, wcslen(kTool), kTool) == 0)
            events.push_back(line);
    }
    return events;
}

// Fields keep their defaults when Drive stops early. windowFound set with empty readings therefore
// means the control counts did not match.
struct DriveResult {
    bool windowFound = false;
    size_t questionChildren = 0;
    std::vector<std::wstring> readings;
    bool stopEnabledAtEnd = true;
    DWORD exitCode = 0;
    bool ended = false;
};

struct DriveSteps {
    // The default chooses the stick listed as drive E:, and only the start of the list text is
    // matched.
    std::wstring stickPrefix = L"(E:";
    bool notify = true;       // a selection the window is told of
    Answer answer = kConfirm;
};

// The maker's drive: the stick (left alone when already shown), method 4, hiding 0, 写入, the
// question, the percentage, WM_CLOSE.
DriveResult Drive(const std::wstring& image, const DriveSteps& steps)
{
    DriveResult result;
    WriterProcess writer;
    // Each early return leaves the rest of result at its defaults.
    if (!writer.Start(image))
        return result;
    HWND window = writer.FindWindow(L"TfrmUSBWrite", L"写入硬盘映像");
    result.windowFound = window != nullptr;
    if (!window)
        return result;
    const WriteControls controls = ControlsOf(window);
    // Controls are found by count and position, so a window with other counts is not driven.
    if (controls.comboBoxes.size() != 4 || controls.buttons.size() != 6 || controls.staticTexts.size() < 4)
        return result;
    // Combo 3 is the disk list, 2 the method and 0 the hiding list, while 1 holds the image path.
    // buttons[3] is 写入 and buttons[2] is 终止, as the first test's texts show. staticTexts[3] holds
    // the percentage.
    HWND disks = controls.comboBoxes[3];
    // A selection that already starts with the prefix is left alone, so no disk event is
    // journaled; the preselected-stick case expects exactly that.
    if (ComboSelection(disks).compare(0, steps.stickPrefix.size(), steps.stickPrefix) != 0) {
        // CB_SELECTSTRING alone changes the selection without the CBN_SELCHANGE notification a
        // user's choice sends. The refused-write case depends on this.
        if (steps.notify) {
            ChooseText(window, disks, steps.stickPrefix);
        } else {
            ::SendMessageW(disks, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(steps.stickPrefix.c_str()));
        }
    }
    // Method index 4 and hiding index 0 are journaled as "option2 4" and "option0 0".
    ChooseIndex(window, controls.comboBoxes[2], 4);
    ChooseIndex(window, controls.comboBoxes[0], 0);
    ::PostMessageW(controls.buttons[3], BM_CLICK, 0, 0);
    // The click is posted so the driver does not wait on its handling. The question is then
    // searched for by the standard dialog class, which takes about ten seconds when none appears,
    // as after a refused write.
    HWND question = writer.FindWindow(L"#32770", L"提示");
    if (question) {
        const std::vector<HWND> children = ChildrenOf(question);
        result.questionChildren = children.size();
        // kCloseUnanswered clicks nothing, and the journal then shows the question dismissed.
        if (steps.answer != kCloseUnanswered)
            ::PostMessageW(children[steps.answer], BM_CLICK, 0, 0);
    }
    // Only a confirmed question starts a write worth following. Otherwise one reading of the
    // percentage is taken.
    if (question && steps.answer == kConfirm)
        result.readings = FollowProgress(controls.staticTexts[3], controls.buttons[2]);
    else
        result.readings = {TextOf(controls.staticTexts[3])};
    // This is read after the progress ends: a finished, stopped or failed write leaves 终止
    // disabled.
    result.stopEnabledAtEnd = ::IsWindowEnabled(controls.buttons[2]) != FALSE;
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    // The exit code only counts when WaitForEnd returns true.
    result.ended = writer.WaitForEnd(result.exitCode);
    return result;
}

class UltraIsoTest : public ::testing::Test {
protected:
    void Prepare(const wchar_t* sample)
    {
        std::wstring error;
        ASSERT_TRUE(m_stick.Prepare(sample, error)) << Narrow(error);
    }

    std::wstring FinalLine(int exitCode, const std::wstring& image) const
    {
        return std::wstring(kTool) + L"|" + std::to_wstring(exitCode) + L"|-silent -infile \"" + image + L"\"  -writeusb";
    }

    SampleStick m_stick;
};

TEST_F(UltraIsoTest, TheWriteWindowHasTheControlsTheMakerCountsInTheirOrder)
{
    Prepare(L"usb-stick");
    WriterProcess writer;
    ASSERT_TRUE(writer.Start(TestImage()));
    // An empty class name matches a window of any class.
    HWND application = writer.FindWindow(L"", L"UltraISO");
    HWND window = writer.FindWindow(L"TfrmUSBWrite", L"写入硬盘映像");
    ASSERT_TRUE(application && window);
    EXPECT_FALSE(::IsWindowVisible(window)) << "started hidden, as the maker starts it";

    const WriteControls controls = ControlsOf(window);
    ASSERT_EQ(controls.comboBoxes.size(), 4u);
    ASSERT_EQ(controls.buttons.size(), 6u);
    ASSERT_GE(controls.staticTexts.size(), 4u);
    // With one stick, the disk list holds just that stick, and it is selected from the start.
    EXPECT_EQ(Narrow(ComboItems(controls.comboBoxes[3])),
              std::vector<std::string>{Narrow(L"(E:, 16 GB)SimUSB Flash Disk 16G")});
    EXPECT_EQ(Narrow(ComboSelection(controls.comboBoxes[3])), Narrow(L"(E:, 16 GB)SimUSB Flash Disk 16G"))
        << "the first disk is selected";
    const std::vector<std::wstring> methods = ComboItems(controls.comboBoxes[2]);
    ASSERT_GE(methods.size(), 5u);
    EXPECT_EQ(Narrow(methods[4]), "USB-HDD+ v2");
    EXPECT_EQ(Narrow(ComboSelection(controls.comboBoxes[2])), "USB-HDD+");
    EXPECT_EQ(Narrow(ComboItems(controls.comboBoxes[0])),
              Narrow(std::vector<std::wstring>{L"无", L"隐藏", L"高端隐藏", L"高端隐藏(扩展)"}));
    // The image path fills combo 1.
    EXPECT_EQ(Narrow(ComboSelection(controls.comboBoxes[1])), Narrow(TestImage()));
    std::vector<std::wstring> buttons;
    for (HWND button : controls.buttons)
        buttons.push_back(TextOf(button));
    EXPECT_EQ(Narrow(buttons), Narrow(std::vector<std::wstring>{L"...", L"便捷启动", L"终止", L"写入", L"格式化", L"返回"}));
    EXPECT_EQ(Narrow(TextOf(controls.staticTexts[3])), "0.00%");
    EXPECT_TRUE(::IsWindowEnabled(controls.buttons[2]));

    ::PostMessageW(window, WM_CLOSE, 0, 0);
    // Starting at 99 means an exit code that is never set cannot pass as 0.
    DWORD exitCode = 99;
    ASSERT_TRUE(writer.WaitForEnd(exitCode));
    EXPECT_EQ(exitCode, 0u);
    // Closing without a write journals only the close and the exit line.
    EXPECT_EQ(Narrow(EventsOf(m_stick)), Narrow(std::vector<std::wstring>{Event(L"closed"), FinalLine(0, TestImage())}));
}

TEST_F(UltraIsoTest, AWriteDrivenAsTheMakerDrivesItPutsTheImageOnTheStick)
{
    Prepare(L"usb-stick");
    // With this setting the expected journal holds a disk event. Drive sends that event only when
    // the selection does not already start with "(E:".
    ScopedEnvironment noneSelected(L"VARNIX_ULTRAISO_SELECT", L"Q");
    const DriveResult result = Drive(TestImage(), DriveSteps());
    ASSERT_TRUE(result.windowFound);
    EXPECT_EQ(result.questionChildren, 4u);
    ASSERT_FALSE(result.readings.empty());
    EXPECT_EQ(Narrow(result.readings.back()), "100.00%");
    // Read ten times a second, a write of at least two seconds shows many steps, rising, two decimals.
    EXPECT_GE(result.readings.size(), 8u);
    for (size_t i = 0; i < result.readings.size(); ++i) {
        const std::wstring& text = result.readings[i];
        SCOPED_TRACE(Narrow(text));
        // For example, in "37.50%" the point sits four places from the end, and _wtof reads 37.5,
        // stopping at the %.
        EXPECT_TRUE(text.size() >= 5 && text[text.size() - 4] == L'.' && text.back() == L'%');
        // Readings rise strictly because FollowProgress keeps only distinct readings.
        if (i > 0)
            EXPECT_GT(_wtof(text.c_str()), _wtof(result.readings[i - 1].c_str()));
    }
    ASSERT_TRUE(result.ended);
    EXPECT_EQ(result.exitCode, 0u);

    EXPECT_EQ(Narrow(EventsOf(m_stick)),
              Narrow(std::vector<std::wstring>{
                  Event(L"disk (E:, 16 GB)SimUSB Flash Disk 16G"), Event(L"option2 4"), Event(L"option0 0"),
                  Event(L"write pressed"), Event(L"question confirmed"), Event(L"written 100.00%"), Event(L"closed"),
                  FinalLine(0, TestImage())}));
    EXPECT_EQ(Narrow(m_stick.Layout(1)), Narrow(kStickWritten));
    const std::wstring folder = PartitionFolder(m_stick, 1);
    EXPECT_EQ(Narrow(TreeOf(folder)), Narrow(Sorted(kImageTree)));
    unsigned long long length = 0;
    EXPECT_TRUE(HoldsBigFilePattern(folder + L"\\sources\\big.bin", length));
    EXPECT_EQ(length, kBigFileBytes);
    // The system disk stays as the sample made it.
    EXPECT_EQ(Narrow(m_stick.Layout(0)), Narrow(L"#1 1+61440 NTFS System M: active | #2 61441+61439 NTFS Data N:"));
}

// stopEnabledAtEnd, exitCode and writtenDisk together decide which stick checks run at the end of
// each case.
struct SettingCase {
    const char* name;
    const wchar_t* sample;
    std::vector<std::pair<const wchar_t*, const wchar_t*>> environment;
    const wchar_t* wipeFirst;             // fbinst's arguments before the write, or null
    bool missingImage;
    DriveSteps steps;
    size_t questionChildren;
    std::vector<std::wstring> events;     // between the choices and WM_CLOSE's events
    const wchar_t* lastReading;
    bool stopEnabledAtEnd;
    DWORD exitCode;
    int writtenDisk;                      // 0: none
    const wchar_t* layout1;
    const wchar_t* layout2;               // null: the sample has no second stick
};

TEST_F(UltraIsoTest, SettingsAndAnswersChangeWhatTheWriteDoes)
{
    const std::wstring confirmed = Event(L"question confirmed");
    const std::wstring pressed = Event(L"write pressed");
    const std::wstring closed = Event(L"closed");
    // Rows are positional: name, sample, environment, wipe, missing image, steps, question
    // children, events, last reading, 终止 enabled, exit code, written disk, then the two layouts.
    const std::vector<SettingCase> cases = {
        {"a write stopped short leaves its percentage, a disabled 终止 and a partly written stick", L"usb-stick",
         {{L"VARNIX_ULTRAISO_STOP_AT", L"40"}}, nullptr, false, DriveSteps(), 4,
         {pressed, confirmed, Event(L"stopped 40.00%"), closed}, L"40.00%", false, 1, 1, kStickWritten, nullptr},
        {"no to the question writes nothing", L"usb-stick", {}, nullptr, false, {L"(E:", true, kDecline}, 4,
         {pressed, Event(L"question declined"), closed}, L"0.00%", true, 0, 0, kStickAsMade, nullptr},
        {"the other question layout has three children and writes nothing", L"usb-stick",
         {{L"VARNIX_ULTRAISO_QUESTION", L"other"}}, nullptr, false, {L"(E:", true, kCloseUnanswered}, 3,
         {pressed, Event(L"question dismissed"), closed}, L"0.00%", true, 0, 0, kStickAsMade, nullptr},
        {"an image that is not there fails the write and leaves the stick", L"usb-stick", {}, nullptr, true,
         DriveSteps(), 4, {pressed, confirmed, Event(L"write failed"), closed}, L"0.00%", false, 1, 0, kStickAsMade,
         nullptr},
        {"a selection the window is not told of is no choice", L"usb-stick", {{L"VARNIX_ULTRAISO_SELECT", L"Q"}},
         nullptr, false, {L"(E:", false, kConfirm}, 0, {pressed, Event(L"write refused: no disk chosen"), closed},
         L"0.00%", true, 0, 0, kStickAsMade, nullptr},
        {"a preselected stick is written without a choice", L"usb-two-sticks", {{L"VARNIX_ULTRAISO_SELECT", L"f"}},
         nullptr, false, {L"(F:", true, kConfirm}, 4, {pressed, confirmed, Event(L"written 100.00%"), closed},
         L"100.00%", false, 0, 2, kStickAsMade, kSecondStickWritten},
        {"the driver moves the selection from the first stick", L"usb-two-sticks", {}, nullptr, false,
         {L"(F:", true, kConfirm}, 4,
         {Event(L"disk (F:, 8 GB)SimUSB Flash Disk 8G"), pressed, confirmed, Event(L"written 100.00%"), closed},
         L"100.00%", false, 0, 2, kStickAsMade, kSecondStickWritten},
        {"a stick wiped raw is listed and written under its kept letter", L"usb-stick", {}, L"(hd1) format --force --raw", false, DriveSteps(), 4,
         {pressed, confirmed, Event(L"written 100.00%"), closed}, L"100.00%", false, 0, 1, kStickWritten, nullptr},
    };
    for (const SettingCase& test : cases) {
        SCOPED_TRACE(test.name);
        SampleStick stick;
        std::wstring error;
        ASSERT_TRUE(stick.Prepare(test.sample, error)) << Narrow(error);
        // Held by pointer so each setting stays in force until the end of this case and no longer.
        std::vector<std::unique_ptr<ScopedEnvironment>> environment;
        for (const auto& [name, value] : test.environment)
            environment.push_back(std::make_unique<ScopedEnvironment>(name, value));
        if (test.wipeFirst)
            ASSERT_EQ(stick.Run(L"fbinst.exe", test.wipeFirst).exitCode, 0);
        // The missing-image case passes a path under the stick's root that it expects not to
        // exist.
        const std::wstring image = test.missingImage ? stick.Root() + L"\\missing.iso" : TestImage();
        const DriveResult result = Drive(image, test.steps);
        ASSERT_TRUE(result.windowFound);
        EXPECT_EQ(result.questionChildren, test.questionChildren);
        ASSERT_FALSE(result.readings.empty());
        EXPECT_EQ(Narrow(result.readings.back()), Narrow(test.lastReading));
        EXPECT_EQ(result.stopEnabledAtEnd, test.stopEnabledAtEnd);
        ASSERT_TRUE(result.ended);
        EXPECT_EQ(result.exitCode, test.exitCode);

        // The choices' lines are the main write's to check; a failure's reason names a scratch path.
        std::vector<std::wstring> events;
        for (const std::wstring& line : EventsOf(stick)) {
            // Drive sends both choices in every case, so their lines are dropped here instead of
            // being listed in each row.
            if (line == Event(L"option2 4") || line == Event(L"option0 0"))
                continue;
            // For example, "...|event|write failed: <reason>" becomes Event(L"write failed").
            events.push_back(line.find(L"|event|write failed: ") == std::wstring::npos ? line : Event(L"write failed"));
        }
        std::vector<std::wstring> expected = test.events;
        // The exit line carries the image that was actually passed, including the missing path.
        expected.push_back(std::wstring(kTool) + L"|" + std::to_wstring(test.exitCode) + L"|-silent -infile \"" + image +
                           L"\"  -writeusb");
        EXPECT_EQ(Narrow(events), Narrow(expected));

        EXPECT_EQ(Narrow(stick.Layout(1)), Narrow(test.layout1));
        if (test.layout2)
            EXPECT_EQ(Narrow(stick.Layout(2)), Narrow(test.layout2));
        // Full trees are checked only for writes that ran to the end, meaning a written disk, a
        // disabled 终止 and exit 0. That covers the preselected, moved and wiped cases.
        if (test.writtenDisk && test.stopEnabledAtEnd == false && test.exitCode == 0)
            EXPECT_EQ(Narrow(TreeOf(PartitionFolder(stick, test.writtenDisk))), Narrow(Sorted(kImageTree)));
        // Exit 1 with a written disk is the stopped case. The missing image also exits 1 but
        // writes no disk.
        if (test.exitCode == 1 && test.writtenDisk) {
            // Stopped at 40%: the big file is cut short and the folders after it are not there yet.
            const std::wstring folder = PartitionFolder(stick, test.writtenDisk);
            unsigned long long length = 0;
            EXPECT_TRUE(HoldsBigFilePattern(folder + L"\\sources\\big.bin", length));
            EXPECT_GT(length, 0u);
            EXPECT_LT(length, kBigFileBytes);
            EXPECT_EQ(::GetFileAttributesW((folder + L"\\中文目录").c_str()), INVALID_FILE_ATTRIBUTES);
        }
    }
}

TEST_F(UltraIsoTest, RunsThatOpenNoWriteWindow)
{
    struct StartCase {
        const char* name;
        const wchar_t* setting;
        const wchar_t* value;
        const wchar_t* arguments;   // null: the maker's command line
        DWORD exitCode;
        std::vector<std::wstring> events;
    };
    const std::vector<StartCase> cases = {
        {"told to open no window, it ends by itself", L"VARNIX_ULTRAISO_NO_WINDOW", L"1", nullptr, 0,
         {Event(L"no write window")}},
        {"the disk tools' failure setting fails the start", L"VARNIX_DISKTOOLS_FAIL", L"UltraISO.exe:*:1", nullptr, 1, {}},
        {"a command line it does not take", L"VARNIX_ULTRAISO_NO_WINDOW", nullptr, L"-silent -writeusb", 2, {}},
    };
    for (const StartCase& test : cases) {
        SCOPED_TRACE(test.name);
        SampleStick stick;
        std::wstring error;
        ASSERT_TRUE(stick.Prepare(L"usb-stick", error)) << Narrow(error);
        ScopedEnvironment setting(test.setting, test.value);
        std::wstring finalArguments;
        // A row with arguments runs the tool directly with that command line, and there is no
        // window to look for.
        if (test.arguments) {
            EXPECT_EQ(stick.Run(kTool, test.arguments).exitCode, static_cast<int>(test.exitCode));
            finalArguments = test.arguments;
        } else {
            WriterProcess writer;
            ASSERT_TRUE(writer.Start(TestImage()));
            // FindWindow searches for about ten seconds before returning null.
            EXPECT_EQ(writer.FindWindow(L"TfrmUSBWrite", L"写入硬盘映像"), nullptr);
            DWORD exitCode = 99;
            ASSERT_TRUE(writer.WaitForEnd(exitCode));
            EXPECT_EQ(exitCode, test.exitCode);
            finalArguments = L"-silent -infile \"" + TestImage() + L"\"  -writeusb";
        }
        std::vector<std::wstring> expected = test.events;
        // For example, the rejected command line gives kTool followed by "|2|-silent -writeusb".
        expected.push_back(std::wstring(kTool) + L"|" + std::to_wstring(test.exitCode) + L"|" + finalArguments);
        EXPECT_EQ(Narrow(EventsOf(stick)), Narrow(expected));
        // None of these runs changes the stick.
        EXPECT_EQ(Narrow(stick.Layout(1)), Narrow(kStickAsMade));
    }
}

}  // namespace
