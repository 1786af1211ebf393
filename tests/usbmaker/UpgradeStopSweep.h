#pragma once
// What the upgrade's stop sweeps share: a compatible-made or a fast-made stick with a user's files
// on its data partition, the stick as Windows sees it after a replug, and what is done to it
// between a stop and the next "无损升级".
#include <windows.h>
#include <functional>
#include <map>
#include "standins/disktools/StickMachine.h"
#include "tests/usbmaker/StickJobSweep.h"

// A program started again after a close: a page that knows of no close.
struct UsbMakerStartedAgain {
    static void Start(CUsbMaker& page)
    {
        page.m_bClosing = false;
        page.m_md5.m_bStop = false;
    }
};

namespace upgradestopsweep {
using namespace stickjobsweep;

const wchar_t kHiddenNamed[] = L"数据分区暂时被隐藏";
const wchar_t kUpgradeNamed[] = L"\"无损升级\"";

const SweepJob kUpgradeOfCompatible{"upgrade_ud", L"usb-stick", CUsbMaker::kModeSmartId, CUsbMaker::kUpgradeId, false,
                                    CUsbMaker::kModeCompatibleId};
const SweepJob kUpgradeOfFast{"upgrade_fast", L"usb-stick", CUsbMaker::kModeSmartId, CUsbMaker::kUpgradeId, false,
                              CUsbMaker::kModeFastId};

// The data partition of an upgraded stick lies first on the disk, the EFI partition last.
inline const SimulatedPartition* DataPartitionOf(const SimulatedDisk& disk)
{
    const SimulatedPartition* first = nullptr;
    for (const SimulatedPartition& partition : disk.partitions)
        if (!first || partition.offset < first->offset)
            first = &partition;
    return first;
}

inline const SimulatedPartition* EfiPartitionOf(const SimulatedDisk& disk)
{
    const SimulatedPartition* last = nullptr;
    for (const SimulatedPartition& partition : disk.partitions)
        if (!last || partition.offset > last->offset)
            last = &partition;
    return last;
}

// Entries as text, every byte counted: a long one is shown by its start, length and digest.
inline std::string Digest(const std::map<std::wstring, std::string>& contents)
{
    std::string text;
    for (const auto& entry : contents) {
        const std::string& what = entry.second;
        text += Utf8(entry.first) + ": " +
                (what.size() <= 64 ? what
                                   : what.substr(0, 40) + "... " + std::to_string(what.size()) + " characters, digest " +
                                         std::to_string(std::hash<std::string>()(what))) +
                "\n";
    }
    return text;
}

class UpgradeStopSweep : public StickJobSweep {
protected:
    // The user's own files on the data partition (the stick's letter) before anything is kept;
    // a boot folder of the user's too, named as one the upgrade renews on the EFI partition.
    void PutUsersFilesOnStick()
    {
        ASSERT_TRUE(::CreateDirectoryW(L"E:\\文档", nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
        ASSERT_TRUE(::CreateDirectoryW(L"E:\\boot", nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
        scratch::WriteBytes(L"E:\\boot\\启动菜单.txt", "a user's menu");
        scratch::WriteBytes(L"E:\\文档\\我的照片.jpg", std::string(300000, '\x5A') + "a user's photo");
        scratch::WriteBytes(L"E:\\工资表.xls", "a user's sheet");
        ASSERT_TRUE(::SetFileAttributesW(L"E:\\工资表.xls", FILE_ATTRIBUTE_READONLY));
    }

    // The agreed stick plugged in again: Windows numbers its partitions afresh in entry order and
    // shows the first entry under the stick's letter when it mounts its type, with a file system
    // or without (RAW).
    void PlugStickInAgain(SimulatedDisk disk)
    {
        SimulatedMachine machine;
        std::wstring error;
        ASSERT_TRUE(LoadMachineDescription(Description().c_str(), machine, error)) << Utf8(error);
        std::sort(disk.partitions.begin(), disk.partitions.end(),
                  [](const SimulatedPartition& a, const SimulatedPartition& b) { return a.slot < b.slot; });
        int number = 0;
        for (SimulatedPartition& partition : disk.partitions) {
            partition.number = ++number;
            partition.letter = partition.slot == 0 && WindowsMountsType(partition.mbrType) ? L"E:" : L"";
        }
        disk.mediaLetter = number == 0 || disk.partitions.front().letter.empty() ? L"E:" : L"";
        machine.disks.push_back(disk);
        ASSERT_TRUE(SaveMachineDescription(Description().c_str(), machine, error)) << Utf8(error);
        ASSERT_TRUE(SimulatedStorage().ApplyFile(Description().c_str(), &error)) << Utf8(error);
    }
    void PlugStickInAgain() { PlugStickInAgain(m_changedAway); }

    // Pulled and plugged in again, as a box advises.
    void ReplugStick()
    {
        const SimulatedDisk stick = DescribedStick();
        ChangeDescribedMachine([](SimulatedMachine& machine) {
            machine.disks.erase(std::remove_if(machine.disks.begin(), machine.disks.end(),
                                               [](const SimulatedDisk& disk) { return disk.number == 1; }),
                                machine.disks.end());
        });
        PlugStickInAgain(stick);
    }

    SimulatedDisk DescribedStick()
    {
        SimulatedMachine described;
        std::wstring error;
        EXPECT_TRUE(LoadMachineDescription(Description().c_str(), described, error)) << Utf8(error);
        const SimulatedDisk* stick = DiskNumbered(described, 1);
        EXPECT_TRUE(stick) << "the stick is not plugged in";
        return stick ? *stick : SimulatedDisk();
    }

    // A change of the machine that no tool makes (the user, Windows), seen by the program at once.
    void ChangeDescribedMachine(const std::function<void(SimulatedMachine&)>& change)
    {
        SimulatedMachine machine;
        std::wstring error;
        ASSERT_TRUE(LoadMachineDescription(Description().c_str(), machine, error)) << Utf8(error);
        change(machine);
        ASSERT_TRUE(SaveMachineDescription(Description().c_str(), machine, error)) << Utf8(error);
        ASSERT_TRUE(SimulatedStorage().ApplyFile(Description().c_str(), &error)) << Utf8(error);
    }

    void ChangeDescribedStick(const std::function<void(SimulatedDisk&)>& change)
    {
        ChangeDescribedMachine([&change](SimulatedMachine& machine) {
            for (SimulatedDisk& disk : machine.disks)
                if (disk.number == 1)
                    change(disk);
        });
    }

    // An earlier run's bootice /firstpart=0 lands while the stick stays attached: the entries in
    // disk order, the partitions' numbers kept, the letter moved as the stand-in moves it.
    void PutTableBackWithoutReplug()
    {
        const CString bootice = theApp.m_strWorkDir + L"\\tools\\bootice.exe";
        EXPECT_EQ(0, ProcessToolRunner()(bootice, L"/device=1 /partitions /firstpart=0 /quiet"));
        std::wstring error;
        EXPECT_TRUE(SimulatedStorage().ApplyFile(Description().c_str(), &error)) << Utf8(error);
    }

    // The user's files as the data partition shows them now, under whatever letter it has.
    std::string UsersFilesNow()
    {
        const SimulatedMachine seen = SimulatedStorage().Machine();
        const SimulatedDisk* stick = DiskNumbered(seen, 1);
        const SimulatedPartition* data = stick ? DataPartitionOf(*stick) : nullptr;
        if (!data || data->letter.empty() || DataPartitionHidden(*stick))
            return "the data partition is not in sight";
        return Digest(Contents(data->letter, true));
    }
};

}  // namespace upgradestopsweep
