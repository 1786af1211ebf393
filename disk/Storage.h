#pragma once
// The one seam between the disk code and the machine's storage: disk interfaces, the disk and
// volume queries, drive strings, volume information, free space, drive-letter definitions and
// raw sectors. Varnix.exe answers with the platform (StorageWin32.cpp); VarnixSim.exe and the
// tests with a machine description (SimulatedStorage.cpp), in the platform's own byte layouts,
// so the code that reads the answers is the code that runs on Windows.
#include <windows.h>
#include "classlib/CString.h"

class CStorage {
public:
    virtual ~CStorage() = default;

    // The device interface paths of the present disks, in enumeration order; at most maxPaths
    // are stored. Returns how many were stored.
    virtual int EnumDiskInterfacePaths(CString* paths, int maxPaths) = 0;
    // A disk path or "\\.\X:", opened for reading and writing with read and write sharing;
    // INVALID_HANDLE_VALUE when it cannot be opened.
    virtual HANDLE OpenDevice(LPCWSTR path) = 0;
    // The same, opened for reading only, with read, write and delete sharing: what a list of the
    // USB disks needs, and all that a write-protected stick allows.
    virtual HANDLE OpenDeviceForReading(LPCWSTR path) = 0;
    virtual BOOL DeviceIoControl(HANDLE device, DWORD code, void* input, DWORD inputSize, void* output,
                                 DWORD outputSize, DWORD* returned) = 0;
    virtual void CloseDevice(HANDLE device) = 0;
    // Reads size bytes at the byte offset of an opened disk (whole sectors).
    virtual BOOL ReadSectors(HANDLE device, ULONGLONG offset, void* buffer, DWORD size) = 0;

    virtual DWORD GetLogicalDriveStrings(DWORD bufferLength, LPWSTR buffer) = 0;
    virtual UINT GetDriveType(LPCWSTR root) = 0;
    virtual BOOL GetVolumeInformation(LPCWSTR root, LPWSTR label, DWORD labelSize, LPWSTR fileSystem,
                                      DWORD fileSystemSize) = 0;
    virtual BOOL GetDiskFreeSpaceEx(LPCWSTR root, ULONGLONG* freeBytesToCaller) = 0;
    virtual BOOL SetVolumeLabel(LPCWSTR root, LPCWSTR label) = 0;
    virtual BOOL DefineDosDevice(DWORD flags, LPCWSTR deviceName, LPCWSTR targetPath) = 0;
    // The Windows folder of the machine, such as C:\WINDOWS; empty when unknown.
    virtual CString GetWindowsDirectory() = 0;
};

// The storage of this program. Until a backend has registered itself it is a machine without
// disks or drives, so nothing can ever reach a real disk by accident.
CStorage& Storage();
// Makes storage the program's storage (the backend libraries do it when they are linked in;
// tests do it for the simulated one). Null goes back to the empty machine.
void InstallStorage(CStorage* storage);
