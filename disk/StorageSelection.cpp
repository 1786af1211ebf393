// Which storage the program talks to. The backends register themselves from a static object
// (the program pulls that object in by name), so the default is the empty machine below.
#include "disk/Storage.h"

namespace {
// Answers every query as a machine with no disks and no drives. Opens fail with
// ERROR_FILE_NOT_FOUND, and device and sector calls fail with ERROR_INVALID_HANDLE. The
// drive-string list comes back empty, drive types are DRIVE_NO_ROOT_DIR, and the volume calls
// return FALSE.
class CEmptyStorage final : public CStorage {
public:
    int EnumDiskInterfacePaths(CString*, int) override { return 0; }
    HANDLE OpenDevice(LPCWSTR) override
    {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE OpenDeviceForReading(LPCWSTR path) override { return OpenDevice(path); }
    BOOL DeviceIoControl(HANDLE, DWORD, void*, DWORD, void*, DWORD, DWORD*) override
    {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    void CloseDevice(HANDLE) override {}
    BOOL ReadSectors(HANDLE, ULONGLONG, void*, DWORD) override
    {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD GetLogicalDriveStrings(DWORD bufferLength, LPWSTR buffer) override
    {
        if (buffer && bufferLength > 0)
            buffer[0] = L'\0';
        return 0;
    }
    UINT GetDriveType(LPCWSTR) override { return DRIVE_NO_ROOT_DIR; }
    BOOL GetVolumeInformation(LPCWSTR, LPWSTR, DWORD, LPWSTR, DWORD) override { return FALSE; }
    BOOL GetDiskFreeSpaceEx(LPCWSTR, ULONGLONG*) override { return FALSE; }
    BOOL SetVolumeLabel(LPCWSTR, LPCWSTR) override { return FALSE; }
    BOOL DefineDosDevice(DWORD, LPCWSTR, LPCWSTR) override { return FALSE; }
    // The one answer taken from the platform: the Windows folder is read even on the empty
    // machine.
    CString GetWindowsDirectory() override
    {
        wchar_t folder[MAX_PATH] = {};
        ::GetWindowsDirectoryW(folder, MAX_PATH);
        return folder;
    }
};

CStorage*& InstalledStorage()
{
    // A function-local static is initialised on first use, so a backend's static registration can
    // call InstallStorage whatever the order in which the files' statics are built.
    static CStorage* storage = nullptr;
    return storage;
}
}  // namespace

CStorage& Storage()
{
    static CEmptyStorage empty;
    CStorage* installed = InstalledStorage();
    // The pointer is read on every call, so an installation, or a return to null, takes effect for
    // every later Storage() call.
    return installed ? *installed : empty;
}

void InstallStorage(CStorage* storage)
{
    InstalledStorage() = storage;
}
