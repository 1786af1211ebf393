#pragma once
// Human-readable names: partition types and the Windows installed on a drive.
#include <windows.h>
#include <winioctl.h>
#include "classlib/CString.h"

// "%08X-%04X-%04X-%02X..." of the GUID, upper case, without braces.
CString GuidToString(const GUID& guid);
// The short name of a GPT partition type, or the GUID text itself.
CString GptPartitionTypeName(const CString& typeGuidText);
// The short name of the entry's MBR type byte, or its decimal value.
CString MbrPartitionTypeName(const PARTITION_INFORMATION_MBR& entry);
// The name for a product version text ("10." -> "WIN10", "6.1" -> "WIN7" ...; else "SYSTEM").
CString OsNameOfVersion(const CString& versionText);
