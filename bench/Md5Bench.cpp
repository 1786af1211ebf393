// MD5 throughput of GetFileMd5Hex on a large file, beside md5sum's time on the same file
// (measured natively by scripts/bench just before). The digests must agree, or the figure
// means nothing.
//   Md5Bench --data FILE --reference-name NAME --reference-seconds S [--reference-output LINE]
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include "app/crypto/Md5Hash.h"
#include "bench/BenchSupport.h"

using bench::Option;
using bench::SecondsNow;

namespace {
// The file is hashed this many times and the fastest pass is kept, so a first pass that reads from
// disk rather than from the cache does not set the figure.
const int kRounds = 3;
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* data = Option(argc, argv, L"--data");
    const wchar_t* referenceName = Option(argc, argv, L"--reference-name");
    const wchar_t* referenceSeconds = Option(argc, argv, L"--reference-seconds");
    const wchar_t* referenceOutput = Option(argc, argv, L"--reference-output");
    if (!data || !referenceName || !referenceSeconds) {
        fwprintf(stderr, L"usage: Md5Bench --data FILE --reference-name NAME --reference-seconds S "
                         L"[--reference-output LINE]\n");
        return 2;
    }
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!::GetFileAttributesExW(data, GetFileExInfoStandard, &attributes)) {
        fwprintf(stderr, L"md5: cannot read %ls\n", data);
        return 1;
    }
    // The two 32-bit halves join into one size: high 1 and low 0 give 4294967296 bytes.
    const double bytes = static_cast<double>(attributes.nFileSizeHigh) * 4294967296.0 + attributes.nFileSizeLow;

    double best = 0;
    CString digest;
    for (int round = 0; round < kRounds; ++round) {
        const double start = SecondsNow();
        // Every round hashes the same file; only the digest of the last round is checked below.
        digest = GetFileMd5Hex(data);
        const double seconds = SecondsNow() - start;
        if (round == 0 || seconds < best)
            best = seconds;
    }
    if (digest.IsEmpty()) {
        fwprintf(stderr, L"md5: no digest of %ls\n", data);
        return 1;
    }
    // Only the first 32 characters are compared, with case ignored, so a reference line that has
    // the file name after its hex digest still matches.
    if (referenceOutput && _wcsnicmp(referenceOutput, digest, 32) != 0) {
        fwprintf(stderr, L"md5: digest %ls differs from %ls's \"%ls\"\n", digest.GetString(), referenceName,
                 referenceOutput);
        return 1;
    }

    // Decimal megabytes per second: 1e9 bytes in 2 s gives 500 MB/s.
    const double ours = bytes / best / 1e6;
    const double reference = bytes / wcstod(referenceSeconds, nullptr) / 1e6;
    // A ratio above 1 means that GetFileMd5Hex beat the reference tool.
    wprintf(L"md5: ours %.0f MB/s, %ls %.0f MB/s, ratio %.2fx\n", ours, referenceName, reference, ours / reference);
    return 0;
}
