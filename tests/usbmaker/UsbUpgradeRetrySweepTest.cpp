// What a stop, the user, Windows or an earlier run's tool leaves on a stick between a stopped
// upgrade and the next "无损升级", and what such a tool does while that next one runs. The upgrade of
// a compatible-made and of a fast-made stick, each with a user's files on its data partition, is
// run through once; its steps and the table after each choose where each leftover can happen.
// Then, at each such point: the stop, the leftover, "无损升级" again. The data partition must end in
// sight with the user's files unchanged, every box that comes while it is hidden must say so and
// how to bring it back (no new making), nothing the user put on the EFI partition may be formatted
// away, and the last box must be the success box, naming what it kept.
#include <windows.h>
#include "tests/usbmaker/UpgradeStopSweep.h"

using namespace upgradestopsweep;

namespace {

const auto* const g_tools = ::testing::AddGlobalTestEnvironment(new UnpackedToolsEnvironment(L"varnix-usb-retry"));

const wchar_t kDocument[] = L"工作报告.docx";
const wchar_t kAutorunFolder[] = L"autorun.inf";
const wchar_t kPartitionsMoved[] = L"U盘的分区已发生变化,为保护数据已停止操作,请重新插拔U盘后再试";
const wchar_t kPartitionsMovedDataHidden[] =
    L"U盘的分区已发生变化,为保护数据已停止操作.\r\n数据分区暂时被隐藏,文件都还在,请重新插拔U盘后再次点击\"无损升级\","
    L"数据分区会先恢复显示";
// A retry that finds its EFI partition gone from where it looked may also end as a failed upgrade.
const wchar_t kUpgradeFailed[] = L"抱歉,启动U盘升级失败,数据分区的文件都还在,请重新插拔U盘后再试";
const wchar_t kUpgradeFailedDataHidden[] =
    L"抱歉,启动U盘升级失败,数据分区暂时被隐藏,文件都还在,请重新插拔U盘后再次点击\"无损升级\",数据分区会先恢复显示";

enum Leftover {
    kNothingMore,
    kFormatStoppedRaw,          // pulled while the EFI partition's format runs: no file system left
    kFormatStoppedUnlabelled,   // the same, FAT32 without a label and empty (also Windows' own format offer)
    kDocumentSaved,             // closed; the user saves a document on the partition in sight
    kAutorunFolderMade,         // closed; an immunity tool makes its autorun.inf folder there
    kLetterRemoved,             // pulled; the partition in front has lost its letter
    kReattachFails,             // the retry's first re-attach fails
    kPutBackLanded,             // pulled; an earlier run's put-back lands without a replug
    kPutBackLandedReattachFails,
};

// Where the upgrade's own run stands after a step.
enum PointKind {
    kInsideFormat,   // the EFI partition's format at work
    kShown,          // the data partition just hidden: the EFI partition in front holds the making's files
    kFormatted,      // the EFI partition formatted, nothing on it yet
    kMarked,         // its marker written
    kLastHidden,     // every file written, the data partition not yet back
};

enum StopKind { kPulled, kClosed };

struct LeftoverPoints {
    Leftover leftover;
    const char* name;
    StopKind stop;
    std::vector<PointKind> points;
    // An earlier run's put-back lands while the retry runs, between its look at the EFI partition
    // and its first change there (the format, or the deletion of the making's old entries).
    bool putBackDuringRetry = false;
};

// Each leftover where it can happen: a format stopped only by its own stop, the others wherever
// the stick's state differs in kind while the data partition is hidden (the EFI partition with the
// old files, empty, marked, full).
const std::vector<LeftoverPoints>& Leftovers()
{
    static const std::vector<LeftoverPoints> leftovers = {
        {kFormatStoppedRaw, "format stopped, RAW", kPulled, {kInsideFormat}},
        {kFormatStoppedUnlabelled, "format stopped, FAT32 without label", kPulled, {kInsideFormat}},
        {kDocumentSaved, "document saved in sight", kClosed, {kShown, kFormatted, kMarked, kLastHidden}},
        {kAutorunFolderMade, "autorun.inf folder made", kClosed, {kShown, kFormatted, kMarked, kLastHidden}},
        {kLetterRemoved, "letter removed", kPulled, {kShown, kFormatted, kLastHidden}},
        {kReattachFails, "re-attach fails (pulled)", kPulled, {kShown, kLastHidden}},
        {kReattachFails, "re-attach fails (closed)", kClosed, {kShown}},
        {kPutBackLanded, "put-back landed", kPulled, {kShown, kLastHidden}},
        {kPutBackLandedReattachFails, "put-back landed, re-attach fails", kPulled, {kShown, kLastHidden}},
        {kNothingMore, "put-back lands during the retry", kPulled, {kShown, kLastHidden}, true},
        {kDocumentSaved, "document saved in sight, put-back lands during the retry", kClosed, {kShown}, true},
    };
    return leftovers;
}

struct RetryCase {
    const char* name;
    SweepJob job;
    // The trials are dealt out over the shards, each a test of its own, so that the long sweeps
    // run side by side.
    size_t shard = 0;
    size_t shards = 1;
};

void PrintTo(const RetryCase& retry, std::ostream* out)
{
    *out << retry.name;
}

bool IsEfiFormat(const std::wstring& step)
{
    return step.find(L"Format ") != std::wstring::npos && step.find(L"/v:EFI") != std::wstring::npos;
}

// The steps of a run (1-based) at the points of its own: found from its steps and its table after
// each, so that a step added to the upgrade moves them with it.
std::map<PointKind, size_t> PointsOfRun(const std::vector<std::wstring>& steps, const std::vector<bool>& hidden)
{
    std::map<PointKind, size_t> points;
    for (size_t i = 0; i < steps.size() && i < hidden.size(); ++i) {
        const size_t step = i + 1;
        if (hidden[i] && !points.count(kShown))
            points[kShown] = step;
        if (hidden[i])
            points[kLastHidden] = step;
        if (IsEfiFormat(steps[i]) && !points.count(kInsideFormat))
            points[kInsideFormat] = points[kFormatted] = step;
        if (steps[i] == L"marker" && points.count(kFormatted) && !points.count(kMarked))
            points[kMarked] = step;
    }
    return points;
}

// The steps of a retry after which an earlier run's put-back can land between its look at the
// EFI partition and its first change there: right after it hid the data partition again, and
// around the deletions of the making's old entries, when it deletes instead of formatting.
std::vector<size_t> RetryPointsBeforeItsChanges(const std::vector<std::wstring>& steps, const std::vector<bool>& hidden)
{
    size_t change = 0;
    while (change < steps.size() && !IsEfiFormat(steps[change]) &&
           !(IsWriteStep(steps[change]) && steps[change] != L"deletion"))
        ++change;
    size_t from = change;   // 0-based: the first step of the hidden stretch before the change
    while (from > 0 && hidden[from - 1])
        --from;
    std::vector<size_t> points;
    if (from == change)
        return points;
    points.push_back(from + 1);
    size_t firstDeletion = 0, lastDeletion = 0;
    for (size_t i = from; i < change; ++i) {
        if (steps[i] == L"deletion") {
            firstDeletion = firstDeletion ? firstDeletion : i + 1;
            lastDeletion = i + 1;
        }
    }
    for (size_t deletion : {firstDeletion, lastDeletion})
        if (deletion && deletion != points.back())
            points.push_back(deletion);
    return points;
}

// Every entry named, and everything below it: attributes, and the bytes of files.
std::map<std::wstring, std::string> EntriesNamed(const std::wstring& root, const std::vector<std::wstring>& names)
{
    std::map<std::wstring, std::string> entries;
    for (const std::wstring& name : names) {
        const std::wstring path = root + L"\\" + name;
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            continue;
        std::string entry = "attributes " + std::to_string(attributes);
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            entry += " bytes " + scratch::ReadBytes(path);
        entries[name] = entry;
        for (const auto& below : Contents(path, true))
            entries[name + L"\\" + below.first] = below.second;
    }
    return entries;
}

std::wstring NamesJoined(const std::vector<std::wstring>& names, const wchar_t* separator)
{
    std::wstring text;
    for (const std::wstring& name : names)
        text += (text.empty() ? L"" : separator) + name;
    return text;
}

class UsbUpgradeRetrySweepTest : public UpgradeStopSweep, public ::testing::WithParamInterface<RetryCase> {
protected:
    // The upgrade stopped at a point of its own run; the boxes of the stopped run.
    std::vector<SeenBox> Stop(CUsbMaker& page, const SweepJob& job, StopKind stop, PointKind kind, size_t step,
                              Leftover leftover)
    {
        bool answered = false;
        std::atomic<bool> closed{false};
        if (stop == kPulled) {
            m_change = kPullStick;
            if (kind == kInsideFormat) {
                // The format never ends: what it left is what the stick keeps.
                m_stopInsideCall = step;
                m_leftAtWork = false;
                m_atPoint = [this, leftover] {
                    LeaveFormatStopped(leftover == kFormatStoppedRaw);
                    ChangeStick();
                };
            } else {
                m_changeAfter = step;
            }
        } else {
            m_changeAfter = step;
            m_atPoint = [&page, &closed] {
                page.StopWork();
                closed = true;
            };
        }
        const std::function<bool()> closeCame = [&closed] { return closed.load(); };
        const std::vector<SeenBox> boxes =
            RunJob(page, job, &answered, stop == kClosed ? 1 : 2, stop == kClosed ? closeCame : nullptr);
        m_changeAfter = m_stopInsideCall = 0;
        m_leftAtWork = true;
        m_atPoint = nullptr;
        if (stop == kClosed) {
            // No box comes after the close.
            EXPECT_EQ(1u, boxes.size()) << Describe(boxes);
            UsbMakerStartedAgain::Start(page);
        } else {
            EXPECT_EQ(2u, boxes.size()) << Describe(boxes);
            ExpectBoxesTellWhereTheFilesAre(boxes, DataPartitionHidden(m_changedAway), "the stop");
            PlugStickInAgain();
        }
        return boxes;
    }

    // The EFI partition in front, as a format stopped on it leaves it: no file system at all, or
    // FAT32 without a label; nothing on it either way, and its type in the table still FAT32's.
    void LeaveFormatStopped(bool raw)
    {
        ChangeDescribedStick([raw](SimulatedDisk& disk) {
            for (SimulatedPartition& partition : disk.partitions) {
                if (partition.slot != 0)
                    continue;
                EmptyFolder(partition.folder);
                partition.fileSystem = raw ? L"" : L"FAT32";
                partition.label.clear();
            }
        });
    }

    // What the user, Windows or a tool did before "无损升级" is pressed again; the names of what the
    // user put on the partition in sight.
    std::vector<std::wstring> LeaveBeforeRetry(Leftover leftover)
    {
        std::vector<std::wstring> usersOnEfi;
        switch (leftover) {
        case kDocumentSaved:
            scratch::WriteBytes(std::wstring(L"E:\\") + kDocument,
                                std::string("PK\x03\x04", 4) + std::string(20000, '\x6B') + "a user's report");
            usersOnEfi.push_back(kDocument);
            break;
        case kAutorunFolderMade:
            // Made so that no autorun.inf file can be written: a folder nobody may change.
            EXPECT_TRUE(::CreateDirectoryW(L"E:\\autorun.inf", nullptr));
            EXPECT_TRUE(::CreateDirectoryW(L"E:\\autorun.inf\\免疫文件夹请勿删除", nullptr));
            EXPECT_TRUE(::SetFileAttributesW(L"E:\\autorun.inf",
                                             FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
            usersOnEfi.push_back(kAutorunFolder);
            break;
        case kLetterRemoved:
            ChangeDescribedStick([](SimulatedDisk& disk) {
                for (SimulatedPartition& partition : disk.partitions)
                    partition.letter.clear();
                disk.mediaLetter.clear();
            });
            break;
        case kReattachFails:
            m_failUsbRestarts = 1;
            break;
        case kPutBackLandedReattachFails:
            m_failUsbRestarts = 1;
            // fall through
        case kPutBackLanded: {
            PutTableBackWithoutReplug();
            // As after a replug while the EFI partition was in front: it keeps number 1, the
            // data partition in the first entry number 2, under the stick's letter.
            const SimulatedDisk stick = DescribedStick();
            const SimulatedPartition* data = DataPartitionOf(stick);
            EXPECT_TRUE(data && data->slot == 0 && data->number == 2 && data->letter == L"E:") << Utf8(DescribeDisk(stick));
            break;
        }
        default:
            break;
        }
        return usersOnEfi;
    }

    // hidden: by the table when the boxes came (at the run's end).
    void ExpectBoxesTellWhereTheFilesAre(const std::vector<SeenBox>& boxes, bool hidden, const std::string& run)
    {
        for (size_t i = 1; i < boxes.size(); ++i) {
            const std::wstring& text = boxes[i].text;
            EXPECT_EQ(hidden, text.find(kHiddenNamed) != std::wstring::npos) << run << ": " << Describe(boxes);
            if (!hidden)
                continue;
            EXPECT_NE(std::wstring::npos, text.find(kUpgradeNamed)) << run << ": " << Describe(boxes);
            EXPECT_EQ(std::wstring::npos, text.find(L"制作")) << run << ": " << Describe(boxes);
        }
    }

    // "无损升级" pressed again; partitions changed under it (change: run after that step), it may
    // stop with the box that says so, and once more after a replug it must succeed.
    std::vector<SeenBox> Retry(CUsbMaker& page, const SweepJob& job, size_t changeAfter = 0)
    {
        bool answered = false;
        if (changeAfter) {
            m_changeAfter = changeAfter;
            m_atPoint = [this] { PutTableBackWithoutReplug(); };
        }
        std::vector<SeenBox> boxes = RunJob(page, job, &answered);
        m_changeAfter = 0;
        m_atPoint = nullptr;
        m_failUsbRestarts = 0;
        const bool hidden = DataPartitionHiddenNow();
        EXPECT_FALSE(boxes.empty());
        if (boxes.empty())
            return boxes;
        EXPECT_EQ(Utf8(kUpgradeQuestion), Utf8(boxes.front().text));
        ExpectBoxesTellWhereTheFilesAre(boxes, hidden, "the retry");
        if (changeAfter && !IsSuccessBox(boxes.back().text)) {
            const std::wstring& text = boxes.back().text;
            EXPECT_TRUE(text == (hidden ? kPartitionsMovedDataHidden : kPartitionsMoved) ||
                        text == (hidden ? kUpgradeFailedDataHidden : kUpgradeFailed))
                << "the refusal: " << Describe(boxes);
            ReplugStick();
            boxes = RunJob(page, job, &answered);
            ExpectBoxesTellWhereTheFilesAre(boxes, DataPartitionHiddenNow(), "once more after the refusal");
        }
        return boxes;
    }

    // After the last box: a success that names what it kept of the user's, the user's files in
    // sight, and what the user put on the EFI partition still there as it was.
    void ExpectDone(const std::vector<SeenBox>& boxes, const std::string& usersFiles,
                    const std::vector<std::wstring>& usersOnEfi, const std::map<std::wstring, std::string>& onEfiBefore)
    {
        ASSERT_FALSE(boxes.empty());
        const std::wstring& last = boxes.back().text;
        EXPECT_TRUE(IsSuccessBox(last)) << "the last box: " << Describe(boxes);
        if (IsSuccessBox(last) && !usersOnEfi.empty()) {
            const std::wstring first = last.compare(0, wcslen(kUpgraded), kUpgraded) == 0 ? kUpgraded : kUpgradedWithoutAddOn;
            EXPECT_EQ(Utf8(first + kEfiEntriesKept + NamesJoined(usersOnEfi, L"、")), Utf8(last));
        }
        EXPECT_EQ(usersFiles, UsersFilesNow());
        const SimulatedDisk stick = DescribedStick();
        const SimulatedPartition* efi = EfiPartitionOf(stick);
        ASSERT_TRUE(efi) << Utf8(DescribeDisk(stick));
        EXPECT_EQ(Digest(onEfiBefore), Digest(EntriesNamed(efi->folder, usersOnEfi))) << "on the EFI partition";
    }
};

TEST_P(UsbUpgradeRetrySweepTest, WhatAStopAndTheUserLeaveComesBackWithEveryFile)
{
    const RetryCase& retryCase = GetParam();
    const SweepJob& job = retryCase.job;
    const DWORD started = ::GetTickCount();
    CUsbMaker& page = OpenJob(job, [this] { PutUsersFilesOnStick(); });
    const std::string usersFiles = UsersFilesNow();
    ASSERT_NE(std::string::npos, usersFiles.find(Utf8(L"工资表.xls"))) << usersFiles;

    std::vector<std::wstring> steps;
    ASSERT_GT(RunBaseline(page, job, steps), 0u);
    const std::map<PointKind, size_t> points = PointsOfRun(steps, m_hiddenAfterStep);
    ASSERT_EQ(5u, points.size()) << "the baseline run has no hidden data partition or no format of the EFI partition";

    struct Trial {
        const LeftoverPoints* leftover;
        PointKind kind;
    };
    std::vector<Trial> trials;
    for (const LeftoverPoints& leftover : Leftovers())
        for (PointKind kind : leftover.points)
            trials.push_back({&leftover, kind});
    std::cout << retryCase.name << ": " << trials.size() << " trials of " << steps.size() << " steps, shard "
              << retryCase.shard + 1 << " of " << retryCase.shards << "\n";

    size_t runs = 1;
    // Per leftover: the points that failed, of those tried.
    std::map<std::string, std::pair<size_t, size_t>> failedPoints;
    const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (size_t i = retryCase.shard; i < trials.size(); i += retryCase.shards) {
        const LeftoverPoints& leftover = *trials[i].leftover;
        const int failuresBefore = result.total_part_count();
        const size_t step = points.at(trials[i].kind);
        SCOPED_TRACE(std::string(leftover.name) + (trials[i].kind == kInsideFormat ? ", inside step " : ", after step ") +
                     std::to_string(step) + ": " + Utf8(steps[step - 1]).substr(0, 100));
        std::cout << "  " << leftover.name << (trials[i].kind == kInsideFormat ? " inside step " : " after step ") << step
                  << ": " << Utf8(steps[step - 1]).substr(0, 80) << "\n";

        // Where the retry stands between its look at the EFI partition and its changes there:
        // found from its own run.
        std::vector<size_t> changesInRetry = {0};
        if (leftover.putBackDuringRetry) {
            ASSERT_NO_FATAL_FAILURE(PutMachineBack());
            Stop(page, job, leftover.stop, trials[i].kind, step, leftover.leftover);
            const std::vector<std::wstring> usersOnEfi = LeaveBeforeRetry(leftover.leftover);
            const std::map<std::wstring, std::string> onEfiBefore = EntriesNamed(L"E:", usersOnEfi);
            m_recordStick = true;
            const std::vector<SeenBox> plain = Retry(page, job);
            m_recordStick = false;
            runs += 2;
            const std::vector<std::wstring> retrySteps = m_steps;
            changesInRetry = RetryPointsBeforeItsChanges(retrySteps, m_hiddenAfterStep);
            ExpectDone(plain, usersFiles, usersOnEfi, onEfiBefore);
            ASSERT_FALSE(changesInRetry.empty()) << "the retry changes the EFI partition without hiding the data partition: "
                                                 << Joined(retrySteps);
            for (size_t at : changesInRetry)
                std::cout << "    the put-back landing after step " << at << " of the retry: "
                          << Utf8(retrySteps[at - 1]).substr(0, 80) << "\n";
        }

        for (size_t changeAfter : changesInRetry) {
            SCOPED_TRACE(changeAfter ? "the put-back landing after step " + std::to_string(changeAfter) + " of the retry"
                                     : std::string("the plain retry"));
            ASSERT_NO_FATAL_FAILURE(PutMachineBack());
            const std::vector<SeenBox> stopped = Stop(page, job, leftover.stop, trials[i].kind, step, leftover.leftover);
            ASSERT_FALSE(stopped.empty());
            EXPECT_EQ(Utf8(kUpgradeQuestion), Utf8(stopped.front().text));
            const std::vector<std::wstring> usersOnEfi = LeaveBeforeRetry(leftover.leftover);
            const std::map<std::wstring, std::string> onEfiBefore = EntriesNamed(L"E:", usersOnEfi);
            EXPECT_EQ(usersOnEfi.empty(), onEfiBefore.empty()) << "the user's entries did not land on the EFI partition";
            const std::vector<SeenBox> retried = Retry(page, job, changeAfter);
            runs += 2;
            ExpectDone(retried, usersFiles, usersOnEfi, onEfiBefore);
        }
        const int failures = result.total_part_count() - failuresBefore;
        std::cout << "    " << (failures ? std::to_string(failures) + " failures" : std::string("passed")) << "\n";
        failedPoints[leftover.name].first += failures ? 1 : 0;
        ++failedPoints[leftover.name].second;
    }
    ASSERT_NO_FATAL_FAILURE(PutMachineBack());
    for (const auto& [name, failed] : failedPoints)
        std::cout << retryCase.name << ": " << name << ": " << failed.first << " of " << failed.second << " points failed\n";
    std::cout << retryCase.name << ": " << runs << " runs in " << (::GetTickCount() - started) / 1000 << " s\n";
}

INSTANTIATE_TEST_SUITE_P(
    EveryLeftoverBeforeARetry, UsbUpgradeRetrySweepTest,
    ::testing::Values(RetryCase{"ud_retry_1", kUpgradeOfCompatible, 0, 3}, RetryCase{"ud_retry_2", kUpgradeOfCompatible, 1, 3},
                      RetryCase{"ud_retry_3", kUpgradeOfCompatible, 2, 3}, RetryCase{"fast_retry", kUpgradeOfFast}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

}  // namespace
