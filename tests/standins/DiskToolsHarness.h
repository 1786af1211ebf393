#pragma once
// Runs the disk tool stand-ins on a sample machine in a scratch folder: the description is a copy
// there (the tools rewrite it), with the journal beside it.
#include <windows.h>
#include <string>
#include <vector>
#include "disk/SimulatedMachine.h"
#include "tests/support/ScratchFolder.h"

namespace disktools {

struct ToolResult {
    int exitCode = -1;
    std::wstring output;   // standard output and error together
};

class SampleStick {
public:
    // Prepares the sample machine ("usb-stick", "usb-ud-stick") and points the stand-ins at it.
    bool Prepare(const std::wstring& sample, std::wstring& error);
    ~SampleStick();

    // Runs build/standins/<tool> (or a whole command line when tool is empty) and waits for it.
    ToolResult Run(const std::wstring& tool, const std::wstring& arguments) const;
    ToolResult RunCommandLine(const std::wstring& commandLine) const;
    // The machine as the description now says.
    SimulatedMachine Machine() const;
    SimulatedDisk Disk(int number) const;
    // One line per partition in entry order, "#N offset+size FS LABEL LETTER [active]", after
    // "ud P+E" and "boot CODE" when the disk has them; joined with " | ".
    std::wstring Layout(int number) const;
    std::vector<std::wstring> JournalLines() const;

    const std::wstring& Root() const { return m_root.Path(); }
    const std::wstring& DescriptionPath() const { return m_description; }
    std::wstring ToolPath(const std::wstring& tool) const;

private:
    scratch::Folder m_root{L"varnix-disktools"};
    std::wstring m_description;
    std::wstring m_journal;
    bool m_prepared = false;
};

// Sets an environment variable for the scope (null: removes it).
class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t* name, const wchar_t* value);
    ~ScopedEnvironment();

private:
    std::wstring m_name;
    std::wstring m_old;
    bool m_had = false;
};

}  // namespace disktools
