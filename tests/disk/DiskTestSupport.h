#pragma once
// A described machine for the disk tests: the simulated storage installed with it, its letters
// linked to scratch folders, and a work folder whose tools are the build's stand-ins.
#include <windows.h>
#include <string>
#include "app/VarnixApp.h"
#include "disk/DiskManager.h"
#include "disk/SimulatedStorage.h"
#include "tests/support/ProgramDriver.h"

namespace disktest {

// A Windows path of the source or build tree.
std::wstring SourcePath(const std::wstring& relative);
std::wstring BuildPath(const std::wstring& relative);
using scratch::MakeFolder;   // tests/support/ScratchFolder.h
using scratch::ReadUtf8File;
using scratch::WriteUtf8File;
bool Exists(const std::wstring& path);

class MachineScope {
public:
    MachineScope();
    ~MachineScope();
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

    // Loads the description (with %VARNIX_MACHINE_ROOT% naming Root()) and links its letters.
    bool Load(const std::wstring& description, std::wstring* error = nullptr);
    // Root() + "\" + relative.
    std::wstring Folder(const std::wstring& relative) const { return m_root.Path() + L"\\" + relative; }
    const std::wstring& Root() const { return m_root.Path(); }

private:
    testsupport::ScratchFolder m_root;
};

// theApp's work folder with tools\bcdedit.exe and the stand-in boot files; the journal of the
// bcdedit runs goes to Journal(). Restores theApp's members that the boot entries read.
class ToolsScope {
public:
    ToolsScope();
    ~ToolsScope();
    std::wstring Journal() const { return m_work.Path() + L"\\bcdedit.journal"; }
    std::wstring JournalText() const { return ReadUtf8File(Journal()); }
    void ClearJournal() const { ::DeleteFileW(Journal().c_str()); }

private:
    testsupport::ScratchFolder m_work;
};

}  // namespace disktest
