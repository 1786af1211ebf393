// Building the ISO of a PE environment as the USB maker does: staging its tree (a copy into a
// staging folder, the 500 MB PE image included) and the oscdimg stand-in with both boot images,
// beside xorriso -as mkisofs building the same tree with the same boot entries natively, timed by
// scripts/bench just before (best of three each, the image deleted before every run). Information
// only: the stand-in must merely not be the slow step of a making.
//   PeIsoBench --data TREE --out IMAGE --reference-name NAME --reference-seconds S
// TREE holds the BIOS and EFI boot images at boot\etfsboot.com and EFI\Microsoft\Boot\efisys.bin.
#include <windows.h>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>
#include "bench/BenchSupport.h"
#include "tests/support/IsoListing.h"
#include "tests/support/ScratchFolder.h"

using bench::Option;
using bench::SecondsNow;

namespace {
const int kRounds = 3;

// Copies every file below source to the same place below target; the bytes copied.
bool CopyTree(const std::wstring& source, const std::wstring& target, ULONGLONG& bytes)
{
    if (!::CreateDirectoryW(target.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW((source + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool copied = true;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            copied = CopyTree(source + L"\\" + name, target + L"\\" + name, bytes);
        } else {
            copied = ::CopyFileW((source + L"\\" + name).c_str(), (target + L"\\" + name).c_str(), FALSE) != FALSE;
            bytes += (ULONGLONG(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        }
    } while (copied && ::FindNextFileW(search, &found));
    ::FindClose(search);
    return copied;
}

std::wstring OscdimgPath()
{
    const std::wstring folder = scratch::ProgramFolder();
    return folder.substr(0, folder.find_last_of(L'\\')) + L"\\standins\\oscdimg.exe";
}

// Runs the stand-in as the USB maker does (every path quoted); its exit code.
DWORD RunOscdimg(const std::wstring& tree, const std::wstring& staged, const std::wstring& image)
{
    std::wstring line = L"\"" + OscdimgPath() + L"\" -m -o -u2 -h -bootdata:2#p0,e,b\"" + tree + L"\\boot\\etfsboot.com\"#pEF,e,b\"" +
                        tree + L"\\EFI\\Microsoft\\Boot\\efisys.bin\" -l\"PE\" \"" + staged + L"\" \"" + image + L"\"";
    // Its "Done" line would only clutter the figures.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE nowhere = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {sizeof(startup)};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = nowhere;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    const BOOL started = ::CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    ::CloseHandle(nowhere);
    if (!started)
        return DWORD(-1);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = DWORD(-1);
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return exitCode;
}

// The image holds the PE image whole, as 7-Zip's library reads it.
bool ImageHoldsTree(const std::wstring& image, const std::wstring& tree, std::wstring& error)
{
    std::vector<isolisting::IsoItem> items;
    if (!isolisting::ListIso(image, items, error))
        return false;
    WIN32_FILE_ATTRIBUTE_DATA wim = {};
    ::GetFileAttributesExW((tree + L"\\boot\\pe.wim").c_str(), GetFileExInfoStandard, &wim);
    const ULONGLONG wimSize = (ULONGLONG(wim.nFileSizeHigh) << 32) | wim.nFileSizeLow;
    int bootImages = 0;
    bool wimFound = false;
    for (const isolisting::IsoItem& item : items) {
        wimFound = wimFound || (_wcsicmp(item.path.c_str(), L"boot\\pe.wim") == 0 && item.size == wimSize);
        bootImages += item.path.rfind(L"[BOOT]\\", 0) == 0 ? 1 : 0;
    }
    if (!wimFound || bootImages != 2)
        error = L"the image lacks boot\\pe.wim or its two boot images";
    return wimFound && bootImages == 2;
}

struct Times {
    double staging = 0, oscdimg = 0;
};
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* tree = Option(argc, argv, L"--data");
    const wchar_t* out = Option(argc, argv, L"--out");
    const wchar_t* referenceName = Option(argc, argv, L"--reference-name");
    const wchar_t* referenceSeconds = Option(argc, argv, L"--reference-seconds");
    if (!tree || !out || !referenceName || !referenceSeconds) {
        fwprintf(stderr, L"usage: PeIsoBench --data TREE --out IMAGE --reference-name NAME --reference-seconds S\n");
        return 2;
    }
    const std::wstring image = out;
    const std::wstring staged = image + L".staged";
    Times best;
    ULONGLONG bytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        ::DeleteFileW(image.c_str());
        scratch::RemoveTree(staged);
        bytes = 0;
        const double start = SecondsNow();
        if (!CopyTree(tree, staged, bytes)) {
            fwprintf(stderr, L"pe iso: cannot stage %ls in %ls\n", tree, staged.c_str());
            return 1;
        }
        const double staging = SecondsNow() - start;
        const DWORD exitCode = RunOscdimg(tree, staged, image);
        const double oscdimg = SecondsNow() - start - staging;
        scratch::RemoveTree(staged);
        std::wstring error;
        if (exitCode != 0 || !ImageHoldsTree(image, tree, error)) {
            fwprintf(stderr, L"pe iso: oscdimg exited with %lu: %ls\n", exitCode, error.c_str());
            return 1;
        }
        if (round == 0 || staging + oscdimg < best.staging + best.oscdimg)
            best = {staging, oscdimg};
    }
    ::DeleteFileW(image.c_str());

    const double reference = wcstod(referenceSeconds, nullptr);
    const double mib = static_cast<double>(bytes) / (1 << 20);
    wprintf(L"pe iso %.0f MiB: oscdimg stand-in %.2f s, %ls %.2f s, ratio %.2fx (information); with the staging copy "
            L"%.2f s + %.2f s = %.2f s, ratio %.2fx\n",
            mib, best.oscdimg, referenceName, reference, reference / best.oscdimg, best.staging, best.oscdimg,
            best.staging + best.oscdimg, reference / (best.staging + best.oscdimg));
    return 0;
}
