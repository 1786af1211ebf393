// Lending a drive letter to a partition by its "disk:partition" key, and taking it back.
#include "disk/DriveLetters.h"
#include "app/MyLog.h"
#include "classlib/SystemErrorText.h"
#include "disk/Storage.h"

// Letters are tried in order from C: upward; DRIVE_NO_ROOT_DIR means nothing answers at that
// letter, so it is taken as free.
CString FindFreeDriveLetter()
{
    for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
        CString root;
        root.Format(L"%c:", letter);
        if (Storage().GetDriveType(root) == DRIVE_NO_ROOT_DIR)
            return root;
    }
    return CString();
}

namespace {
// Only plain digits without a leading zero pass: "12" and "0" pass, while "07", "" and "1a" fail.
bool IsDecimalNumber(const CString& text)
{
    if (text.IsEmpty() || (text.GetLength() > 1 && text[0] == L'0'))
        return false;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
    }
    return true;
}

// For example, "2" and "3" give \Device\Harddisk2\Partition3.
CString PartitionTarget(const CString& diskText, const CString& partitionText)
{
    CString target;
    target.Format(L"\\Device\\Harddisk%s\\Partition%s", diskText.GetString(), partitionText.GetString());
    return target;
}
}  // namespace

bool SplitPartitionKey(const CString& key, CString& diskText, CString& partitionText)
{
    const int colon = key.Find(L':');
    if (colon < 0)
        return false;
    diskText = key.Left(colon);
    partitionText = key.Mid(colon + 1);
    // Partition 0 is refused because Partition0 names the whole disk. "1:0", "1:" and "x:2" all
    // fail.
    return IsDecimalNumber(diskText) && IsDecimalNumber(partitionText) && partitionText != L"0";
}

CString DefinePartitionDriveLetter(const CString& key)
{
    // The free letter is found before the key is checked, but nothing is mapped until both have
    // passed.
    const CString letter = FindFreeDriveLetter();
    if (letter.IsEmpty()) {
        g_MyLog.Log(1, L"No free drive letter for the partition %s", key.GetString());
        return CString();
    }
    CString diskText, partitionText;
    if (!SplitPartitionKey(key, diskText, partitionText)) {
        g_MyLog.Log(1, L"Refused the partition key %s", key.GetString());
        return CString();
    }
    const CString target = PartitionTarget(diskText, partitionText);
    CStorage& storage = Storage();
    // DDD_RAW_TARGET_PATH lets the target be the NT device path built above, not a DOS path.
    if (!storage.DefineDosDevice(DDD_RAW_TARGET_PATH, letter, target)) {
        g_MyLog.Log(1, L"Could not map %s to %s: %s", letter.GetString(), target.GetString(),
                    SystemErrorText(::GetLastError()).GetString());
        return CString();
    }
    if (storage.GetDriveType(letter) == DRIVE_NO_ROOT_DIR) {
        // A letter that leads nowhere would never be recorded, so nothing would take it back.
        storage.DefineDosDevice(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, letter, target);
        g_MyLog.Log(1, L"The letter %s mapped to %s has no root; mapping removed", letter.GetString(), target.GetString());
        return CString();
    }
    g_MyLog.Log(1, L"Mapped %s to %s", letter.GetString(), target.GetString());
    return letter;
}

BOOL RemovePartitionDriveLetter(const CString& key, const CString& letter)
{
    // An empty letter or a bad key returns FALSE without calling DefineDosDevice.
    if (letter.IsEmpty())
        return FALSE;
    CString diskText, partitionText;
    if (!SplitPartitionKey(key, diskText, partitionText))
        return FALSE;
    const CString target = PartitionTarget(diskText, partitionText);
    // With an exact match, the definition is removed only while the letter still leads to this
    // same target.
    const BOOL removed = Storage().DefineDosDevice(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE,
                                                   letter, target);
    g_MyLog.Log(1, L"Removing %s from %s: %s", letter.GetString(), target.GetString(), removed ? L"done" : L"failed");
    return removed;
}
