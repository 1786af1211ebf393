#pragma once
// A job that writes a stick, with its disk tools' stand-ins really run, is first run through
// once; each step it ended (a tool call, a pause, a write onto the stick, a write into the UD area)
// is a point of its own. The sweeps then change the stick, or stop the job, at each point: the
// points come from the job's own run, so a step added to a job is swept too.
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include "app/util/FileUtil.h"
#include "tests/usbmaker/SwappedStick.h"
#include "tests/usbmaker/UsbMakingPageFixture.h"


namespace stickjobsweep {
using namespace usbpagetest;
using swappedstick::NamesBelow;
using swappedstick::OtherStick;

const wchar_t kUpgradeQuestion[] = L"警告:无损制作有一定的风险,如果有重要文件一定要备份后再尝试,确定要继续吗?";
const wchar_t kUpgraded[] = L"恭喜,启动U盘升级成功,快去装机体验下吧.";
const wchar_t kUpgradedWithoutAddOn[] = L"启动U盘升级成功,但PE增强包没有下载成功,U盘上缺少增强工具.";

// The steps of the stick's door; one after the other they are one group of writes.
inline bool IsWriteStep(const std::wstring& step)
{
    for (const wchar_t* write : {L"folder", L"file", L"attributes", L"marker", L"label", L"deletion"})
        if (step == write)
            return true;
    return false;
}

inline bool IsToolCall(const std::wstring& step)
{
    return step.find(L".exe ") != std::wstring::npos;
}

// The points between two steps: after each tool call, after each pause and write into the UD
// area, and after each group of writes onto the stick. A pause right after a tool call, with the
// stick as the call left it, is the same point as the call's.
inline std::vector<size_t> PointsOf(const std::vector<std::wstring>& steps, const std::vector<std::string>& stickAfterStep,
                             size_t count)
{
    std::vector<size_t> points;
    for (size_t i = 0; i < count; ++i) {
        if (IsWriteStep(steps[i]) && i + 1 < steps.size() && IsWriteStep(steps[i + 1]))
            continue;
        if (steps[i] == L"pause" && i > 0 && IsToolCall(steps[i - 1]) && stickAfterStep[i] == stickAfterStep[i - 1])
            continue;
        points.push_back(i + 1);
    }
    return points;
}

struct SweepJob {
    const char* name;
    const wchar_t* machine;   // the sample it starts from
    int modeId;               // the making mode chosen first
    int commandId;
    // The making stood in for (it leaves a made stick), then the system image and the driver.
    bool withImage;
    // The mode that makes the stick first, for an upgrade of a stick this program made (0: none).
    int madeFirstBy = 0;
};

inline void PrintTo(const SweepJob& job, std::ostream* out)
{
    *out << job.name;
}

enum StickChange { kSwapStick, kPullStick };

// The second line of an upgrade's success box when the EFI partition held entries of the user's,
// which the upgrade kept: their names follow, joined by "、".
const wchar_t kEfiEntriesKept[] = L"\r\nEFI分区里不是本软件写入的文件都已原样保留:";

inline bool IsSuccessBox(const std::wstring& text)
{
    for (const wchar_t* success : {kMade, kMadeWithoutImage, kMadeWithoutAddOn, kUpgraded, kUpgradedWithoutAddOn}) {
        const std::wstring first = success;
        if (text == first)
            return true;
        const bool upgraded = first == kUpgraded || first == kUpgradedWithoutAddOn;
        if (upgraded && text.compare(0, first.size() + wcslen(kEfiEntriesKept), first + kEfiEntriesKept) == 0)
            return true;
    }
    return false;
}

// Every file and folder below a folder: its bytes (files) and attributes.
inline std::map<std::wstring, std::string> Contents(const std::wstring& folder, bool withBytes)
{
    std::map<std::wstring, std::string> contents;
    for (const std::wstring& name : NamesBelow(folder)) {
        const std::wstring path = folder + L"\\" + name;
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        std::string entry = "attributes " + std::to_string(attributes);
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            entry += withBytes ? " bytes " + scratch::ReadBytes(path) : " size " + std::to_string(FileSize(path));
        contents[name] = entry;
    }
    return contents;
}

inline std::string Text(const std::map<std::wstring, std::string>& contents)
{
    std::string text;
    for (const auto& entry : contents)
        text += Utf8(entry.first) + ": " + entry.second.substr(0, 64) + "\n";
    return text;
}

inline void CopyTree(const std::wstring& from, const std::wstring& to)
{
    ::CreateDirectoryW(to.c_str(), nullptr);
    for (const std::wstring& name : NamesBelow(from)) {
        const std::wstring source = from + L"\\" + name, target = to + L"\\" + name;
        const DWORD attributes = ::GetFileAttributesW(source.c_str());
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            ::CreateDirectoryW(target.c_str(), nullptr);
        else
            ::CopyFileW(source.c_str(), target.c_str(), FALSE);
        ::SetFileAttributesW(target.c_str(), attributes);
    }
}

// The data partition of a stick an upgrade works on lies first on the disk; while the EFI
// partition takes the first entry it is hidden (most Windows show only the first entry).
inline bool DataPartitionHidden(const SimulatedDisk& disk)
{
    const SimulatedPartition* first = nullptr;
    const SimulatedPartition* shown = nullptr;
    for (const SimulatedPartition& partition : disk.partitions) {
        if (!first || partition.offset < first->offset)
            first = &partition;
        if (partition.slot == 0)
            shown = &partition;
    }
    return first && shown && first != shown;
}

// The sweeps of the jobs: the fixture knows the job from its argument, so that each sweep takes
// its own parameters.
class StickJobSweep : public UsbStickGuardTest {
protected:
    std::wstring Description() const { return m_root.Path() + L"\\machine.ini"; }
    std::wstring OtherFolder() const { return m_root.Path() + L"\\other"; }
    std::wstring Kept() const { return m_root.Path() + L"\\kept"; }

    // The folders of the machine's sticks (their volumes, UD areas and the partitions the
    // stand-ins make), as the tools left them.
    std::vector<std::wstring> StickFolders() const
    {
        std::vector<std::wstring> folders;
        for (const std::wstring& name : NamesBelow(m_root.Path())) {
            if (name.find(L'\\') == std::wstring::npos && (name.compare(0, 3, L"usb") == 0 || name.compare(0, 5, L"disk1") == 0))
                folders.push_back(name);
        }
        return folders;
    }

    // The page opened on the job's sample, its disk tools' stand-ins really run: after each call,
    // and at each step the job ends, the page sees the machine the tools left.
    // beforeKeep: what the user put on the stick after it was made, kept with it.
    CUsbMaker& OpenJob(const SweepJob& job, const std::function<void()>& beforeKeep = nullptr)
    {
        CUsbMaker& page = OpenFormattingPage(nullptr, job.machine);
        m_host->Run([this, &page, job] {
            theApp.m_nStorageMode = job.withImage ? theApp.m_nStorageMode : 0;
            page.m_makingStandIn = nullptr;
            if (job.withImage) {
                page.m_makingStandIn = [this, &page] {
                    page.m_strStickLetter = L"E:";
                    StepEnded(L"making");
                    return TRUE;
                };
            }
            page.m_diskToolTiming.pauseMs = 0;
            page.m_diskToolTiming.stepEnded = [this](const wchar_t* step) { StepEnded(step); };
            // The writer's window may be slow to come on a loaded machine: the sweep is about the stick.
            page.m_ultraIsoTiming = UltraIsoTiming{500, 120, 0, 100};
            const ToolRunner real = ProcessToolRunner();
            page.m_toolRunner = [this, real, &page](const CString& command, const CString& arguments) {
                // As the product's runner: once the user closed the program, no tool starts.
                if (page.IsJobStopping())
                    return -1;
                const std::wstring step = std::wstring(::PathFindFileNameW(command)) + L" " + arguments.GetString();
                // A re-attach that fails changes nothing.
                if (m_failUsbRestarts > 0 && std::wstring(arguments.GetString()) == L"--usbrestart") {
                    --m_failUsbRestarts;
                    StepEnded(step.c_str());
                    return 1;
                }
                // Stopped while the tool is at work: closed, the tool ends by itself and the
                // program no longer waits for it; pulled, the tool fails.
                const bool stoppedUnderIt = m_stopInsideCall && m_steps.size() + 1 == m_stopInsideCall && m_atPoint;
                if (stoppedUnderIt)
                    m_atPoint();
                const int exitCode = real(command, arguments);
                StepEnded(step.c_str());
                return stoppedUnderIt && m_leftAtWork ? static_cast<int>(STILL_ACTIVE) : exitCode;
            };
        });
        if (job.madeFirstBy) {
            ChooseMode(page, job.madeFirstBy);
            m_host->Settle();
            AnswersWithChange answers(nullptr);
            Command(page, CUsbMaker::kMakeId);
            EXPECT_TRUE(SettledWith(page, answers, 2));
            EXPECT_EQ(Describe({{kMakeQuestion, 0x34, FALSE, 10}, {kMade, 0x40, FALSE, 10}}),
                      Describe(BoxesOf(answers.Requests())));
        }
        if (beforeKeep)
            beforeKeep();
        ChooseMode(page, job.modeId);
        m_host->Settle();
        // What a run starts from, kept to be put back before each run.
        EXPECT_TRUE(::CopyFileW(Description().c_str(), (m_root.Path() + L"\\machine.start.ini").c_str(), FALSE));
        EXPECT_TRUE(::CreateDirectoryW(Kept().c_str(), nullptr));
        for (const std::wstring& folder : StickFolders())
            CopyTree(m_root.Path() + L"\\" + folder, Kept() + L"\\" + folder);
        m_keptFolders = StickFolders();
        EXPECT_FALSE(m_keptFolders.empty()) << "no stick folder to keep";
        return page;
    }

    void PutMachineBack()
    {
        for (const std::wstring& folder : StickFolders())
            DeleteDirectoryTree((m_root.Path() + L"\\" + folder).c_str());
        DeleteDirectoryTree(OtherFolder().c_str());
        for (const std::wstring& name : NamesBelow(Kept()))
            if (name.find(L'\\') == std::wstring::npos)
                CopyTree(Kept() + L"\\" + name, m_root.Path() + L"\\" + name);
        // Each run starts from the stick as the job found it, files and all.
        ASSERT_EQ(m_keptFolders, StickFolders());
        for (const std::wstring& folder : m_keptFolders)
            ASSERT_EQ(Text(Contents(Kept() + L"\\" + folder, false)), Text(Contents(m_root.Path() + L"\\" + folder, false)))
                << Utf8(folder);
        ASSERT_TRUE(::CopyFileW((m_root.Path() + L"\\machine.start.ini").c_str(), Description().c_str(), FALSE));
        std::wstring error;
        ASSERT_TRUE(SimulatedStorage().ApplyFile(Description().c_str(), &error)) << Utf8(error);
    }

    // On the making thread, after each step.
    void StepEnded(const wchar_t* step)
    {
        std::wstring error;
        // A label is set in the page's view alone: the description takes it before it is read back.
        if (std::wstring(step) == L"label")
            KeepLabels();
        EXPECT_TRUE(SimulatedStorage().ApplyFile(Description().c_str(), &error)) << Utf8(error);
        m_steps.push_back(step);
        if (m_recordStick) {
            m_stickAfterStep.push_back(StickNow());
            m_hiddenAfterStep.push_back(DataPartitionHiddenNow());
        }
        if (m_steps.size() == m_changeAfter)
            m_atPoint ? m_atPoint() : ChangeStick();
    }

    void KeepLabels()
    {
        SimulatedMachine described;
        std::wstring error;
        ASSERT_TRUE(LoadMachineDescription(Description().c_str(), described, error)) << Utf8(error);
        for (SimulatedDisk& disk : described.disks) {
            for (const SimulatedDisk& seen : SimulatedStorage().Machine().disks) {
                if (seen.number != disk.number || seen.path != disk.path)
                    continue;
                for (SimulatedPartition& partition : disk.partitions)
                    for (const SimulatedPartition& seenPartition : seen.partitions)
                        if (seenPartition.number == partition.number)
                            partition.label = seenPartition.label;
            }
        }
        ASSERT_TRUE(SaveMachineDescription(Description().c_str(), described, error)) << Utf8(error);
    }

    // A disk's entry as a set of lines, without its free space, which the stand-ins count anew
    // from the files each time they save the machine, and without the partitions' numbers, which
    // a USB restart gives afresh.
    static std::string EntryOf(const SimulatedDisk& disk)
    {
        std::vector<std::wstring> lines = Lines(DescribeDisk(disk));
        std::sort(lines.begin(), lines.end());
        std::string entry;
        for (const std::wstring& line : lines)
            if (line.compare(0, 7, L"freeMB=") != 0 && line.compare(0, 5, L"[disk") != 0)
                entry += Utf8(line) + "\n";
        return entry;
    }

    static std::vector<std::wstring> Lines(const std::wstring& text)
    {
        std::vector<std::wstring> lines;
        size_t at = 0;
        while (at <= text.size()) {
            const size_t end = std::min(text.find(L'\n', at), text.size());
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }

    // The agreed stick as the tools and the page see it: its entries and its files.
    std::string StickNow()
    {
        std::string text;
        SimulatedMachine described;
        std::wstring error;
        if (LoadMachineDescription(Description().c_str(), described, error) && DiskNumbered(described, 1))
            text += EntryOf(*DiskNumbered(described, 1));
        if (const SimulatedDisk* disk = DiskNumbered(SimulatedStorage().Machine(), 1))
            text += EntryOf(*disk);
        for (const std::wstring& folder : StickFolders())
            text += Text(Contents(m_root.Path() + L"\\" + folder, false));
        return text;
    }

    // By the agreed stick's table as described now (false while it is pulled).
    bool DataPartitionHiddenNow() const
    {
        SimulatedMachine described;
        std::wstring error;
        const SimulatedDisk* disk =
            LoadMachineDescription(Description().c_str(), described, error) ? DiskNumbered(described, 1) : nullptr;
        return disk && DataPartitionHidden(*disk);
    }

    static const SimulatedDisk* DiskNumbered(const SimulatedMachine& machine, int number)
    {
        for (const SimulatedDisk& disk : machine.disks)
            if (disk.number == number)
                return &disk;
        return nullptr;
    }

    // The other stick in the agreed one's place (disk 1, E:), or no stick at all.
    void ChangeStick()
    {
        SimulatedMachine machine;
        std::wstring error;
        ASSERT_TRUE(LoadMachineDescription(Description().c_str(), machine, error)) << Utf8(error);
        for (size_t i = 0; i < machine.disks.size(); ++i) {
            if (machine.disks[i].number == 1) {
                m_changedAway = machine.disks[i];
                machine.disks.erase(machine.disks.begin() + i);
                break;
            }
        }
        if (m_change == kSwapStick) {
            SimulatedDisk other = OtherStick(L"E:", OtherFolder());
            other.number = 1;
            machine.disks.push_back(other);
            // A user's own boot folders too, whose marks must stay.
            for (const wchar_t* folder : {L"\\文档", L"\\boot", L"\\EFI"})
                ::CreateDirectoryW((OtherFolder() + folder).c_str(), nullptr);
            scratch::WriteBytes(OtherFolder() + L"\\boot\\启动菜单.txt", "a user's menu");
            scratch::WriteBytes(OtherFolder() + L"\\文档\\我的照片.jpg", "a user's photo");
            scratch::WriteBytes(OtherFolder() + L"\\工资表.xls", "a user's sheet");
            ::SetFileAttributesW((OtherFolder() + L"\\工资表.xls").c_str(), FILE_ATTRIBUTE_READONLY);
        }
        ASSERT_TRUE(SaveMachineDescription(Description().c_str(), machine, error)) << Utf8(error);
        ASSERT_TRUE(SimulatedStorage().ApplyFile(Description().c_str(), &error)) << Utf8(error);
        m_otherBefore = Contents(OtherFolder(), true);
        m_otherDiskBefore = OtherDisks();
    }

    // The other stick's entry as the tools read it and as the page sees it.
    std::string OtherDisks()
    {
        SimulatedMachine described;
        std::wstring error;
        std::string text;
        if (LoadMachineDescription(Description().c_str(), described, error) && DiskNumbered(described, 1))
            text += EntryOf(*DiskNumbered(described, 1));
        if (const SimulatedDisk* disk = DiskNumbered(SimulatedStorage().Machine(), 1))
            text += EntryOf(*disk);
        return text;
    }

    // One run of the job from its start; the boxes it showed.
    // The job's own run, each step and the stick after it recorded: its steps, and the number of
    // steps up to the last that changed the stick (0 when the run did not end in success).
    size_t RunBaseline(CUsbMaker& page, const SweepJob& job, std::vector<std::wstring>& steps)
    {
        m_recordStick = true;
        bool answered = false;
        const std::vector<SeenBox> baseline = RunJob(page, job, &answered);
        m_recordStick = false;
        steps = m_steps;
        EXPECT_TRUE(!baseline.empty() && IsSuccessBox(baseline.back().text)) << Describe(baseline);
        if (baseline.empty() || !IsSuccessBox(baseline.back().text))
            return 0;
        size_t lastChange = 0;
        for (size_t i = 1; i < m_stickAfterStep.size(); ++i)
            if (m_stickAfterStep[i] != m_stickAfterStep[i - 1])
                lastChange = i;
        return lastChange;
    }

    // boxes: how many a run shows at least; a run closed by the program's close shows only the
    // question, so it is settled only once the close (closed() true) has come.
    std::vector<SeenBox> RunJob(CUsbMaker& page, const SweepJob& job, bool* answered, size_t boxes = 2,
                                const std::function<bool()>& closed = nullptr)
    {
        m_steps.clear();
        m_stickAfterStep.clear();
        m_hiddenAfterStep.clear();
        AnswersWithChange answers(nullptr);
        if (job.withImage)
            MakeWithImage(page);
        else
            Command(page, job.commandId);
        const bool settled = (!closed || WaitFor(closed, 120000)) && SettledWith(page, answers, boxes);
        EXPECT_TRUE(settled) << "the job did not end";
        DWORD_PTR result = 0;
        *answered = settled && ::SendMessageTimeoutW(m_host->Hwnd(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
        return BoxesOf(answers.Requests());
    }

    std::vector<std::wstring> m_steps;
    std::vector<std::wstring> m_keptFolders;
    size_t m_changeAfter = 0;
    // Instead of the stick's change, at the point (or as the tool call of that step starts).
    std::function<void()> m_atPoint;
    size_t m_stopInsideCall = 0;
    // A tool the stop came under is still at work when the program looks again (a close), not failed.
    bool m_leftAtWork = true;
    // So many of the next re-attaches (fbinst --usbrestart) fail without a change.
    size_t m_failUsbRestarts = 0;
    // The agreed stick as it was when it was swapped out or pulled.
    SimulatedDisk m_changedAway;
    StickChange m_change = kSwapStick;
    bool m_recordStick = false;
    std::vector<std::string> m_stickAfterStep;
    std::vector<bool> m_hiddenAfterStep;
    std::map<std::wstring, std::string> m_otherBefore;
    std::string m_otherDiskBefore;
};

}  // namespace stickjobsweep
