/*
 * Builds the plain-text report of what a run of the program left on the sample machine held in
 * simulated storage, which must already be loaded. ReportText finds the download folder as the
 * first lettered drive that holds the OEM folder name. It lists that folder with sizes, MD5s and
 * catalogue sections, then every other file, and decrypts the task file and softinfo.ini with the
 * OEM keys. It then adds the shortcuts, the bcdedit journal, the WinPE marker, the restart record
 * and the logs. RunLogged must run first, since ReportText reads the debugger output that
 * RunLogged stored under kDebugOutputName in the same root.
 */
#include "tests/e2e/MachineReport.h"
#include <shlobj.h>
#include <cstdio>
#include <vector>
#include "app/crypto/IniCrypt.h"
#include "app/crypto/Md5Hash.h"
#include "disk/SimulatedStorage.h"
#include "tests/e2e/ConsoleAside.h"
#include "tests/e2e/DebuggedRun.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/support/IniRead.h"
#include "tests/support/ScratchFolder.h"

namespace machinereport {

// RunLogged writes the debugger output to this name under root, and ReportText reads it back from
// there.
const wchar_t kDebugOutputName[] = L"debug-output.log";

namespace {
using machineharness::OemValues;

void Line(std::wstring& out, const std::wstring& text)
{
    out += text;
    out += L'\n';
}

// A lettered partition: its letter, the folder behind it, its label and file system.
struct Drive {
    std::wstring letter;
    std::wstring folder;
    std::wstring label;
    std::wstring fileSystem;
};

// A partition becomes a drive only when it has both a letter and a folder. The order follows the
// disks, then their partitions, so the first match in ReportText depends on it.
std::vector<Drive> Drives()
{
    std::vector<Drive> drives;
    for (const SimulatedDisk& disk : SimulatedStorage().Machine().disks) {
        for (const SimulatedPartition& partition : disk.partitions) {
            if (!partition.letter.empty() && !partition.folder.empty())
                drives.push_back({partition.letter, partition.folder, partition.label, partition.fileSystem});
        }
    }
    return drives;
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Flags are appended in a fixed order. For example, HIDDEN|READONLY gives " (hidden) (read-only)".
std::wstring Flags(DWORD attributes)
{
    std::wstring flags;
    if (attributes & FILE_ATTRIBUTE_HIDDEN) flags += L" (hidden)";
    if (attributes & FILE_ATTRIBUTE_SYSTEM) flags += L" (system)";
    if (attributes & FILE_ATTRIBUTE_READONLY) flags += L" (read-only)";
    return flags;
}

// Every file under folder, by its path below it, with its attributes and size.
struct FoundFile {
    std::wstring relative;
    DWORD attributes;
    ULONGLONG size;
};

// shown accumulates the path below the top folder. For example, a subfolder "a" holding "b.txt"
// yields relative "a\b.txt". The 64-bit size joins nFileSizeHigh shifted by 32 with nFileSizeLow.
void CollectFiles(const std::wstring& folder, const std::wstring& shown, std::vector<FoundFile>& files)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    // more starts from the handle's validity, so an unreadable or missing folder adds nothing and
    // never reaches FindNextFileW.
    for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = ::FindNextFileW(find, &entry)) {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CollectFiles(folder + L"\\" + name, shown + name + L"\\", files);
        else
            files.push_back({shown + name, entry.dwFileAttributes,
                             (static_cast<ULONGLONG>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow});
    }
    if (find != INVALID_HANDLE_VALUE)
        ::FindClose(find);
}

void AddDownloadFolder(std::wstring& out, const std::wstring& folder, const std::wstring& shown,
                       const CatalogueLookup& lookup)
{
    Line(out, L"== the download folder " + shown + L" (bytes, MD5, name)");
    std::vector<FoundFile> files;
    CollectFiles(folder, L"", files);
    for (const FoundFile& file : files) {
        // The hash is taken on the real path, but the line shows the relative one. An empty hash
        // becomes "(none)" plus 26 spaces: 6 + 26 = 32 columns, the width of a hex MD5, so the
        // names stay aligned.
        std::wstring md5 = GetFileMd5Hex((folder + L"\\" + file.relative).c_str()).GetString();
        if (md5.empty())
            md5 = L"(none)" + std::wstring(26, L' ');
        // An empty std::function tests false, so without a lookup no section is named.
        const std::wstring section = lookup ? lookup(md5) : std::wstring();
        wchar_t size[32];
        // %10llu right-aligns sizes in ten columns. _snwprintf leaves no terminator when it
        // truncates, hence the explicit one at index 31.
        _snwprintf(size, 32, L"%10llu", file.size);
        size[31] = 0;
        Line(out, L"  " + std::wstring(size) + L"  " + md5 + L"  " + file.relative + Flags(file.attributes) +
                  (section.empty() ? L"" : L"  = the catalogue's [" + section + L"]"));
    }
}

// downloads is the shown form, such as "N:\dir", matching the letter prefix CollectFiles gives
// here. Comparing against downloads plus a backslash skips "N:\dir\x" but keeps "N:\dirOld\x".
void AddOtherFiles(std::wstring& out, const std::vector<Drive>& drives, const std::wstring& downloads)
{
    Line(out, L"== the other files on the machine's drives");
    for (const Drive& drive : drives) {
        std::vector<FoundFile> files;
        CollectFiles(drive.folder, drive.letter + L"\\", files);
        for (const FoundFile& file : files) {
            if (downloads.empty() || file.relative.compare(0, downloads.size() + 1, downloads + L"\\") != 0)
                Line(out, L"  " + file.relative + Flags(file.attributes));
        }
    }
}

// Each key's hex value is read from the ini section and decrypted with the password. An absent
// value shows "(not written)". The key equal to secretKey is masked only when it has a value, and
// the default nullptr masks nothing.
void AddDecrypted(std::wstring& out, const std::wstring& path, const wchar_t* section,
                  std::initializer_list<const wchar_t*> keys, const std::wstring& password,
                  const wchar_t* secretKey = nullptr)
{
    for (const wchar_t* key : keys) {
        const std::wstring hex = testini::IniValue(path, section, key);
        std::wstring value = hex.empty() ? L"(not written)" : DecryptFromHex(hex.c_str(), password.c_str()).GetString();
        if (secretKey && std::wstring(key) == secretKey && !hex.empty())
            value = L"(a password, not shown)";
        Line(out, std::wstring(L"  ") + key + L" = " + value);
    }
}

// The task file is decrypted with the personal key. Its attributes are fetched once, serving both
// as the existence test and for the flags.
void AddTaskFile(std::wstring& out, const std::wstring& folder, const std::wstring& shown, const OemValues& oem)
{
    const std::wstring path = folder + L"\\autotask.conf";
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        Line(out, L"== the task file " + shown + L"\\autotask.conf: none");
        return;
    }
    Line(out, L"== the task file " + shown + L"\\autotask.conf" + Flags(attributes) + L", decrypted");
    AddDecrypted(out, path, L"task", {L"mode", L"index", L"auto", L"image", L"source"}, oem.personalKey);
}

// softinfo.ini uses the world key rather than the personal key, and info2 is the key masked in the
// output.
void AddSoftInfo(std::wstring& out, const std::wstring& folder, const std::wstring& shown, const OemValues& oem)
{
    const std::wstring path = folder + L"\\softinfo.ini";
    if (!Exists(path)) {
        Line(out, L"== " + shown + L"\\softinfo.ini: none");
        return;
    }
    // info2 carries the task file's password.
    Line(out, L"== " + shown + L"\\softinfo.ini, decrypted");
    AddDecrypted(out, path, L"info", {L"info1", L"info2", L"info4", L"info5", L"info6", L"pename"}, oem.worldKey,
                 L"info2");
}

// Returns empty when the shell call fails, and callers treat an empty result as no folder.
std::wstring ShellFolder(int csidl)
{
    wchar_t folder[MAX_PATH] = {};
    return SUCCEEDED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder)) ? folder : L"";
}

// This needs COM initialised on the thread, which AddShortcuts does. It returns empty if the link
// object cannot be created, the file cannot be loaded or no path comes back. Interfaces are
// released in reverse order of acquisition.
std::wstring ShortcutTarget(const std::wstring& path)
{
    std::wstring target;
    IShellLinkW* link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link))))
        return target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t found[MAX_PATH] = {};
        if (SUCCEEDED(file->Load(path.c_str(), STGM_READ)) && SUCCEEDED(link->GetPath(found, MAX_PATH, nullptr, 0)))
            target = found;
        file->Release();
    }
    link->Release();
    return target;
}

// "desktop" is padded to ten characters, the length of "start menu", so the report's columns line
// up.
const struct {
    int csidl;
    const wchar_t* name;
} kShortcutFolders[] = {{CSIDL_DESKTOPDIRECTORY, L"desktop   "}, {CSIDL_STARTMENU, L"start menu"}};

// The shortcut is named after the OEM product name. An empty shell folder yields an empty path,
// which ForgetShortcuts skips and Exists reports as absent.
std::wstring ShortcutPath(int csidl)
{
    const std::wstring folder = ShellFolder(csidl);
    return folder.empty() ? folder : folder + L"\\" + machineharness::ReadOemValues().productName + L".lnk";
}

void AddShortcuts(std::wstring& out)
{
    Line(out, L"== shortcuts to the program (in the Wine prefix's shell folders: the machine has none of its own)");
    // CoUninitialize runs only when CoInitialize succeeded, S_FALSE included, which keeps the
    // initialisation count balanced.
    const HRESULT com = ::CoInitialize(nullptr);
    for (const auto& folder : kShortcutFolders) {
        const std::wstring path = ShortcutPath(folder.csidl);
        const std::wstring target = Exists(path) ? ShortcutTarget(path) : std::wstring();
        Line(out, std::wstring(L"  ") + folder.name + L"  " +
                  (!Exists(path) ? L"none" : path + L" -> " + (target.empty() ? L"(no target)" : target)));
    }
    if (SUCCEEDED(com))
        ::CoUninitialize();
}

// The text's lines that are not empty, without their line ends.
std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

void AddBootToolCalls(std::wstring& out, const std::wstring& root)
{
    Line(out, L"== bcdedit calls in order (exit code | arguments; the program first deletes its old entries, and 1 "
              L"there means there was none)");
    const std::vector<std::wstring> calls = Lines(scratch::ReadUtf8File(root + L"\\bcdedit.journal"));
    if (calls.empty())
        Line(out, L"  none");
    for (const std::wstring& call : calls)
        Line(out, L"  " + call);
}

// A line of ctime's form, "Sun Dec 13 07:38:12 2026", which the log writes before each new second.
bool IsTimeStamp(const std::wstring& line)
{
    // Checks the length and four fixed positions. In "Sun Dec 13 07:38:12 2026" (24 characters),
    // spaces sit at 3 and 7 and colons at 13 and 16.
    return line.size() == 24 && line[3] == L' ' && line[7] == L' ' && line[13] == L':' && line[16] == L':';
}

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    // The search resumes after the inserted text, so a replacement that contains `from` cannot
    // loop. An empty `from` does nothing.
    for (size_t at = text.find(from); !from.empty() && at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The log as the program wrote it, but a path into the machine's folder (which goes when the run
// ends) by the drive letter the program saw, or else as "<machine>".
void AddLog(std::wstring& out, const std::string& ansiText, const std::wstring& root)
{
    // before marks the length so "(empty)" is added only when no log line survived the filters.
    const size_t before = out.size();
    // The log is read as bytes in the ANSI code page. A zero length leaves the text empty and
    // skips the second conversion.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, ansiText.data(), static_cast<int>(ansiText.size()), nullptr, 0);
    std::wstring text(length, L'\0');
    if (length > 0)
        ::MultiByteToWideChar(CP_ACP, 0, ansiText.data(), static_cast<int>(ansiText.size()), &text[0], length);
    // Drive folders become letters before root becomes "<machine>". A drive folder lying inside
    // root would no longer match once root had been replaced.
    for (const Drive& drive : Drives())
        ReplaceAll(text, drive.folder, drive.letter);
    ReplaceAll(text, root, L"<machine>");
    for (const std::wstring& line : Lines(text)) {
        if (!IsTimeStamp(line))
            Line(out, L"  " + line);
    }
    if (out.size() == before)
        Line(out, L"  (empty)");
}
}  // namespace

// With -1 the length counts the terminating null, so the string holds one character fewer. Empty
// text gives length 1 and skips the conversion.
std::string Utf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], length, nullptr, nullptr);
    return bytes;
}

void PrintText(const std::wstring& text)
{
    const std::string bytes = Utf8(text);
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    fflush(stdout);
}

// Lettered partitions come first, then the machine's drives without a partition, of which only
// CD-ROM drives are named as such.
std::wstring DrivesText()
{
    std::wstring out;
    for (const Drive& drive : Drives())
        Line(out, L"  " + drive.letter + L" " + drive.label + L", " + drive.fileSystem);
    for (const SimulatedDrive& drive : SimulatedStorage().Machine().drives)
        Line(out, L"  " + drive.letter + (drive.type == DRIVE_CDROM ? L" CD-ROM drive" : L" (no partition)"));
    return out;
}

// Deletes at the same paths AddShortcuts reports, ignoring failures such as a shortcut that is not
// there.
void ForgetShortcuts()
{
    for (const auto& folder : kShortcutFolders) {
        const std::wstring path = ShortcutPath(folder.csidl);
        if (!path.empty())
            ::DeleteFileW(path.c_str());
    }
}

// The inner block limits the ConsoleAside to the run itself, and the wait is INFINITE. The debug
// output is written whether or not the program started.
int RunLogged(const std::wstring& root, const std::wstring& arguments, const std::vector<std::wstring>& env)
{
    const std::wstring program = machineharness::BuildPath(L"bin\\VarnixSim.exe");
    machineharness::DebuggedRun run;
    {
        ConsoleAside aside(root + L"\\console.txt");
        run = machineharness::RunUnderDebugger(L"\"" + program + L"\" " + arguments, env, INFINITE);
    }
    scratch::WriteBytes(root + L"\\" + kDebugOutputName, run.output);
    return run.started ? static_cast<int>(run.exitCode) : -1;
}

// Sections appear in a fixed order: download folder, other files, task file and softinfo.ini (only
// with a download folder), shortcuts, bcdedit calls, marker, restart, then the logs.
std::wstring ReportText(const std::wstring& root, const CatalogueLookup& lookup)
{
    std::wstring out;
    const OemValues oem = machineharness::ReadOemValues();
    const std::vector<Drive> drives = Drives();
    std::wstring downloads, downloadsShown;
    for (const Drive& drive : drives) {
        if (downloads.empty() && Exists(drive.folder + L"\\" + oem.dirName)) {
            downloads = drive.folder + L"\\" + oem.dirName;
            downloadsShown = drive.letter + L"\\" + oem.dirName;
        }
    }
    if (downloads.empty())
        Line(out, L"== no download folder " + oem.dirName + L" on any drive");
    else
        AddDownloadFolder(out, downloads, downloadsShown, lookup);
    // downloadsShown is empty when no download folder was found, so then no file is excluded.
    AddOtherFiles(out, drives, downloadsShown);
    if (!downloads.empty()) {
        AddTaskFile(out, downloads, downloadsShown, oem);
        AddSoftInfo(out, downloads, downloadsShown, oem);
    }
    AddShortcuts(out);
    AddBootToolCalls(out, root);
    const std::wstring windows = SimulatedStorage().Machine().windowsFolder;
    // The first two characters of the Windows folder give its letter; for example, "M:\Windows"
    // gives "M:", matched against each lettered drive.
    const std::wstring systemDrive = windows.substr(0, 2);
    for (const Drive& drive : drives) {
        if (drive.letter == systemDrive)
            Line(out, L"== the marker " + systemDrive + L"\\davuzor.dat for the installer in WinPE: " +
                      (Exists(drive.folder + L"\\davuzor.dat") ? L"written" : L"none"));
    }
    Line(out, std::wstring(L"== restart of Windows: ") +
              (Exists(root + L"\\restart.record") ? L"requested (only recorded here)" : L"not requested"));

    const std::string debugOutput = scratch::ReadBytes(root + L"\\" + kDebugOutputName);
    if (!debugOutput.empty()) {
        Line(out, L"== the program's log (sent to the debugger: no log file was open yet; time stamps left out)");
        AddLog(out, debugOutput, root);
    }
    // The path is built even without a download folder, but it is only tested when one exists.
    const std::wstring logFile = downloads + L"\\日志.txt";
    if (!downloads.empty() && Exists(logFile)) {
        Line(out, L"== the program's log " + downloadsShown + L"\\日志.txt (time stamps left out)");
        AddLog(out, scratch::ReadBytes(logFile), root);
    }
    return out;
}

// An argument without space, tab or quote passes unchanged. Any other, including an empty one, is
// wrapped in quotes.
std::wstring QuoteArguments(int count, wchar_t** arguments)
{
    std::wstring line;
    for (int i = 0; i < count; ++i) {
        const std::wstring argument = arguments[i];
        if (!line.empty())
            line += L' ';
        if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
            line += argument;
            continue;
        }
        // Backslashes are literal except before a quote, where each one is doubled.
        line += L'"';
        size_t backslashes = 0;
        for (wchar_t c : argument) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            // For example, a\"b becomes "a\\\"b": the single backslash before the quote becomes
            // 1*2+1 = 3.
            line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, L'\\');
        line += L'"';
    }
    return line;
}

}  // namespace machinereport
