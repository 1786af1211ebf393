// Unpacking a large solid 7z the way the start-up unpacks the tools archive (the bytes in memory,
// this program's 7z.dll written beside the output and driven by our client), beside 7zz's native
// "x" of the same archive timed by scripts/bench just before. Ours includes reading the archive
// into memory, as 7zz's time includes reading it. The trees must agree, or the figure means
// nothing: scripts/bench leaves 7zz's output in "out-7zz" beside the archive. 7zz pays no Wine
// cost, so a second line sets ours beside 7-Zip's own Windows console (7z.exe with the same 7z.dll)
// run under Wine, when scripts/bench timed it.
//   ToolsArchiveBench --data ARCHIVE --reference-name NAME --reference-seconds S
//                     [--peer-name NAME --peer-seconds S]
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include "app/util/FileUtil.h"
#include "app/pack/ResourceFile.h"
#include "app/pack/ToolsArchive.h"
#include "bench/BenchSupport.h"

using bench::Option;
using bench::SecondsNow;

namespace {
const int kRounds = 3;

bool ReadWholeFile(const std::wstring& path, CResourceFile& target)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    BYTE* bytes = nullptr;
    bool done = ::GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < 0x7FFFFFF0 &&
                (bytes = static_cast<BYTE*>(malloc(static_cast<size_t>(size.QuadPart)))) != nullptr;
    for (LONGLONG offset = 0; done && offset < size.QuadPart;) {
        DWORD read = 0;
        const DWORD piece = static_cast<DWORD>(size.QuadPart - offset < (1 << 24) ? size.QuadPart - offset : 1 << 24);
        done = ::ReadFile(file, bytes + offset, piece, &read, nullptr) && read > 0;
        offset += read;
    }
    ::CloseHandle(file);
    if (done)
        done = target.Attach(bytes, static_cast<int>(size.QuadPart), FALSE) != FALSE;
    if (!done)
        free(bytes);
    return done;
}

struct TreeSummary {
    int files = 0;
    ULONGLONG bytes = 0;
};

TreeSummary Summarise(const std::wstring& folder)
{
    CFilePathInfoArray files;
    FindFilesRecursive(folder.c_str(), files);
    TreeSummary summary;
    for (int i = 0; i < files.GetSize(); ++i) {
        ++summary.files;
        summary.bytes += files[i].nFileSize;
    }
    return summary;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* data = Option(argc, argv, L"--data");
    const wchar_t* referenceName = Option(argc, argv, L"--reference-name");
    const wchar_t* referenceSeconds = Option(argc, argv, L"--reference-seconds");
    if (!data || !referenceName || !referenceSeconds) {
        fwprintf(stderr, L"usage: ToolsArchiveBench --data ARCHIVE --reference-name NAME --reference-seconds S\n");
        return 2;
    }
    const std::wstring archivePath = data;
    const std::wstring folder = archivePath.substr(0, archivePath.find_last_of(L'\\'));
    const std::wstring output = folder + L"\\out-varnix";

    CResourceFile library;
    if (!LoadSevenZipDllResource(&library, L"")) {
        fwprintf(stderr, L"7z: this program carries no 7z.dll\n");
        return 1;
    }
    double best = 0, bestLoad = 0;
    for (int round = 0; round < kRounds; ++round) {
        DeleteDirectoryTree(output.c_str());
        ::CreateDirectoryW(output.c_str(), nullptr);
        CResourceP7z archive((output + L"\\7z.dll").c_str());
        const double start = SecondsNow();
        if (!ReadWholeFile(archivePath, archive)) {
            fwprintf(stderr, L"7z: cannot read %ls\n", data);
            return 1;
        }
        const double loaded = SecondsNow();
        if (!ExtractArchiveWithLibrary(output.c_str(), library, archive)) {
            fwprintf(stderr, L"7z: extraction of %ls failed\n", data);
            return 1;
        }
        const double seconds = SecondsNow() - start;
        if (round == 0 || seconds < best) {
            best = seconds;
            bestLoad = loaded - start;
        }
    }

    const TreeSummary ours = Summarise(output);
    const TreeSummary reference = Summarise(folder + L"\\out-7zz");
    if (ours.files != reference.files || ours.bytes != reference.bytes) {
        fwprintf(stderr, L"7z: ours gave %d files, %llu bytes; %ls gave %d files, %llu bytes\n", ours.files,
                 ours.bytes, referenceName, reference.files, reference.bytes);
        return 1;
    }
    DeleteDirectoryTree(output.c_str());

    const double megabytes = static_cast<double>(ours.bytes) / 1e6;
    const double referenceTime = wcstod(referenceSeconds, nullptr);
    wprintf(L"7z extract (%d files, %.0f MB): ours %.0f MB/s (%.2f s, of which %.2f s reading the archive), "
            L"%ls x %.0f MB/s (%.2f s), ratio %.2fx (%.2fx leaving out our reading of the archive)\n",
            ours.files, megabytes, megabytes / best, best, bestLoad, referenceName, megabytes / referenceTime,
            referenceTime, referenceTime / best, referenceTime / (best - bestLoad));
    const wchar_t* peerName = Option(argc, argv, L"--peer-name");
    const wchar_t* peerSeconds = Option(argc, argv, L"--peer-seconds");
    if (peerName && peerSeconds) {
        const double peerTime = wcstod(peerSeconds, nullptr);
        wprintf(L"7z extract (%d files, %.0f MB) under Wine: ours %.0f MB/s (%.2f s), "
                L"%ls x %.0f MB/s (%.2f s, its process start included), ratio %.2fx against %ls\n",
                ours.files, megabytes, megabytes / best, best, peerName, megabytes / peerTime, peerTime,
                peerTime / best, peerName);
    }
    return 0;
}
