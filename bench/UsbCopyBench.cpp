// Copying a 2 GiB system image onto the stick through the USB page's own CopyFileWithProgress (a
// page object without windows: its status line has none), beside cp of the same file to the same
// path, timed natively by scripts/bench just before (best of three each, the target deleted
// before every run). A second line says where our time goes: the platform copy alone, without
// the progress routine, how often the platform calls that routine, and a plain read-and-write
// loop in small and in large chunks.
//   UsbCopyBench --data IMAGE --out TARGET --reference-name NAME --reference-seconds S
#include <windows.h>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>
#include "bench/BenchSupport.h"
#include "bench/UsbCopyJob.h"
#include "usbmaker/UsbMaker.h"

using bench::Option;
using bench::SecondsNow;

namespace {
const int kRounds = 3;
const DWORD kSmallChunk = 64 << 10, kLargeChunk = 4 << 20;

// The best of three runs of copy, each onto a fresh target; 0 when a run failed or left a
// target that differs from the source.
double BestSeconds(const bench::UsbCopyJob& job, const std::function<BOOL()>& copy)
{
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (!bench::RemoveCopyTarget(job)) {
            fwprintf(stderr, L"usb copy: cannot delete %ls\n", job.target.GetString());
            return 0;
        }
        const double start = SecondsNow();
        const BOOL copied = copy();
        const double seconds = SecondsNow() - start;
        std::wstring error;
        if (!copied || !bench::TargetMatchesSource(job, error)) {
            fwprintf(stderr, L"usb copy: the copy to %ls failed: %ls\n", job.target.GetString(),
                     copied ? error.c_str() : L"the copy reported failure");
            return 0;
        }
        if (round == 0 || seconds < best)
            best = seconds;
    }
    return best;
}

struct ProgressCount {
    long calls = 0;
};

DWORD CALLBACK CountProgress(LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD, HANDLE,
                             HANDLE, LPVOID count)
{
    ++static_cast<ProgressCount*>(count)->calls;
    return PROGRESS_CONTINUE;
}

// A plain read-and-write loop in chunks of the given size: what the platform copy's own chunk
// size costs or would gain.
BOOL CopyInChunks(const bench::UsbCopyJob& job, DWORD chunkBytes)
{
    HANDLE source = ::CreateFileW(job.source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    HANDLE target = ::CreateFileW(job.target, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    std::vector<char> buffer(chunkBytes);
    BOOL copied = source != INVALID_HANDLE_VALUE && target != INVALID_HANDLE_VALUE;
    DWORD read = 0, written = 0;
    while (copied && (copied = ::ReadFile(source, buffer.data(), chunkBytes, &read, nullptr)) && read > 0)
        copied = ::WriteFile(target, buffer.data(), read, &written, nullptr) && written == read;
    if (source != INVALID_HANDLE_VALUE)
        ::CloseHandle(source);
    if (target != INVALID_HANDLE_VALUE)
        ::CloseHandle(target);
    return copied;
}

double MegabytesPerSecond(ULONGLONG bytes, double seconds)
{
    return static_cast<double>(bytes) / seconds / 1e6;
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* data = Option(argc, argv, L"--data");
    const wchar_t* out = Option(argc, argv, L"--out");
    const wchar_t* referenceName = Option(argc, argv, L"--reference-name");
    const wchar_t* referenceSeconds = Option(argc, argv, L"--reference-seconds");
    if (!data || !out || !referenceName || !referenceSeconds) {
        fwprintf(stderr, L"usage: UsbCopyBench --data IMAGE --out TARGET --reference-name NAME "
                         L"--reference-seconds S\n");
        return 2;
    }
    bench::UsbCopyJob job;
    std::wstring error;
    if (!bench::PrepareUsbCopyJob(data, out, job, error)) {
        fwprintf(stderr, L"usb copy: %ls\n", error.c_str());
        return 1;
    }

    double ours = 0, platformAlone = 0, smallChunks = 0, largeChunks = 0;
    ProgressCount count;
    {
        CUsbMaker page;
        ours = BestSeconds(job, [&] { return page.CopyFileWithProgress(job.record, job.target); });
    }
    if (ours > 0) {
        platformAlone = BestSeconds(job, [&] {
            return ::CopyFileExW(job.source, job.target, nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS);
        });
        smallChunks = BestSeconds(job, [&] { return CopyInChunks(job, kSmallChunk); });
        largeChunks = BestSeconds(job, [&] { return CopyInChunks(job, kLargeChunk); });
        ::DeleteFileW(job.target);
        ::CopyFileExW(job.source, job.target, CountProgress, &count, nullptr, COPY_FILE_FAIL_IF_EXISTS);
    }
    bench::RemoveCopyTarget(job);
    if (ours <= 0 || platformAlone <= 0 || smallChunks <= 0 || largeChunks <= 0)
        return 1;

    const double reference = wcstod(referenceSeconds, nullptr);
    const double mib = static_cast<double>(job.bytes) / (1 << 20);
    wprintf(L"usb copy %.0f MiB: ours %.0f MB/s (%.2f s), %ls %.0f MB/s (%.2f s), ratio %.2fx (goal >= 0.95x)\n", mib,
            MegabytesPerSecond(job.bytes, ours), ours, referenceName, MegabytesPerSecond(job.bytes, reference),
            reference, reference / ours);
    wprintf(L"usb copy, where the time goes: the platform copy without a progress routine %.0f MB/s (%.2f s, ratio "
            L"%.2fx); the platform calls the routine %ld times (every %.0f KiB)\n",
            MegabytesPerSecond(job.bytes, platformAlone), platformAlone, reference / platformAlone, count.calls,
            count.calls > 0 ? static_cast<double>(job.bytes) / 1024 / count.calls : 0.0);
    wprintf(L"usb copy, chunk sizes: a read-and-write loop in %lu KiB chunks %.0f MB/s (ratio %.2fx), in %lu KiB chunks "
            L"%.0f MB/s (ratio %.2fx)\n",
            kSmallChunk >> 10, MegabytesPerSecond(job.bytes, smallChunks), reference / smallChunks, kLargeChunk >> 10,
            MegabytesPerSecond(job.bytes, largeChunks), reference / largeChunks);
    return 0;
}
