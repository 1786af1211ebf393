#pragma once
// What the making tests look at after "制作启动U盘" of VarnixSim.exe on a sample machine: the
// boxes the user saw, the disk tools' calls, the files of the stick's partitions, the stores and
// boot files they were copied from, and the fixture that runs a making against the sample server
// with the clock pinned.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>
#include "app/crypto/IniCrypt.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/e2e/UsbMakingRun.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Utf8Text.h"

namespace usbmakingtest {

const NotedBox kMakeQuestion = {0x34, false, 10, L"警告: 本操作将会删除选中U盘上的所有数据,且不可恢复,确定要继续吗?"};
const NotedBox kMade = {0x40, false, 10, L"恭喜,启动U盘制作成功,快去装机体验下吧."};
const NotedBox kMakingFailed = {0x10, true, 10,
                                L"抱歉,启动U盘制作失败,解决方法：\r\n1：退出所有杀毒软件，重新打开软件再次制作。\r\n2：拔掉U盘, "
                                L"重新插入后再尝试制作\r\n3：假U盘, 更换U盘后重新尝试制作。"};
const wchar_t kMarkerName[] = L"此目录为U盘启动所需重要文件,请不要删除.txt";
// The clock the program runs with, and the marker line it must write.
const wchar_t kPinnedTime[] = L"VARNIX_LOCAL_TIME=2021-10-08 09:05";
const char kMarkerLine[] = "2021-10-08-9-5";
// The upgrade's boxes, and a clock of its own so that its marker line differs from the making's.
const NotedBox kUpgradeQuestion = {0x34, false, 10, L"警告:无损制作有一定的风险,如果有重要文件一定要备份后再尝试,确定要继续吗?"};
const NotedBox kUpgraded = {0x40, false, 10, L"恭喜,启动U盘升级成功,快去装机体验下吧."};
const NotedBox kNotUpgradable = {0x10, false, 10, L"抱歉,启动U盘不符合升级条件,请备份重要文件后尝试全新制作"};
const wchar_t kUpgradeTime[] = L"VARNIX_LOCAL_TIME=2022-01-02 03:04";
const char kUpgradeMarkerLine[] = "2022-01-02-3-4";

inline std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), ::towlower);
    return text;
}

using usbrun::FilesBelow;
using usbrun::ToolNamesAndCommands;

inline std::vector<std::wstring> Names(const std::map<std::wstring, std::string>& files)
{
    std::vector<std::wstring> names;
    for (const auto& file : files)
        names.push_back(file.first);
    return names;
}

inline std::string SourceFile(const std::wstring& relative)
{
    return scratch::ReadBytes(machineharness::SourcePath(relative));
}

inline std::string BcdTemplate(const wchar_t* name)
{
    return SourceFile(std::wstring(L"standins\\bcdedit\\templates\\") + name);
}

inline std::string BootFile(const wchar_t* name)
{
    return SourceFile(std::wstring(L"standins\\bootfiles\\") + name);
}

class UsbMakingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oem = machineharness::ReadOemValues();
        ASSERT_TRUE(m_server.Start(m_root.Path() + L"\\server", {}));
    }
    void TearDown() override
    {
        m_server.Stop();
        machineharness::ReleaseSampleMachine();
    }

    usbrun::MakingRun Run(usbrun::MakingOptions options)
    {
        options.env.push_back(kPinnedTime);
        usbrun::MakingRun run;
        if (usbrun::PrepareMaking(m_root.Path(), options, run))
            usbrun::RunMaking(m_root.Path(), options, m_server, run);
        return run;
    }

    const SimulatedDisk* Stick(const usbrun::MakingRun& run) const
    {
        for (const SimulatedDisk& disk : run.machine.disks) {
            if (disk.number == 1)
                return &disk;
        }
        return nullptr;
    }

    // The section of a PE environment ("7pe") and its local file's name.
    std::wstring Section(const wchar_t* pe) const { return m_oem.prefix + pe; }
    std::wstring PeFile(const wchar_t* pe) const { return m_oem.prefix + pe + L".wim"; }

    // The MD5 the key file of a stick's boot partition vouches for a PE environment with ("7pe"),
    // in lower case; empty when it names none.
    std::wstring KeyFileMd5(const std::wstring& bootPartition, const wchar_t* pe) const
    {
        const std::wstring keyFile = bootPartition + L"\\boot\\" + m_oem.prefix + L"pe.key";
        wchar_t value[256] = {};
        ::GetPrivateProfileStringW((m_oem.prefix + L"pe").c_str(), Section(pe).c_str(), L"", value, 256, keyFile.c_str());
        return value[0] ? Lower(std::wstring(DecryptFromHex(value, m_oem.personalKey.c_str()))) : std::wstring();
    }
    // The MD5 the sample server gives for a PE environment, in lower case.
    std::wstring ServerMd5(const wchar_t* pe) { return Lower(m_server.ConfigValue(Section(pe).c_str(), L"md5")); }

    testsupport::ScratchFolder m_root;
    road::SampleServer m_server;
    machineharness::OemValues m_oem;
};

// A test name from a case name: letters and digits kept, the rest "_".
inline std::string CaseName(const char* name)
{
    std::string text;
    for (const char* c = name; *c; ++c)
        text += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return text;
}

}  // namespace usbmakingtest
