#pragma once
// The system's Format and convert, run through the command interpreter. Both work on a volume
// that the guard found on the stick.
#include "classlib/CString.h"

class ConfirmedVolume;

const wchar_t kFormatCommand[] = L"Cmd.exe /C";
const wchar_t kConvertCommand[] = L"cmd.exe /C";

// A quick format of the volume with a file system and a label.
CString FormatArguments(const ConfirmedVolume& volume, const CString& fileSystem, const CString& label);
// FAT32 to NTFS, keeping the files; the volume is dismounted first.
CString ConvertToNtfsArguments(const ConfirmedVolume& volume);
