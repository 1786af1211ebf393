#pragma once
// The three record types of the OS catalogue: categories, downloadable files and their links.
#include <windows.h>
#include "classlib/CString.h"
#include "classlib/CStringArray.h"

// The kind bit of a category id ("mwin1064" / "fwin1064" 0x40 ... "mxp" / "fxp" 0x01, letter
// case ignored); 0 for any other id.
BYTE KindBitOfCategoryId(LPCWSTR id);

// The digests that an MD5 text lists: its "|"-separated fields (blanks trimmed) of exactly 32 hex
// digits, upper-cased. The placeholder of a record without an MD5 lists none, even when the
// section name in it is hex.
void ListMd5Digests(const CString& md5Text, CStringArray& digests);

// The number of an image inside a WIM or Ghost file, as the installer reads it from the task
// file: decimal digits only, from 1 up, and sane (at most kMaxImageIndex). 0 for any other text
// (empty, a sign, a letter, zero, too large).
const int kMaxImageIndex = 99999;
int ParseImageIndex(LPCWSTR text);

// One OS category of an OS list.
class COsCatInfo {
public:
    COsCatInfo() = default;
    COsCatInfo(LPCTSTR categoryId, int categoryState);

    CString id;
    CString title;
    CString reference;
    int state = 0;          // 0 normal, 1 recommended, 2 not offered on this machine
    BYTE kindMask = 0x80;   // 0x80 plus the kind bit of id
    BOOL enabled = TRUE;
};

// One download link; files refer to links by their index in the application's link table.
class CFileLinkInfo {
public:
    enum { Direct = 0, Redirected = 1, ShareLink = 2 };

    int type = Direct;
    CString url;
};

// One downloadable file of the catalogue: an OS image, a PE environment, a driver pack or a tool.
// The record owns hFile. CArray moves records bitwise, so growth never closes a live handle; a
// copy gets its own duplicate of the handle, so the copy and the original each close their own.
class COnlinefileinfo {
public:
    enum { MaxLinks = 10 };

    COnlinefileinfo();
    COnlinefileinfo(const COnlinefileinfo& other);
    COnlinefileinfo& operator=(const COnlinefileinfo& other);
    ~COnlinefileinfo();

    // Back to the defaults, except usbCatFlag (the image parser sets it right after) and hFile.
    void Reset();
    // ORs into kindMask the kind bits of the ids joined by "-" in categoryId.
    void ComputeOsKindMask();
    // Closes hFile when it is open.
    void CloseFile();

    CString ext;
    int index = 1;
    CString section;
    CString title;
    CString bitness;
    CString reference;
    CString date;
    CString sizeText;
    CString fileName;
    CString md5;
    CString keyFileDigests;
    CString type;
    CString categoryId;
    int verify = 1;
    int driverIndex = -1;
    int important = 1;
    int isPe = 0;
    int usbCatFlag = 0;
    CString usbCatTitle;
    CString usbCatReference;
    BYTE kindMask = 0x80;
    int limitSizeMb = 5;
    int linkCount = 0;
    int currentLink = 0;
    int links[MaxLinks];
    CString localDir;
    int state = 0;          // 0 not examined, 1 must be downloaded, 2 present and verified, 3 downloaded in this run
    HANDLE hFile = INVALID_HANDLE_VALUE;
    unsigned __int64 fileSize = 0;
    CString verifiedMd5;

private:
    void CopyFieldsExceptFile(const COnlinefileinfo& other);
};
