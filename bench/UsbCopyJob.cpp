/*
 * Prepares, clears and verifies the file copy that the benchmarks time. PrepareUsbCopyJob comes
 * first: it fills the job and points the application's shared download folder at the data file's
 * folder. RemoveCopyTarget clears the target around a run, and TargetMatchesSource checks the
 * copy's size and three 1 MiB samples read through ReadAt.
 */
#include "bench/UsbCopyJob.h"
#include <vector>
#include "app/VarnixApp.h"
#include "app/util/FileUtil.h"

namespace bench {

namespace {
// This is both the size of each sample and the smallest source accepted, so the last sample's
// offset, bytes - kSampleBytes, never wraps below zero.
const DWORD kSampleBytes = 1 << 20;

bool ReadAt(HANDLE file, ULONGLONG offset, std::vector<char>& bytes)
{
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    DWORD read = 0;
    // The read fails unless it fills the whole buffer, so a short read counts as a mismatch.
    return ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) &&
           ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
}

HANDLE OpenForReading(const CString& path)
{
    return ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}
}  // namespace

bool PrepareUsbCopyJob(const wchar_t* data, const wchar_t* target, UsbCopyJob& job, std::wstring& error)
{
    job.source = data;
    job.target = target;
    const int sourceSeparator = job.source.ReverseFind(L'\\');
    // Both -1 (no backslash) and 0 (a leading backslash) are refused. For D:\img\a.iso the
    // separator is 6, which gives the folder D:\img and the name a.iso.
    if (sourceSeparator <= 0 || job.target.ReverseFind(L'\\') <= 0) {
        error = L"the data file and the target need full paths";
        return false;
    }
    job.bytes = GetFileSize64(job.source);
    if (job.bytes < kSampleBytes) {
        error = std::wstring(L"cannot read ") + data + L" (or it is smaller than 1 MiB)";
        return false;
    }
    theApp.m_strDownloadDir = job.source.Left(sourceSeparator);
    job.record.fileName = job.source.Mid(sourceSeparator + 1);
    job.record.title = L"系统镜像";
    return true;
}

bool RemoveCopyTarget(const UsbCopyJob& job)
{
    ::DeleteFileW(job.target);
    // The deletion's own result is ignored; success means the path is gone, so a target that never
    // existed also passes.
    return ::GetFileAttributesW(job.target) == INVALID_FILE_ATTRIBUTES;
}

bool TargetMatchesSource(const UsbCopyJob& job, std::wstring& error)
{
    const ULONGLONG copied = GetFileSize64(job.target);
    if (copied != job.bytes) {
        error = L"the target has " + std::to_wstring(copied) + L" bytes, the source " + std::to_wstring(job.bytes);
        return false;
    }
    HANDLE source = OpenForReading(job.source);
    HANDLE target = OpenForReading(job.target);
    bool same = source != INVALID_HANDLE_VALUE && target != INVALID_HANDLE_VALUE;
    std::vector<char> expected(kSampleBytes), seen(kSampleBytes);
    // The samples are the start, the middle and the last MiB. For a 2 GiB file they are 0, 1 GiB
    // and 2 GiB - 1 MiB; for exactly 1 MiB all three are 0.
    for (ULONGLONG offset : {0ULL, job.bytes / 2, job.bytes - kSampleBytes}) {
        if (!same)
            break;
        same = ReadAt(source, offset, expected) && ReadAt(target, offset, seen) && expected == seen;
        if (!same)
            error = L"the target's bytes differ from the source's at offset " + std::to_wstring(offset);
    }
    if (source != INVALID_HANDLE_VALUE)
        ::CloseHandle(source);
    if (target != INVALID_HANDLE_VALUE)
        ::CloseHandle(target);
    // An empty error here means no sample was compared, so an open failed.
    if (!same && error.empty())
        error = L"cannot open the source or the target";
    return same;
}

}  // namespace bench
