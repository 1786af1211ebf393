#include "tests/disk/DiskTestSupport.h"
#include <shlobj.h>

namespace disktest {
namespace {
std::wstring FromHost(const char* hostPath)
{
    std::wstring path = L"Z:";
    for (const char* p = hostPath; *p; ++p)
        path.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return path;
}
}  // namespace

std::wstring SourcePath(const std::wstring& relative)
{
    return FromHost(VARNIX_SOURCE_DIR) + L"\\" + relative;
}

std::wstring BuildPath(const std::wstring& relative)
{
    return FromHost(VARNIX_BINARY_DIR) + L"\\" + relative;
}

bool Exists(const std::wstring& path)
{
    // Any readable attributes count, so a folder also exists.
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

MachineScope::MachineScope()
{
    ::SetEnvironmentVariableW(L"VARNIX_MACHINE_ROOT", m_root.Path().c_str());
    InstallStorage(&SimulatedStorage());
}

MachineScope::~MachineScope()
{
    // The inventory takes its lent letters back; a fresh machine drops any left over.
    if (theApp.m_pDiskManager)
        theApp.m_pDiskManager->RemoveTempDriveLetters();
    SimulatedStorage().UnlinkMachineLetters();
    SimulatedStorage().SetMachine(SimulatedMachine());
}

bool MachineScope::Load(const std::wstring& description, std::wstring* error)
{
    std::wstring message;
    // On failure the loader's message is passed out only when a pointer was given.
    if (!SimulatedStorage().LoadText(description, &message)) {
        if (error)
            *error = message;
        return false;
    }
    // The folders are made before the letters are linked to them.
    for (const SimulatedDisk& disk : SimulatedStorage().Machine().disks) {
        for (const SimulatedPartition& partition : disk.partitions) {
            if (!partition.folder.empty())
                MakeFolder(partition.folder);
        }
    }
    if (!SimulatedStorage().LinkMachineLetters()) {
        if (error)
            *error = L"the machine's letters could not be linked";
        return false;
    }
    return true;
}

ToolsScope::ToolsScope()
{
    const std::wstring tools = m_work.Path() + L"\\tools";
    MakeFolder(tools);
    ::CopyFileW(BuildPath(L"standins\\bcdedit.exe").c_str(), (tools + L"\\bcdedit.exe").c_str(), FALSE);
    // FALSE lets each copy overwrite a file already there.
    for (const wchar_t* file : {L"boot.sdi", L"waldr", L"bootmgr", L"bootmgfw.efi", L"bootmgfw.efi.mui"})
        ::CopyFileW(SourcePath(std::wstring(L"standins\\bootfiles\\") + file).c_str(), (tools + L"\\" + file).c_str(), FALSE);
    ::CopyFileW(SourcePath(L"standins\\bcdedit\\templates\\bcd").c_str(), (tools + L"\\bcd").c_str(), FALSE);
    theApp.m_strWorkDir = m_work.Path().c_str();
    theApp.m_strPeboottitle = L"Varnix PE";
    theApp.m_strBootTimeout = L"5";
    theApp.m_strOemPrefix = L"varnix";
    ::SetEnvironmentVariableW(L"VARNIX_BCDEDIT_JOURNAL", Journal().c_str());
}

ToolsScope::~ToolsScope()
{
    ::SetEnvironmentVariableW(L"VARNIX_BCDEDIT_JOURNAL", nullptr);
    ::SetEnvironmentVariableW(L"VARNIX_BCDEDIT_FAIL", nullptr);
    // The cleared variables and these fixed values (storage mode 1, system partition -1) are what
    // the next test starts from.
    theApp.m_strWorkDir.Empty();
    theApp.m_bLegacyOs = FALSE;
    theApp.m_bIsWow64 = FALSE;
    theApp.m_strCurrentOs.Empty();
    theApp.m_nStorageMode = 1;
    theApp.m_nSystemPartition = -1;
}

}  // namespace disktest
