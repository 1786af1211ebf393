#pragma once
// The MD5 key file: one encrypted digest per catalogue record, so that a file accepted once is
// trusted again by later runs.
#include "app/config/CatalogRecords.h"
#include "classlib/CString.h"

// True when the digest is one that a key file remembers for the record.
BOOL FindMd5InKeyFiles(COnlinefileinfo& record, const CString& digest);
// Writes the digest, encrypted, into the INI file under the key section and the record's section.
void WriteDigestToKeyFile(const COnlinefileinfo& record, const CString& digest, const CString& iniPath);
// Writes the digest of the record's local file into the INI file under the key section.
void WriteFileMd5ToKeyFile(COnlinefileinfo& record, const CString& iniPath);
