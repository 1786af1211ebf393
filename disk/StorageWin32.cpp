// The storage of a real Windows machine: SetupAPI, CreateFileW, DeviceIoControl and the volume
// functions, each called as the inventory describes it.
#include <windows.h>
#include <setupapi.h>
#include <initguid.h>
#include <winioctl.h>
#include "disk/Storage.h"

namespace {
// {53F56307-B6BF-11D0-94F2-00A0C91EFB8B}: the disk device-interface class.
const GUID kDiskInterfaceClass = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

class CWin32Storage final : public CStorage {
public:
    // Lists only present disk interfaces. The loop stops at maxPaths, at the end of the
    // interfaces, or at the first interface whose detail cannot be read into the 1024-byte block;
    // later interfaces are then not listed.
    int EnumDiskInterfacePaths(CString* paths, int maxPaths) override
    {
        HDEVINFO devices = ::SetupDiGetClassDevsW(&kDiskInterfaceClass, nullptr, nullptr,
                                                  DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (devices == INVALID_HANDLE_VALUE)
            return 0;
        // One block for every interface; cbSize is that of the structure's fixed part.
        auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(::GlobalAlloc(GPTR, 1024));
        int count = 0;
        if (detail) {
            // cbSize stays the same across the loop, so one allocation serves every interface.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            for (DWORD index = 0; count < maxPaths; ++index) {
                SP_DEVICE_INTERFACE_DATA data = {};
                data.cbSize = sizeof(data);
                if (!::SetupDiEnumDeviceInterfaces(devices, nullptr, &kDiskInterfaceClass, index, &data))
                    break;
                if (!::SetupDiGetDeviceInterfaceDetailW(devices, &data, detail, 1024, nullptr, nullptr))
                    break;
                paths[count++] = detail->DevicePath;
            }
            ::GlobalFree(detail);
        }
        ::SetupDiDestroyDeviceInfoList(devices);
        return count;
    }

    // Read-write access with read and write sharing but no delete sharing, unlike
    // OpenDeviceForReading; when access is refused, the caller gets INVALID_HANDLE_VALUE.
    HANDLE OpenDevice(LPCWSTR path) override
    {
        return ::CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    }

    HANDLE OpenDeviceForReading(LPCWSTR path) override
    {
        // GENERIC_READ only, so a write-protected stick still opens; the wider sharing leaves
        // other holders of the disk their access.
        return ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    }

    BOOL DeviceIoControl(HANDLE device, DWORD code, void* input, DWORD inputSize, void* output, DWORD outputSize,
                         DWORD* returned) override
    {
        // The platform call needs a place for the byte count when no OVERLAPPED structure is
        // passed, so a caller's null is replaced by this local.
        DWORD ignored = 0;
        return ::DeviceIoControl(device, code, input, inputSize, output, outputSize, returned ? returned : &ignored,
                                 nullptr);
    }

    void CloseDevice(HANDLE device) override { ::CloseHandle(device); }

    BOOL ReadSectors(HANDLE device, ULONGLONG offset, void* buffer, DWORD size) override
    {
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(offset);
        if (!::SetFilePointerEx(device, position, nullptr, FILE_BEGIN))
            return FALSE;
        DWORD read = 0;
        // A short read counts as failure: the result is TRUE only when exactly size bytes came
        // back. A raw device also needs the offset and size in whole sectors for the seek and read
        // to succeed.
        return ::ReadFile(device, buffer, size, &read, nullptr) && read == size;
    }

    DWORD GetLogicalDriveStrings(DWORD bufferLength, LPWSTR buffer) override
    {
        return ::GetLogicalDriveStringsW(bufferLength, buffer);
    }
    UINT GetDriveType(LPCWSTR root) override { return ::GetDriveTypeW(root); }
    BOOL GetVolumeInformation(LPCWSTR root, LPWSTR label, DWORD labelSize, LPWSTR fileSystem,
                              DWORD fileSystemSize) override
    {
        // The serial number, maximum component length and file-system flags are not asked for.
        return ::GetVolumeInformationW(root, label, labelSize, nullptr, nullptr, nullptr, fileSystem,
                                       fileSystemSize);
    }
    BOOL SetVolumeLabel(LPCWSTR root, LPCWSTR label) override { return ::SetVolumeLabelW(root, label); }
    BOOL GetDiskFreeSpaceEx(LPCWSTR root, ULONGLONG* freeBytesToCaller) override
    {
        ULARGE_INTEGER available = {};
        // Only the bytes available to the calling user are kept; quotas can make this smaller than
        // the volume's total free bytes.
        if (!::GetDiskFreeSpaceExW(root, &available, nullptr, nullptr))
            return FALSE;
        *freeBytesToCaller = available.QuadPart;
        return TRUE;
    }
    BOOL DefineDosDevice(DWORD flags, LPCWSTR deviceName, LPCWSTR targetPath) override
    {
        return ::DefineDosDeviceW(flags, deviceName, targetPath);
    }
    CString GetWindowsDirectory() override
    {
        wchar_t folder[MAX_PATH] = {};
        ::GetWindowsDirectoryW(folder, MAX_PATH);
        return folder;
    }
};

// Defined before g_win32Registration in this file, so it is built first and the installed pointer
// names a constructed object.
CWin32Storage g_win32Storage;

struct CStorageRegistration {
    explicit CStorageRegistration(CStorage* storage) { InstallStorage(storage); }
};
}  // namespace

// The program pulls this file in by this name (see varnix_program); linking it registers the
// platform's storage.
int g_storageBackend = 1;
// Constructed during static initialisation, so Storage() answers with the platform from before
// main onward.
static CStorageRegistration g_win32Registration(&g_win32Storage);
