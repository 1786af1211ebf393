#pragma once
// Verification of the catalogue's files: finding a copy already on the machine, deciding by MD5
// whether it can be trusted, verifying a download and keeping accepted files open. The key file
// (Md5KeyFile.h) remembers accepted digests for later runs.
#include <windows.h>
#include "classlib/CString.h"
#include "app/config/CatalogRecords.h"
#include "workflow/Md5KeyFile.h"
#include "workflow/VerificationPaths.h"

class CMd5Hash;

// File states of a record.
enum FileState { kFileNotExamined = 0, kFileNeedsDownload = 1, kFilePresent = 2, kFileDownloaded = 3 };

// Opens the record's local file for reading, sharing only reading, and keeps the handle.
void OpenLocalFileHandle(COnlinefileinfo& record);
// The examination at start-up, for a record in state 0.
void CheckLocalFiles(COnlinefileinfo& record);
// The examination of the pages; true when the record must be downloaded.
BOOL CheckFileNeedsDownload(COnlinefileinfo& record, CMd5Hash& hash);
// A download's MD5 that the engine took while it wrote the file (32 upper-case hex digits), and
// the byte count it covers.
struct TakenDigest {
    CString hex;
    LONGLONG length = -1;
};
// After a download: true when the file is accepted. A taken digest stands in for reading the
// file again, but only while the file, held open against writers, still has its length.
BOOL VerifyFileMd5(COnlinefileinfo& record, CMd5Hash& hash, const TakenDigest* taken = nullptr);
// Whether VerifyFileMd5 decides a download by its digest: always for a record that carries an MD5
// (such a file is used only when it matches, whatever the verify mode), else when the verify mode
// asks for it and a link is left after the one the file came from. The pages show a verification
// only then.
bool DownloadNeedsDigest(const COnlinefileinfo& record);
// The address to download: redirections and share links resolved; the stored URL when that fails.
CString ResolveDownloadLink(const CFileLinkInfo& link);

// True when the record's MD5 text lists a digest (a "|"-separated field of 32 hex digits), rather
// than nothing or the placeholder that the configuration reader leaves.
bool RecordCarriesMd5(const COnlinefileinfo& record);
