// The catalogue's file names against the platform, the program's own files and each other.
#include "app/config/CatalogFileNames.h"
#include <vector>
#include "classlib/CStringArray.h"
#include "app/config/DownloadDirInfo.h"
#include "app/config/WindowsFileName.h"
#include "app/MyLog.h"
#include "app/VarnixApp.h"

namespace {
// The download engine keeps a file's partial data and resume record beside it, under the file's
// name followed by these; the longest must still fit in the path.
const wchar_t* const kEngineCompanionSuffixes[] = {L".VXDL", L".VXDL.CFG", L".VXDL.CFG.NEW"};
const int kEngineCompanionChars = 13;

bool EndsWith(const CString& text, const CString& tail)
{
    return text.GetLength() >= tail.GetLength() && text.Right(tail.GetLength()) == tail;
}

// The program's own files and folders in the download folder: the key file, the info files, the
// task file, the log, the program's copy, the backup folders and the markers.
bool IsProgramFileName(const CVarnixApp& app, const CString& name)
{
    const CString key = FileNameKey(name);
    const CString own[] = {app.m_strOemPrefix + L"pe.key", app.m_strSoftInfoName, app.m_strTaskFileName,
                           kDownloadDirNoteName, L"日志.txt", app.m_strExeName, L"用户文件备份目录", L"BAK",
                           L"davuzor.dat"};
    for (const CString& file : own) {
        if (!file.IsEmpty() && key == FileNameKey(file))
            return true;
    }
    if (EndsWith(key, FileNameKey(L"_backuptag")))
        return true;
    for (const wchar_t* suffix : kEngineCompanionSuffixes) {
        if (EndsWith(key, suffix))
            return true;
    }
    return false;
}

bool SameDigests(const CStringArray& a, const CStringArray& b)
{
    auto contains = [](const CStringArray& list, const CString& digest) {
        for (INT_PTR i = 0; i < list.GetSize(); ++i)
            if (list[i] == digest)
                return true;
        return false;
    };
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        if (!contains(b, a[i]))
            return false;
    for (INT_PTR i = 0; i < b.GetSize(); ++i)
        if (!contains(a, b[i]))
            return false;
    return true;
}

// Whether two records that name one file accept the same files, so that neither deletes what
// the other accepted.
bool AcceptSameContent(const COnlinefileinfo& a, const COnlinefileinfo& b)
{
    if (a.verify != b.verify)
        return false;
    CStringArray digestsA, digestsB;
    ListMd5Digests(a.md5, digestsA);
    ListMd5Digests(b.md5, digestsB);
    if (digestsA.GetSize() > 0 || digestsB.GetSize() > 0)
        return SameDigests(digestsA, digestsB);
    // Without digests: the same record listed twice, or two that take any file.
    return a.md5.CompareNoCase(b.md5) == 0 || a.verify == 0;
}

struct Claim {
    CString key;
    const COnlinefileinfo* record;
};

class ClaimTable {
public:
    // True when the record may keep its name; false (and a log line) when an earlier record
    // claimed the same file and accepts other content.
    bool Take(const COnlinefileinfo& record, LPCWSTR what)
    {
        if (record.fileName.IsEmpty() || !record.localDir.IsEmpty())
            return true;   // no file, or one in a folder of its own
        const CString key = FileNameKey(record.fileName);
        for (const Claim& claim : m_claims) {
            if (claim.key != key)
                continue;
            if (AcceptSameContent(*claim.record, record))
                return true;
            g_MyLog.Log(1, L"server configuration: %s [%s] dropped: \"%s\" is the file of [%s], which has another MD5 "
                           L"or verify mode",
                        what, record.section.GetString(), record.fileName.GetString(),
                        claim.record->section.GetString());
            return false;
        }
        m_claims.push_back({key, &record});
        return true;
    }

private:
    std::vector<Claim> m_claims;
};

void DropTool(COnlinefileinfo& tool)
{
    tool.fileName.Empty();
    tool.linkCount = 0;
    for (int& link : tool.links)
        link = -1;
}
}  // namespace

CString RefusalOfCatalogFileName(const CVarnixApp& app, const CString& name)
{
    const FileNameFault fault = CheckWindowsFileName(name, app.m_strDownloadDir, kEngineCompanionChars);
    if (fault != FileNameFault::None)
        return DescribeFileNameFault(fault);
    if (IsProgramFileName(app, name))
        return L"is one of the program's own files";
    return CString();
}

void DropAliasedRecords(CVarnixApp& app)
{
    // Claims point into the arrays, which change only once every record has been claimed.
    ClaimTable claims;
    for (INT_PTR i = 0; i < app.m_arrPeRecords.GetSize(); ++i)
        claims.Take(app.m_arrPeRecords[i], L"PE environment");
    claims.Take(app.m_pesoft, L"tool");
    if (!claims.Take(app.m_oesoft, L"tool"))
        DropTool(app.m_oesoft);
    if (!claims.Take(app.m_netdrv, L"tool"))
        DropTool(app.m_netdrv);

    const INT_PTR packCount = app.m_arrDriverPacks.GetSize();
    std::vector<int> packState(static_cast<size_t>(packCount), 0);   // 0 not reached, 1 kept, 2 dropped
    auto takePack = [&](int index) {
        if (index < 0 || index >= packCount || packState[index] != 0)
            return;
        packState[index] = claims.Take(app.m_arrDriverPacks[index], L"driver pack") ? 1 : 2;
    };
    std::vector<bool> imageDropped(static_cast<size_t>(app.m_arrOsImages.GetSize()), false);
    for (INT_PTR i = 0; i < app.m_arrOsImages.GetSize(); ++i) {
        imageDropped[i] = !claims.Take(app.m_arrOsImages[i], L"image");
        takePack(app.m_arrOsImages[i].driverIndex);
    }
    for (INT_PTR i = 0; i < packCount; ++i)
        takePack(static_cast<int>(i));

    // Driver packs leave their list; images follow their pack's new index.
    std::vector<int> newPackIndex(static_cast<size_t>(packCount), -1);
    int kept = 0;
    for (INT_PTR i = 0; i < packCount; ++i)
        if (packState[i] == 1)
            newPackIndex[i] = kept++;
    for (INT_PTR i = 0; i < app.m_arrOsImages.GetSize(); ++i) {
        COnlinefileinfo& image = app.m_arrOsImages[i];
        if (image.driverIndex >= 0 && image.driverIndex < packCount)
            image.driverIndex = newPackIndex[image.driverIndex];
    }
    for (INT_PTR i = packCount - 1; i >= 0; --i)
        if (packState[i] == 2)
            app.m_arrDriverPacks.RemoveAt(i);
    for (INT_PTR i = app.m_arrOsImages.GetSize() - 1; i >= 0; --i) {
        if (!imageDropped[i])
            continue;
        app.m_arrOsImages.RemoveAt(i);
        if (i < app.m_nMsdnImageCount)
            --app.m_nMsdnImageCount;
    }
}
