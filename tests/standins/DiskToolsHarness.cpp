#include "tests/standins/DiskToolsHarness.h"
#include <algorithm>
#include "app/util/ProcessUtil.h"
#include "tests/e2e/MachineHarness.h"

namespace disktools {

bool SampleStick::Prepare(const std::wstring& sample, std::wstring& error)
{
    // m_prepared turns true only once the machine exists, and it stays true even if the copy below
    // fails, so the destructor releases just the machines that were prepared.
    if (!machineharness::PrepareSampleMachine(sample, m_root.Path(), error))
        return false;
    m_prepared = true;
    m_description = m_root / L"machine.ini";
    m_journal = m_root / L"disktools-journal.txt";
    if (!::CopyFileW(machineharness::MachineDescriptionPath(sample).c_str(), m_description.c_str(), FALSE)) {
        error = L"cannot copy the description of " + sample;
        return false;
    }
    ::SetEnvironmentVariableW(L"VARNIX_MACHINE", m_description.c_str());
    ::SetEnvironmentVariableW(L"VARNIX_DISKTOOLS_JOURNAL", m_journal.c_str());
    ::SetEnvironmentVariableW(L"VARNIX_DISKTOOLS_FAIL", nullptr);
    return true;
}

SampleStick::~SampleStick()
{
    if (m_prepared)
        machineharness::ReleaseSampleMachine();
    ::SetEnvironmentVariableW(L"VARNIX_MACHINE", nullptr);
    ::SetEnvironmentVariableW(L"VARNIX_DISKTOOLS_JOURNAL", nullptr);
    ::SetEnvironmentVariableW(L"VARNIX_DISKTOOLS_FAIL", nullptr);
}

std::wstring SampleStick::ToolPath(const std::wstring& tool) const
{
    // The comparison ignores case: "FORMAT.EXE" maps to standins\system32\FORMAT.EXE, while
    // "GDisk.exe" maps to standins\GDisk.exe.
    const bool system = _wcsicmp(tool.c_str(), L"format.exe") == 0 || _wcsicmp(tool.c_str(), L"convert.exe") == 0;
    return machineharness::BuildPath(system ? L"standins\\system32\\" + tool : L"standins\\" + tool);
}

ToolResult SampleStick::Run(const std::wstring& tool, const std::wstring& arguments) const
{
    return RunCommandLine(L"\"" + ToolPath(tool) + L"\" " + arguments);
}

ToolResult SampleStick::RunCommandLine(const std::wstring& commandLine) const
{
    ToolResult result;
    result.output = RunProcessCaptureOutput(commandLine.c_str(), &result.exitCode).GetString();
    return result;
}

SimulatedMachine SampleStick::Machine() const
{
    SimulatedMachine machine;
    std::wstring error;
    LoadMachineDescription(m_description.c_str(), machine, error);
    return machine;
}

SimulatedDisk SampleStick::Disk(int number) const
{
    for (const SimulatedDisk& disk : Machine().disks) {
        if (disk.number == number)
            return disk;
    }
    return SimulatedDisk();
}

std::wstring SampleStick::Layout(int number) const
{
    SimulatedDisk disk = Disk(number);
    std::vector<std::wstring> parts;
    if (!disk.udFolder.empty())
        parts.push_back(L"ud " + std::to_wstring(disk.udPrimaryMB) + L"+" + std::to_wstring(disk.udExtendedMB));
    if (!disk.bootCode.empty())
        parts.push_back(L"boot " + disk.bootCode);
    // Sorting by slot puts partitions in entry order, which can differ from their numbers: after
    // bootice /firstpart=0 a layout reads "#3 843+13623 ... | #1 14466+801 ...".
    std::sort(disk.partitions.begin(), disk.partitions.end(),
              [](const SimulatedPartition& a, const SimulatedPartition& b) { return a.slot < b.slot; });
    // Offsets and lengths are in bytes, and integer division truncates to whole MiB, so an offset
    // of 1048576 prints as 1.
    const ULONGLONG megabyte = 1024 * 1024;
    for (const SimulatedPartition& partition : disk.partitions) {
        std::wstring line = L"#" + std::to_wstring(partition.number) + L" " + std::to_wstring(partition.offset / megabyte) +
                            L"+" + std::to_wstring(partition.length / megabyte) + L" " +
                            (partition.fileSystem.empty() ? L"-" : partition.fileSystem) + L" " +
                            (partition.label.empty() ? L"-" : partition.label) + L" " +
                            (partition.letter.empty() ? L"-" : partition.letter);
        if (partition.active)
            line += L" active";
        parts.push_back(line);
    }
    std::wstring text;
    for (const std::wstring& part : parts)
        text += (text.empty() ? L"" : L" | ") + part;
    return text;
}

std::vector<std::wstring> SampleStick::JournalLines() const
{
    std::vector<std::wstring> lines;
    const std::wstring text = scratch::ReadUtf8File(m_journal);
    size_t start = 0;
    // Splits on CRLF. A last line without CRLF runs to the end, a trailing CRLF adds no empty line
    // because start then equals the size, and blank lines in between are kept.
    while (start < text.size()) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

ScopedEnvironment::ScopedEnvironment(const wchar_t* name, const wchar_t* value) : m_name(name)
{
    wchar_t old[4096] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, old, 4096);
    // Values of 4096 characters or more, and empty ones, count as unset, so the destructor removes
    // the variable instead of restoring them.
    m_had = length > 0 && length < 4096;
    if (m_had)
        m_old.assign(old, length);
    ::SetEnvironmentVariableW(name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    ::SetEnvironmentVariableW(m_name.c_str(), m_had ? m_old.c_str() : nullptr);
}

}  // namespace disktools
