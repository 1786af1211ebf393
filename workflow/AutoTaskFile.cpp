/*
 * Writes the encrypted task files and the empty marker files that the restart depends on. Each of
 * the three task writers lists its own keys and fixed values, in its own order, and hands them to
 * WriteTaskKeys. That helper encrypts each value with the password to hex, writes it into the
 * "task" section, flushes the profile cache and finally hides the file. The path helpers build the
 * marker names from a system drive or a backup image path.
 */
#include "workflow/AutoTaskFile.h"
#include "app/crypto/IniCrypt.h"
#include "app/MyLog.h"
#include "classlib/SystemErrorText.h"

namespace {
const wchar_t kTaskSection[] = L"task";

struct TaskKey {
    LPCWSTR name;
    CString value;
};

// The password and the plain values are never logged: the log sits next to the file.
BOOL WriteTaskKeys(const CString& taskFilePath, const CString& password, const TaskKey* keys, int count)
{
    // Stops at the first key that fails; keys already written stay in the file.
    for (int i = 0; i < count; ++i) {
        const CString hex = EncryptToHex(keys[i].value, password);
        // Empty hex counts as a failure only for a non-empty value; an empty value is written with
        // an empty entry.
        if (hex.IsEmpty() && !keys[i].value.IsEmpty()) {
            g_MyLog.Log(1, L"task file %s: the value of \"%s\" could not be encrypted", taskFilePath.GetString(),
                        keys[i].name);
            return FALSE;
        }
        if (!::WritePrivateProfileStringW(kTaskSection, keys[i].name, hex, taskFilePath)) {
            g_MyLog.Log(1, L"task file %s: \"%s\" could not be written (%s)", taskFilePath.GetString(),
                        keys[i].name, SystemErrorText(::GetLastError()).GetString());
            return FALSE;
        }
    }
    // The profile functions cache writes; flush before the attributes change and the restart.
    ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, taskFilePath);
    // Setting FILE_ATTRIBUTE_HIDDEN alone replaces the file's other attributes, such as read-only,
    // with hidden only.
    if (!::SetFileAttributesW(taskFilePath, FILE_ATTRIBUTE_HIDDEN)) {
        g_MyLog.Log(1, L"task file %s could not be hidden (%s)", taskFilePath.GetString(), SystemErrorText(::GetLastError()).GetString());
        return FALSE;
    }
    return TRUE;
}
}  // namespace

BOOL WriteSetupTaskFile(const CString& taskFilePath, const CString& password, const AutoTaskValues& values)
{
    // The network setup: five keys, with the source fixed to "net".
    const TaskKey keys[] = {{L"mode", L"setup"}, {L"auto", values.autoValue}, {L"image", values.image},
                            {L"source", L"net"}, {L"index", values.index}};
    // The count must match the array above: 5 here, 4 for the backup writer.
    return WriteTaskKeys(taskFilePath, password, keys, 5);
}

BOOL WriteRestoreTaskFile(const CString& taskFilePath, const CString& password, const AutoTaskValues& values)
{
    // The local restore: the index is always "1" and the source is "local", whatever values.index
    // holds.
    const TaskKey keys[] = {{L"mode", L"setup"}, {L"index", L"1"}, {L"auto", values.autoValue},
                            {L"image", values.image}, {L"source", L"local"}};
    return WriteTaskKeys(taskFilePath, password, keys, 5);
}

BOOL WriteBackupTaskFile(const CString& taskFilePath, const CString& password, const AutoTaskValues& values)
{
    // The backup writes no index key.
    const TaskKey keys[] = {{L"mode", L"backup"}, {L"auto", values.autoValue}, {L"image", values.image},
                            {L"source", L"local"}};
    return WriteTaskKeys(taskFilePath, password, keys, 4);
}

CString TaskImagePathWithoutDrive(const CString& imagePath)
{
    // Drops the first two characters, the drive, e.g. "C:\x.wim" gives "\x.wim"; a path of two
    // characters or fewer gives an empty string.
    return imagePath.GetLength() > 2 ? imagePath.Mid(2) : CString();
}

BOOL CreateEmptyMarkerFile(const CString& path)
{
    // A hidden or read-only marker left by an earlier run would refuse CREATE_ALWAYS.
    const DWORD attributes = ::GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)))
        ::SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    // Share mode 0 and CREATE_ALWAYS: an existing marker is cut to zero bytes, so a marker always
    // ends up empty.
    const HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        g_MyLog.Log(1, L"marker %s could not be created (%s)", path.GetString(), SystemErrorText(::GetLastError()).GetString());
        return FALSE;
    }
    ::CloseHandle(file);
    return TRUE;
}

CString SystemDriveMarkerPath(const CString& systemDrive)
{
    // The marker lies in the root of the given drive, e.g. "C:" gives a path directly under "C:\".
    return systemDrive + L"\\davuzor.dat";
}

CString BackupTagMarkerPath(const CString& backupImagePath)
{
    const int length = backupImagePath.GetLength();
    // Drops the last four characters, e.g. "D:\b\sys.wim" gives "D:\b\sys_backuptag"; a path of
    // four characters or fewer gives just "_backuptag".
    return (length > 4 ? backupImagePath.Left(length - 4) : CString()) + L"_backuptag";
}
