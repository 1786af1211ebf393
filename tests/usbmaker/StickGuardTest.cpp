// The stick guard on described machines: a destructive tool runs only on the stick the user
// agreed to; every other case refuses before the tool runs, says why and logs it.
#include <gtest/gtest.h>
#include <functional>
#include "tests/support/LogCapture.h"
#include "tests/usbmaker/StickMachine.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/GDiskArguments.h"
#include "usbmaker/StickDiskCalls.h"
#include "usbmaker/StickWriter.h"
#include "usbmaker/SystemToolArguments.h"
#include "usbmaker/ToolsAtWork.h"

using namespace sticktest;

namespace {

const wchar_t kGDisk[] = L"W:\\tools\\GDisk.exe";
const wchar_t kFbinst[] = L"W:\\tools\\fbinst.exe";

std::wstring StickMachineText()
{
    return SystemDiskText() + StickText(1) + HardDiskText(3);
}

std::string Narrow(LPCWSTR text)
{
    std::string result;
    for (; *text; ++text)
        result.push_back(static_cast<char>(*text));
    return result;
}

// Where the volume under a letter lies now (nowhere for a text that names no volume).
VolumePlace PlaceOf(const wchar_t* volume)
{
    VolumePlace place;
    QueryVolumePlace(CString(volume).Left(2), place);
    return place;
}

// The GDisk delete-all of the making, through the guard.
ToolRunOutcome WipePartitions(FakeToolRunner& runner, StickGuard& guard)
{
    return RunToolOnStick(runner.Runner(), guard, kGDisk, GDiskDeleteAllArguments);
}

struct RefusalCase {
    const char* name;
    int agreedDisk;
    BOOL allowUsbHardDisk;
    std::function<void(StickMachine&, StickIdentity&)> between;   // after the question, before the making
    StickMismatch reason;
};

TEST(StickGuardTest, RefusesEveryDiskButTheAgreedStickBeforeTheToolRuns)
{
    const RefusalCase cases[] = {
        {"another stick took the number", 1, FALSE,
         [](StickMachine& machine, StickIdentity&) {
             machine.Load(SystemDiskText() + DiskText(1, kOtherStickPath, L"Flash Disk 16G", true, 15267, L"E:"));
         },
         kStickReplaced},
        {"the stick was pulled", 1, FALSE,
         [](StickMachine&, StickIdentity&) { SimulatedStorage().PullDisk(1); }, kStickGone},
        {"the stick came back under another number", 1, FALSE,
         [](StickMachine& machine, StickIdentity&) { machine.Load(SystemDiskText() + StickText(2)); },
         kStickNumberChanged},
        {"a bigger disk of the same path and number", 1, FALSE,
         [](StickMachine& machine, StickIdentity&) {
             machine.Load(SystemDiskText() + DiskText(1, kStickPath, L"Flash Disk 16G", true, 30534, L"E:"));
         },
         kStickSizeChanged},
        {"the system disk's number reached the maker", 1, FALSE,
         [](StickMachine&, StickIdentity& agreed) { agreed.diskNumber = 0; }, kStickHoldsSystem},
        {"Windows runs from the stick", 1, FALSE,
         [](StickMachine&, StickIdentity&) { theApp.m_strSystemDrive = L"E:"; }, kStickHoldsSystem},
        {"the program runs from the stick", 1, FALSE,
         [](StickMachine&, StickIdentity&) { theApp.m_strExePath = L"e:\\VarnixSim.exe"; }, kStickHoldsProgram},
        {"a USB hard disk without the tick", 3, FALSE, [](StickMachine&, StickIdentity&) {},
         kStickFixedWithoutTick},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        StickMachine machine(StickMachineText());
        ASSERT_TRUE(machine.Loaded()) << machine.Error();
        StickIdentity agreed = StickMachine::IdentityOfDisk(c.agreedDisk, c.allowUsbHardDisk);
        ASSERT_EQ(agreed.diskNumber, c.agreedDisk);
        c.between(machine, agreed);
        StickGuard guard(agreed);
        FakeToolRunner runner;
        LogCapture log;

        const ToolRunOutcome outcome = WipePartitions(runner, guard);

        EXPECT_FALSE(outcome.ran);
        EXPECT_EQ(outcome.refusal, c.reason);
        EXPECT_EQ(guard.Refusal(), c.reason);
        EXPECT_TRUE(runner.Calls().empty());
        EXPECT_EQ(log.Count("Stick guard refused"), 1);
        EXPECT_EQ(log.Count(Narrow(StickMismatchText(c.reason))), 1) << log.Text();
    }
}

TEST(StickGuardTest, TheAgreedStickAndAUsbHardDiskWithTheTickAreWiped)
{
    StickMachine machine(StickMachineText());
    ASSERT_TRUE(machine.Loaded()) << machine.Error();
    FakeToolRunner runner;
    StickGuard stick(StickMachine::IdentityOfDisk(1));
    StickGuard hardDisk(StickMachine::IdentityOfDisk(3, TRUE));

    EXPECT_TRUE(WipePartitions(runner, stick).ran);
    EXPECT_TRUE(WipePartitions(runner, hardDisk).ran);

    const std::vector<std::wstring> expected = {L"W:\\tools\\GDisk.exe|2 /del /all /y",
                                                L"W:\\tools\\GDisk.exe|4 /del /all /y"};
    EXPECT_EQ(runner.Calls(), expected);
    EXPECT_FALSE(stick.HasRefused());
}

TEST(StickGuardTest, AStickPulledMidJobStopsEveryLaterCallEvenWhenItComesBack)
{
    StickMachine machine(StickMachineText());
    ASSERT_TRUE(machine.Loaded()) << machine.Error();
    StickGuard guard(StickMachine::IdentityOfDisk(1));
    FakeToolRunner runner;
    // The stick goes while the first tool runs.
    runner.beforeEachRun = [&runner]() {
        if (runner.Calls().size() == 1)
            SimulatedStorage().PullDisk(1);
    };

    EXPECT_TRUE(RunToolOnStick(runner.Runner(), guard, kFbinst, FbinstWipeArguments).ran);
    EXPECT_FALSE(WipePartitions(runner, guard).ran);
    ASSERT_TRUE(machine.Load(StickMachineText()));
    const ToolRunOutcome afterReturn = WipePartitions(runner, guard);
    EXPECT_FALSE(afterReturn.ran);
    EXPECT_EQ(afterReturn.refusal, kStickGone);
    EXPECT_EQ(runner.Calls(), std::vector<std::wstring>{L"W:\\tools\\fbinst.exe|(hd1) format --force --raw"});

    // The user agrees to the stick anew: the guard lets it be made again.
    guard.Agree(StickMachine::IdentityOfDisk(1));
    EXPECT_TRUE(WipePartitions(runner, guard).ran);
    EXPECT_EQ(runner.Calls().size(), 2u);
}

TEST(StickGuardTest, AToolStillRunningAfterItsWaitStopsTheDestructiveCallsOnThatStick)
{
    StickMachine machine(StickMachineText());
    ASSERT_TRUE(machine.Loaded()) << machine.Error();
    StickGuard guard(StickMachine::IdentityOfDisk(1));
    FakeToolRunner runner({STILL_ACTIVE});
    LogCapture log;

    EXPECT_EQ(RunToolOnStick(runner.Runner(), guard, kFbinst, FbinstWipeArguments).exitCode, STILL_ACTIVE);
    const ToolRunOutcome next = WipePartitions(runner, guard);
    EXPECT_FALSE(next.ran);
    EXPECT_EQ(next.refusal, kStickToolStillRunning);
    EXPECT_FALSE(FormatVolume(guard, L"E:", PlaceOf(L"E:"), L"FAT32", L"EFI", runner.Runner()));
    EXPECT_FALSE(FbinstRestoreMbr(kFbinst, guard, runner.Runner()));
    // Reading the stick is still allowed.
    EXPECT_TRUE(RunTool(runner.Runner(), kFbinst, FbinstInfoArguments(1), &guard).ran);
    const std::vector<std::wstring> expected = {L"W:\\tools\\fbinst.exe|(hd1) format --force --raw",
                                                L"W:\\tools\\fbinst.exe|(hd1) info"};
    EXPECT_EQ(runner.Calls(), expected);
    EXPECT_GE(log.Count(Narrow(StickMismatchText(kStickToolStillRunning))), 1);

    // A read-only tool that hangs marks the stick as well.
    guard.Agree(StickMachine::IdentityOfDisk(1));
    FakeToolRunner hanging({STILL_ACTIVE});
    RunTool(hanging.Runner(), kFbinst, FbinstExtractArguments(L"D:\\ud.pack", L"boot/*", L"E:"), &guard);
    EXPECT_FALSE(WipePartitions(hanging, guard).ran);
}

// The user closed the program: from then on the job's guard refuses every call, the reading
// ones too, and says why.
TEST(StickGuardTest, AStoppedJobRunsNoToolAnyMore)
{
    StickMachine machine(StickMachineText());
    ASSERT_TRUE(machine.Loaded()) << machine.Error();
    StickGuard guard(StickMachine::IdentityOfDisk(1));
    FakeToolRunner runner;
    LogCapture log;
    ASSERT_TRUE(WipePartitions(runner, guard).ran);

    guard.StopJob();
    const ToolRunOutcome wipe = WipePartitions(runner, guard);
    EXPECT_FALSE(wipe.ran);
    EXPECT_EQ(kStickJobStopped, wipe.refusal);
    EXPECT_TRUE(guard.HasRefused());
    EXPECT_FALSE(guard.ConfirmVolume(L"E:"));
    EXPECT_FALSE(FormatVolume(guard, L"E:", PlaceOf(L"E:"), L"FAT32", L"EFI", runner.Runner()));
    EXPECT_EQ(1u, runner.Calls().size());
    EXPECT_GE(log.Count(Narrow(StickMismatchText(kStickJobStopped))), 1);
}

// A tool that an earlier job left at work on a stick: a new job's guard refuses until it ends.
TEST(StickGuardTest, AToolLeftAtWorkByAnEarlierJobHoldsOffTheNextJob)
{
    StickMachine machine(StickMachineText());
    ASSERT_TRUE(machine.Loaded()) << machine.Error();
    // Stands for the tool's process: signalled when it ends.
    HANDLE tool = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, tool);
    KeepToolAtWork(tool);
    ASSERT_TRUE(IsToolAtWork());

    StickGuard next(StickMachine::IdentityOfDisk(1));
    FakeToolRunner runner;
    const ToolRunOutcome refused = WipePartitions(runner, next);
    EXPECT_FALSE(refused.ran);
    EXPECT_EQ(kStickToolStillRunning, refused.refusal);
    EXPECT_TRUE(runner.Calls().empty());

    ::SetEvent(tool);
    EXPECT_FALSE(IsToolAtWork());
    StickGuard later(StickMachine::IdentityOfDisk(1));
    EXPECT_TRUE(WipePartitions(runner, later).ran);
}

TEST(StickGuardTest, FormatRunsOnlyOnAVolumeOfTheStick)
{
    struct Case {
        const wchar_t* volume;
        const wchar_t* call;   // nullptr: refused
    } cases[] = {
        {L"E:", L"Cmd.exe /C|Format E: /fs:FAT32 /v:EFI  /q /x /y"},
        {L"e:\\", L"Cmd.exe /C|Format E: /fs:FAT32 /v:EFI  /q /x /y"},
        {L"M:", nullptr},          // the system's volume
        {L"G:", nullptr},          // the USB hard disk's volume
        {L"E:\\BOOT", nullptr},
        {L"E", nullptr},
        {L"", nullptr},
    };
    StickMachine machine(StickMachineText());
    ASSERT_TRUE(machine.Loaded()) << machine.Error();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.volume)));
        StickGuard guard(StickMachine::IdentityOfDisk(1));
        FakeToolRunner runner;
        EXPECT_EQ(FormatVolume(guard, c.volume, PlaceOf(c.volume), L"FAT32", L"EFI", runner.Runner()), c.call ? TRUE : FALSE);
        if (c.call) {
            EXPECT_EQ(runner.Calls(), std::vector<std::wstring>{c.call});
        } else {
            EXPECT_TRUE(runner.Calls().empty());
            EXPECT_EQ(guard.Refusal(), kStickVolumeElsewhere);
        }
    }
}

// The stick's table changed under the job (an earlier run's bootice, a put-back seen by a running
// Windows): the letter checked a moment ago now shows the other partition, whose files a format
// would lose. The format and every write pinned to the checked partition are refused.
TEST(StickGuardTest, AFormatIsPinnedToThePartitionItChecked)
{
    const std::wstring twoPartitions =
        SystemDiskText() + DiskText(1, kStickPath, L"Flash Disk 16G", true, 15267, L"") +
        L"[disk 1 partition 1]\ntype=0x07\nslot=1\noffsetMB=1\nsizeMB=15146\nfs=NTFS\nlabel=DATA\n"
        L"[disk 1 partition 2]\ntype=0x0C\nslot=0\noffsetMB=15147\nsizeMB=120\nletter=E:\nfs=FAT32\nlabel=EFI\n";
    StickMachine machine(twoPartitions);
    ASSERT_TRUE(machine.Loaded()) << machine.Error();
    const VolumePlace efi = PlaceOf(L"E:");
    ASSERT_EQ(15147ull << 20, efi.startingOffset);
    StickGuard guard(StickMachine::IdentityOfDisk(1));
    StickWriter writer(guard, L"E:", efi);

    // The entries back in disk order: E: shows the data partition now.
    std::wstring putBack = twoPartitions;
    putBack.replace(putBack.find(L"slot=1"), 6, L"slot=0");
    putBack.replace(putBack.find(L"slot=0\noffsetMB=15147"), 6, L"slot=1");
    putBack.replace(putBack.find(L"letter=E:\n"), 10, L"");
    putBack.replace(putBack.find(L"label=DATA\n"), 11, L"label=DATA\nletter=E:\n");
    ASSERT_TRUE(machine.Load(putBack)) << machine.Error();
    ASSERT_EQ(1ull << 20, PlaceOf(L"E:").startingOffset);

    FakeToolRunner runner;
    EXPECT_FALSE(FormatVolume(guard, L"E:", efi, L"FAT32", L"EFI", runner.Runner()));
    EXPECT_TRUE(runner.Calls().empty());
    EXPECT_EQ(kStickVolumeElsewhere, guard.Refusal());
    EXPECT_FALSE(writer.Delete(L"\\boot"));

    // Not pinned, the same format would have run on the data partition.
    StickGuard unpinned(StickMachine::IdentityOfDisk(1));
    EXPECT_TRUE(unpinned.ConfirmVolume(L"E:").has_value());
    // Pinned to the data partition's own place, it is the right one.
    const VolumePlace data = PlaceOf(L"E:");
    EXPECT_TRUE(unpinned.ConfirmVolume(L"E:", &data).has_value());
}

TEST(StickGuardTest, FormatAndRestoreSucceedOnlyWhenTheToolExitsWithZero)
{
    StickMachine machine(StickMachineText());
    ASSERT_TRUE(machine.Loaded()) << machine.Error();
    StickGuard guard(StickMachine::IdentityOfDisk(1));
    FakeToolRunner runner({0, 1, 0, 5});
    EXPECT_TRUE(FormatVolume(guard, L"E:", PlaceOf(L"E:"), L"FAT32", L"EFI", runner.Runner()));
    EXPECT_FALSE(FormatVolume(guard, L"E:", PlaceOf(L"E:"), L"NTFS", L"DATA", runner.Runner()));
    EXPECT_TRUE(FbinstRestoreMbr(kFbinst, guard, runner.Runner()));
    EXPECT_FALSE(FbinstRestoreMbr(kFbinst, guard, runner.Runner()));
    const std::vector<std::wstring> expected = {
        L"Cmd.exe /C|Format E: /fs:FAT32 /v:EFI  /q /x /y", L"Cmd.exe /C|Format E: /fs:NTFS /v:DATA  /q /x /y",
        L"W:\\tools\\fbinst.exe|(hd1) restore", L"W:\\tools\\fbinst.exe|(hd1) restore"};
    EXPECT_EQ(runner.Calls(), expected);
    // A failing tool is not a refusal: the job goes on as the making says.
    EXPECT_FALSE(guard.HasRefused());

    SimulatedStorage().PullDisk(1);
    EXPECT_FALSE(FbinstRestoreMbr(kFbinst, guard, runner.Runner()));
    EXPECT_EQ(guard.Refusal(), kStickGone);
    EXPECT_EQ(runner.Calls().size(), 4u);
}

}  // namespace
