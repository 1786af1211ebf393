#pragma once
// A described machine for the stick guard's tests: internal disk 0 with the system (M:), a
// 16 GB stick (E:) and a 500 GB USB hard disk (G:), in the simulated storage; and a tool
// runner that runs nothing and notes every call.
#include <string>
#include <vector>
#include "app/VarnixApp.h"
#include "disk/SimulatedStorage.h"
#include "disk/UsbDiskManager.h"
#include "usbmaker/GuardedToolRun.h"

namespace sticktest {

const wchar_t kStickPath[] = L"\\\\?\\usbstor#disk&ven_simusb&prod_flash_disk_16g#0101#{53f56307}";
const wchar_t kOtherStickPath[] = L"\\\\?\\usbstor#disk&ven_other&prod_stick_16g#0202#{53f56307}";
const wchar_t kHardDiskPath[] = L"\\\\?\\usbstor#disk&ven_simusb&prod_portable_hdd#0103#{53f56307}";

// A disk section of the description: number, path, vendor, product, removable, size.
inline std::wstring DiskText(int number, const std::wstring& path, const std::wstring& product, bool removable,
                             int sizeMB, const std::wstring& letter)
{
    const std::wstring section = L"[disk " + std::to_wstring(number) + L"]\n";
    std::wstring text = section + L"path=" + path + L"\nvendor=SimUSB\nproduct=" + product + L"\nbus=usb\nremovable=" +
                        (removable ? L"1" : L"0") + L"\nsizeMB=" + std::to_wstring(sizeMB) + L"\nstyle=MBR\n";
    if (!letter.empty()) {
        text += L"[disk " + std::to_wstring(number) + L" partition 1]\ntype=0x0C\noffsetMB=1\nsizeMB=" +
                std::to_wstring(sizeMB - 1) + L"\nletter=" + letter + L"\nfs=FAT32\n";
    }
    return text;
}

inline std::wstring SystemDiskText()
{
    return L"[machine]\nwindows=M:\\WINDOWS\n"
           L"[disk 0]\nvendor=ATA\nproduct=SIM HDD 120G\nbus=sata\nsizeMB=122880\nstyle=MBR\n"
           L"[disk 0 partition 1]\ntype=0x07\nactive=1\noffsetMB=1\nsizeMB=122879\nletter=M:\nfs=NTFS\n";
}

inline std::wstring StickText(int number = 1)
{
    return DiskText(number, kStickPath, L"Flash Disk 16G", true, 15267, L"E:");
}

inline std::wstring HardDiskText(int number = 3)
{
    return DiskText(number, kHardDiskPath, L"Portable HDD 500G", false, 476940, L"G:");
}

// Installs the simulated storage with a machine, and the application's system drive and
// program path; puts all back at the end.
class StickMachine {
public:
    explicit StickMachine(const std::wstring& description)
        : m_savedSystemDrive(theApp.m_strSystemDrive), m_savedExePath(theApp.m_strExePath)
    {
        InstallStorage(&SimulatedStorage());
        theApp.m_strSystemDrive = L"M:";
        theApp.m_strExePath = L"M:\\Program Files\\Varnix\\Varnix.exe";
        Load(description);
    }
    ~StickMachine()
    {
        SimulatedStorage().SetMachine(SimulatedMachine());
        InstallStorage(nullptr);
        theApp.m_strSystemDrive = m_savedSystemDrive;
        theApp.m_strExePath = m_savedExePath;
    }
    StickMachine(const StickMachine&) = delete;
    StickMachine& operator=(const StickMachine&) = delete;

    // The machine changes: what a fresh inventory reads from now on.
    bool Load(const std::wstring& description)
    {
        std::wstring error;
        m_loaded = SimulatedStorage().LoadText(description, &error);
        m_error = error;
        return m_loaded;
    }
    bool Loaded() const { return m_loaded; }
    std::string Error() const { return std::string(m_error.begin(), m_error.end()); }

    // The identity of the listed disk of that number, as the page takes it when the user agrees.
    static StickIdentity IdentityOfDisk(int diskNumber, BOOL allowUsbHardDisk = FALSE)
    {
        CUsbDiskManager inventory;
        inventory.Refresh();
        for (INT_PTR i = 0; i < inventory.m_arrDisks.GetSize(); ++i) {
            if (inventory.m_arrDisks[i].diskNumber == diskNumber)
                return StickIdentityOf(inventory.m_arrDisks[i], allowUsbHardDisk);
        }
        return StickIdentity();
    }

private:
    CString m_savedSystemDrive;
    CString m_savedExePath;
    bool m_loaded = false;
    std::wstring m_error;
};

// Notes each call as "command|arguments" and answers with the next exit code of its script
// (0 once the script ran out). beforeEachRun, when set, runs first: the machine may change there.
class FakeToolRunner {
public:
    explicit FakeToolRunner(std::vector<int> exitCodes = {}) : m_exitCodes(std::move(exitCodes)) {}
    ToolRunner Runner()
    {
        return [this](const CString& command, const CString& arguments) {
            m_calls.push_back(std::wstring(command.GetString()) + L"|" + arguments.GetString());
            if (beforeEachRun)
                beforeEachRun();
            if (m_next < m_exitCodes.size())
                return m_exitCodes[m_next++];
            return 0;
        };
    }
    const std::vector<std::wstring>& Calls() const { return m_calls; }
    std::function<void()> beforeEachRun;

private:
    std::vector<int> m_exitCodes;
    size_t m_next = 0;
    std::vector<std::wstring> m_calls;
};

}  // namespace sticktest
