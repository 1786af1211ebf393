#pragma once
// The three record types of the OS catalogue: categories, downloadable files and their links.
#include <windows.h>
#include "classlib/CString.h"

// One OS category of an OS list.
class COsCatInfo {
public:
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
    int linkType = 0;
    CString url;
};

// One downloadable file of the catalogue: an OS image, a PE environment, a driver pack or a tool.
// The record owns hFile. CArray moves records bitwise, so growth never closes a live handle;
// copies are only made of records whose handle is not open.
class COnlinefileinfo {
public:
    enum { MaxLinks = 10 };

    COnlinefileinfo() { ResetLinks(); }
    COnlinefileinfo(const COnlinefileinfo& other) = default;
    COnlinefileinfo& operator=(const COnlinefileinfo& other) = default;
    ~COnlinefileinfo()
    {
        if (hFile != INVALID_HANDLE_VALUE)
            CloseHandle(hFile);
    }

    // Back to the defaults, except usbCatFlag (the image parser sets it right after) and hFile.
    void Reset()
    {
        const int keepUsbCatFlag = usbCatFlag;
        const HANDLE keepFile = hFile;
        *this = COnlinefileinfo();
        usbCatFlag = keepUsbCatFlag;
        hFile = keepFile;
    }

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
    void ResetLinks()
    {
        for (int& link : links)
            link = -1;
    }
};
