// The server configuration: fetched from the first server address that answers with a file
// carrying the marker, then parsed into the catalogue and the settings.
#include <shlwapi.h>
#include <climits>
#include <string>
#include "classlib/CFile.h"
#include "classlib/CStringArray.h"
#include "app/config/CatalogFileNames.h"
#include "app/util/FileUtil.h"
#include "app/net/HttpClient.h"
#include "app/config/Ini.h"
#include "app/MyLog.h"
#include "app/pack/ResourcePack.h"
#include "app/util/TextUtil.h"
#include "app/VarnixApp.h"
#include "classlib/SystemErrorText.h"

namespace {
const int kMaxLinkNames = 1000;   // an absurd "http_count" must not stall the system check
const UINT kFirstLineBytes = 65536;   // where the marker line must have begun

// An extension from the server becomes part of a file name; it must not lead out of the folder.
bool IsNameInsideFolder(const CString& name)
{
    if (name.IsEmpty())
        return false;
    // Separators, a drive colon and any ".." are refused, so "iso" passes while "..\x" or "a/b"
    // does not.
    return name.FindOneOf(L"\\/:") < 0 && name.Find(L"..") < 0;
}

// The first line that is not empty once its line end is gone; FALSE when the file cannot be
// opened (the caller counts that as a failed download). Read as bytes: a UTF-8 mark must not
// reach the ANSI code page, where under 936 it swallows the line's first character.
BOOL ReadFirstNonEmptyLine(LPCWSTR path, CString& line)
{
    line.Empty();
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary))
        return FALSE;
    // Only the first 64 KiB are read; a first line that starts later is not found, and one running
    // past that point is cut.
    std::string bytes(kFirstLineBytes, '\0');
    bytes.resize(file.Read(&bytes[0], kFirstLineBytes));
    file.Close();
    // The three-byte UTF-8 mark is skipped, then any run of CR and LF before the text.
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    start = bytes.find_first_not_of("\r\n", start);
    // A file of nothing but line ends counts as opened, with an empty line that then matches no
    // marker.
    if (start == std::string::npos)
        return TRUE;
    const size_t end = bytes.find_first_of("\r\n", start);
    const CStringA first(bytes.data() + start, static_cast<int>((end == std::string::npos ? bytes.size() : end) - start));
    // Bytes that pass IsUtf8Text are decoded as UTF-8; anything else is read in the ANSI code
    // page.
    line = IsUtf8Text(first.GetString(), first.GetLength()) ? Utf8ToCStringW(first) : CString(first);
    return TRUE;
}

// "order-visibility", for example "mf-11": the order names both lists, and at least one of
// the two visibility digits is 1.
bool ParseOrderMask(CIni& ini, LPCWSTR key, CString& order, CString& visibility)
{
    CString value = ini.GetString(key, L"");
    if (value.IsEmpty())
        return false;
    value.MakeLower();
    CStringArray fields;
    SplitByChar(L'-', fields, value);
    // The value must split into exactly two fields, such as "mf" and "11".
    if (fields.GetSize() != 2)
        return false;
    CString first = fields[0];
    CString second = fields[1];
    first.Trim();
    second.Trim();
    if (first.GetLength() != 2 || second.GetLength() != 2)
        return false;
    // Both 'f' and 'm' must appear in the two-letter order, so only "mf" or "fm" pass.
    if (first.Find(L'f') < 0 || first.Find(L'm') < 0)
        return false;
    CString digits = second;
    // Worked: "11" removes no zeros and then two ones (0+2=2, accepted); "00" removes two zeros
    // and is refused as showing nothing; "1x" gives 0+1 and is refused.
    const int zeros = digits.Remove(L'0');
    if (zeros == 2)
        return false;
    const int ones = digits.Remove(L'1');
    if (zeros + ones != 2)
        return false;
    // The outputs change only on acceptance, so a refused value leaves what the caller already
    // had.
    order = first;
    visibility = second;
    return true;
}
}  // namespace

BOOL CVarnixApp::LoadServerConfig()
{
    DecipherServerList();
    m_bConfigLoaded = FALSE;
    wchar_t tempPath[MAX_PATH] = {};
    // With a unique value of 0, GetTempFileNameW creates an empty file in the work folder, named
    // from the first three characters of the prefix. Every address downloads into that one file,
    // which is deleted after the loop.
    const BOOL haveTempFile = ::GetTempFileNameW(m_strWorkDir, m_strOemPrefix, 0, tempPath) != 0;
    // The marker is encrypted once, with the same key that ParseServerConfig uses to read an
    // encrypted file.
    const CString encryptedMarker = EncryptToHex(m_strFlagMarkstr, m_strPersonalKey);
    if (!haveTempFile) {
        g_MyLog.Log(1, L"server configuration: no temporary file in %s (%s)", (LPCWSTR)m_strWorkDir,
                    SystemErrorText(::GetLastError()).GetString());
        return FALSE;
    }

    // Addresses are tried in order. The first whose file carries a marker in its first line is
    // parsed, and no later address is tried after that.
    for (INT_PTR i = 0; i < m_arrServerList.GetSize(); ++i) {
        const CString& address = m_arrServerList[i];
        if (!DownloadUrlToFile(address, tempPath)) {
            g_MyLog.Log(1, L"server configuration: could not fetch address %d", static_cast<int>(i + 1));
            continue;
        }
        CString firstLine;
        if (!ReadFirstNonEmptyLine(tempPath, firstLine)) {
            g_MyLog.Log(1, L"server configuration: could not open what address %d gave", static_cast<int>(i + 1));
            continue;
        }
        // The plain marker is checked first, so a line holding both forms is read as plain.
        if (firstLine.Find(m_strFlagMarkstr) >= 0) {
            g_MyLog.Log(1, L"server configuration: plain file from address %d", static_cast<int>(i + 1));
            m_bConfigLoaded = ParseServerConfig(tempPath, FALSE);
            break;
        }
        // An empty encrypted marker (the CryptoAPI failed) would be found in any line.
        if (!encryptedMarker.IsEmpty() && firstLine.Find(encryptedMarker) >= 0) {
            g_MyLog.Log(1, L"server configuration: encrypted file from address %d", static_cast<int>(i + 1));
            m_bConfigLoaded = ParseServerConfig(tempPath, TRUE);
            break;
        }
        g_MyLog.Log(1, L"server configuration: no marker in the first line from address %d", static_cast<int>(i + 1));
    }
    ::DeleteFileW(tempPath);
    if (!m_bConfigLoaded)
        g_MyLog.Log(1, L"server configuration: no server gave a valid file");
    return m_bConfigLoaded;
}

BOOL CVarnixApp::ParseServerConfig(LPCWSTR path, BOOL encrypted)
{
    if (!::PathFileExistsW(path))
        return FALSE;
    // The catalogue is rebuilt from scratch: images, driver packs and links from an earlier parse
    // are dropped, while the category lists stay and are only updated.
    m_arrOsImages.RemoveAll();
    m_arrDriverPacks.RemoveAll();
    m_arrLinks.RemoveAll();

    CIni ini(path);
    if (encrypted)
        ini.SetPassword(m_strPersonalKey);
    // Encodings that DetectTextEncoding ranks after kEncodingUtf16Be are read as UTF-8 by CIni
    // itself.
    ini.m_bUtf8 = DetectTextEncoding(path) > kEncodingUtf16Be;

    struct CategoryList {
        CArray<COsCatInfo, COsCatInfo&>* categories;
        LPCWSTR imageType;
    };
    // Both category lists are walked in turn, so all images of the first list come before those of
    // the second in m_arrOsImages.
    const CategoryList lists[] = {{&m_arrMsdnCategories, L"MSDNOS"}, {&m_arrDiyCategories, L"DIYOS"}};
    COnlinefileinfo image;
    for (const CategoryList& list : lists) {
        for (INT_PTR c = 0; c < list.categories->GetSize(); ++c) {
            COsCatInfo& category = (*list.categories)[c];
            category.enabled = TRUE;
            // Each category id names a section whose subos joins image section names with "|". A
            // category with no subos or no title is disabled and adds no images.
            ini.SetSection(category.id);
            const CString subos = ini.GetString(L"subos", L"");
            if (subos.IsEmpty()) {
                category.enabled = FALSE;
                continue;
            }
            CStringArray names;
            SplitByChar(L'|', names, subos);
            if (names.GetSize() == 0)
                continue;
            category.title = ini.GetString(L"title", L"");
            if (category.title.IsEmpty()) {
                category.enabled = FALSE;
                continue;
            }
            category.reference = ini.GetString(L"reference", L"");
            for (INT_PTR n = 0; n < names.GetSize(); ++n) {
                if (ParseOsImageItem(ini, names[n], image, category.id)) {
                    image.type = list.imageType;
                    // image is reused; Add stores a copy, and ParseOsImageItem resets the record
                    // before each use.
                    m_arrOsImages.Add(image);
                }
            }
        }
        // m_nMsdnImageCount marks where the second list starts: images from 0 up to it come from
        // the first list.
        if (list.categories == &m_arrMsdnCategories)
            m_nMsdnImageCount = static_cast<int>(m_arrOsImages.GetSize());
    }

    // Only the first three PE records read their settings here; any later ones keep what
    // BuildPeEnvironmentList set.
    for (INT_PTR i = 0; i < 3 && i < m_arrPeRecords.GetSize(); ++i)
        ParsePeEnvironment(ini, m_arrPeRecords[i]);
    ParseToolItems(ini);
    // DropAliasedRecords runs once every image, driver pack and tool record has been built.
    DropAliasedRecords(*this);
    ParseGlobalSettings(ini);
    g_MyLog.Log(1, L"server configuration: %d images (%d in the first list), %d driver packs, %d links",
                static_cast<int>(m_arrOsImages.GetSize()), m_nMsdnImageCount,
                static_cast<int>(m_arrDriverPacks.GetSize()), static_cast<int>(m_arrLinks.GetSize()));
    return TRUE;
}

BOOL CVarnixApp::ParseOsImageItem(CIni& ini, LPCWSTR section, COnlinefileinfo& record, LPCWSTR categoryId)
{
    // Reset keeps usbCatFlag, which is read again below from this section.
    record.Reset();
    ini.SetSection(section);
    record.title = ini.GetString(L"title", L"");
    if (record.title.IsEmpty())
        return FALSE;
    record.section = section;
    record.ext = ini.GetString(L"ext", L"gho");
    // The index reaches the task file: a text the installer cannot take as an image number
    // (a sign, a letter, zero, an overflow) refuses the image rather than becoming one.
    const CString indexText = ini.GetString(L"index", L"1");
    // Examples: "1" gives 1; "0", "-1", "2a" or "100000" give 0 and refuse the image.
    record.index = ParseImageIndex(indexText);
    if (record.index == 0) {
        g_MyLog.Log(1, L"server configuration: image [%s] refused: its index \"%s\" is not a whole number from 1 to %d",
                    section, indexText.GetString(), kMaxImageIndex);
        return FALSE;
    }
    record.limitSizeMb = ini.GetInt(L"limitsize", 5);
    record.verify = ini.GetInt(L"verify", 0);
    record.reference = ini.GetString(L"reference", L"没有简介");
    record.date = ini.GetString(L"date", L"没有日期");
    record.sizeText = ini.GetString(L"size", L"未知大小");
    // The default file name is section, dot and extension: section "w10" with ext "gho" gives
    // "w10.gho". It is built before the extension is checked, but a bad extension still refuses
    // the record.
    record.fileName = ini.GetString(L"filename", record.section + L"." + record.ext);
    if (!IsNameInsideFolder(record.ext)) {
        g_MyLog.Log(1, L"server configuration: image [%s] refused: its extension leaves the folder", section);
        return FALSE;
    }
    const CString refusal = RefusalOfCatalogFileName(*this, record.fileName);
    if (!refusal.IsEmpty()) {
        g_MyLog.Log(1, L"server configuration: image [%s] refused: its file name \"%s\" %s", section,
                    record.fileName.GetString(), refusal.GetString());
        return FALSE;
    }
    record.usbCatFlag = ini.GetInt(L"usbcatflag", 0);
    if (record.usbCatFlag == 1) {
        record.usbCatTitle = ini.GetString(L"usbcattitle", L"");
        record.usbCatReference = ini.GetString(L"usbcatreference", L"");
    }
    record.categoryId = categoryId;
    // The category id may join several ids with "-"; each one adds its kind bit to kindMask.
    if (!record.categoryId.IsEmpty())
        record.ComputeOsKindMask();
    ParseFileLinks(ini, record);

    const CString driver = ini.GetString(L"driver", L"");
    // ParseDriverPack names a pack's file section plus ".iso", so that name is the one checked. A
    // refused pack leaves the image without a driver but keeps the image itself.
    const CString driverRefusal = driver.IsEmpty() ? CString() : RefusalOfCatalogFileName(*this, driver + L".iso");
    if (driver.IsEmpty()) {
        record.driverIndex = -1;
    } else if (!driverRefusal.IsEmpty()) {
        g_MyLog.Log(1, L"server configuration: driver pack of image [%s] refused: its file name \"%s.iso\" %s",
                    section, driver.GetString(), driverRefusal.GetString());
        record.driverIndex = -1;
    } else {
        record.driverIndex = AddDriverPack(ini, driver);
    }
    return TRUE;
}

int CVarnixApp::AddDriverPack(CIni& ini, LPCWSTR section)
{
    // Packs are shared by exact section name, so images naming the same driver get the same index
    // and the pack is parsed only once.
    for (INT_PTR i = 0; i < m_arrDriverPacks.GetSize(); ++i) {
        if (m_arrDriverPacks[i].section == section)
            return static_cast<int>(i);
    }
    COnlinefileinfo pack;
    ParseDriverPack(ini, section, pack);
    return static_cast<int>(m_arrDriverPacks.Add(pack));
}

void CVarnixApp::ParseDriverPack(CIni& ini, LPCWSTR section, COnlinefileinfo& record)
{
    record.Reset();
    ini.SetSection(section);
    record.section = section;
    record.ext = L"iso";
    record.index = 1;
    record.limitSizeMb = ini.GetInt(L"limitsize", 5);
    record.verify = ini.GetInt(L"verify", 0);
    record.title = L"系统对应驱动包";
    record.reference = ini.GetString(L"reference", L"没有简介");
    record.date = ini.GetString(L"date", L"没有日期");
    record.sizeText = ini.GetString(L"size", L"未知大小");
    // A pack's file name is always derived from its section; no filename key is read.
    record.fileName = record.section + L".iso";
    record.driverIndex = -1;
    record.categoryId.Empty();
    ParseFileLinks(ini, record);
}

void CVarnixApp::ParsePeEnvironment(CIni& ini, COnlinefileinfo& record)
{
    // Unlike the other parsers this one does not call Reset, so the file name, bitness and local
    // folder set by BuildPeEnvironmentList stay.
    ini.SetSection(record.section);
    CString shortName = record.section;
    // The OEM prefix is removed so that the default title is built from the short name, such as
    // "10pe".
    shortName.Replace(m_strOemPrefix, L"");
    record.index = 1;
    record.limitSizeMb = ini.GetInt(L"limitsize", 5);
    record.verify = ini.GetInt(L"verify", 1);
    record.title = ini.GetString(L"title", CString(L"安装环境") + shortName);
    record.reference = ini.GetString(L"reference", L"没有简介");
    record.date = ini.GetString(L"date", L"没有日期");
    record.sizeText = ini.GetString(L"size", L"未知大小");
    record.isPe = 1;
    ParseFileLinks(ini, record);
}

void CVarnixApp::ParseToolItems(CIni& ini)
{
    struct Tool {
        LPCWSTR section;
        // Pointer to the CVarnixApp member that receives the finished record.
        COnlinefileinfo CVarnixApp::*member;
        LPCWSTR title;
        LPCWSTR ext;
        LPCWSTR defaultFileName;   // null: the name is fixed
        int important;
    };
    const Tool tools[] = {
        {L"oesoft", &CVarnixApp::m_oesoft, L"系统增强包", L"dat", L"tools.dat", 0},
        {L"pesoft", &CVarnixApp::m_pesoft, L"U盘启动扩展包", L"dat", nullptr, 1},
        {L"netdrv", &CVarnixApp::m_netdrv, L"万能网卡驱动", L"exe", L"万能网卡驱动.exe", 0},
    };
    COnlinefileinfo record;
    for (const Tool& tool : tools) {
        record.Reset();
        ini.SetSection(tool.section);
        record.section = tool.section;
        record.ext = tool.ext;
        record.title = tool.title;
        record.important = tool.important;
        record.index = 1;
        record.limitSizeMb = ini.GetInt(L"limitsize", 5);
        record.verify = ini.GetInt(L"verify", 0);
        record.reference = ini.GetString(L"reference", L"没有简介");
        record.date = ini.GetString(L"date", L"没有日期");
        record.sizeText = ini.GetString(L"size", L"未知大小");
        // Only pesoft has a fixed name, built from m_strOemshortPrefix; the other tools may take a
        // name from the filename key.
        record.fileName = tool.defaultFileName ? ini.GetString(L"filename", tool.defaultFileName)
                                               : m_strOemshortPrefix + L"pesoft.dat";
        record.driverIndex = -1;
        record.categoryId.Empty();
        const CString refusal = RefusalOfCatalogFileName(*this, record.fileName);
        if (refusal.IsEmpty()) {
            ParseFileLinks(ini, record);
        } else {
            // Nothing is fetched for a tool whose name is refused.
            g_MyLog.Log(1, L"server configuration: tool [%s] refused: its file name \"%s\" %s", tool.section,
                        record.fileName.GetString(), refusal.GetString());
            // A refused tool gets no links, since ParseFileLinks is skipped and Reset left the
            // link count at 0.
            record.fileName = tool.defaultFileName;
        }
        // The assignment copies the record into the member; the record class gives the copy its
        // own duplicate of any open handle.
        this->*tool.member = record;
    }
}

// ini is taken by value, so switching to linksection here leaves the caller's section unchanged;
// the copy shares the cached UTF-8 text.
void CVarnixApp::ParseFileLinks(CIni ini, COnlinefileinfo& record)
{
    const CString linkSection = ini.GetString(L"linksection", L"");
    if (!linkSection.IsEmpty())
        ini.SetSection(linkSection);
    // A record without md5 gets a placeholder made of its stored section plus a fixed suffix,
    // which ListMd5Digests treats as listing no digest.
    CString md5 = ini.GetString(L"md5", ini.GetStoredSection() + L"_md5erroronline");
    record.md5 = md5.MakeUpper();

    CStringArray names;
    const CString linkNames = ini.GetString(L"linkstr", L"");
    // Link names come from linkstr, so "a|b" reads a_url, a_type, b_url and b_type; without
    // linkstr, an http_count of N gives the names http1 to httpN.
    if (!linkNames.IsEmpty()) {
        SplitByChar(L'|', names, linkNames);
    } else {
        int count = ini.GetInt(L"http_count", 0);
        if (count > kMaxLinkNames) {
            g_MyLog.Log(1, L"server configuration: [%s] http_count %d, only %d names are tried",
                        (LPCWSTR)record.section, count, kMaxLinkNames);
            count = kMaxLinkNames;
        }
        for (int i = 1; count >= 2 && i <= count; ++i) {
            CString name;
            name.Format(L"http%d", i);
            names.Add(name);
        }
    }

    int taken = 0;
    INT_PTR n = 0;
    // At most MaxLinks (10) links are kept; a name whose url is empty is skipped without using a
    // slot.
    for (; n < names.GetSize() && taken < COnlinefileinfo::MaxLinks; ++n) {
        CString key;
        key.Format(L"%s_url", (LPCWSTR)names[n]);
        CFileLinkInfo link;
        link.url = ini.GetString(key, L"");
        if (link.url.IsEmpty())
            continue;
        key.Format(L"%s_type", (LPCWSTR)names[n]);
        // A missing type reads as 0, which is Direct.
        link.type = ini.GetInt(key, 0);
        record.links[taken++] = AddFileLink(link);
    }
    // The warning fires whenever names remain unexamined, even if none of them would have had a
    // url.
    if (n < names.GetSize())
        g_MyLog.Log(1, L"server configuration: [%s] has more links than %d; the rest are left out",
                    (LPCWSTR)record.section, static_cast<int>(COnlinefileinfo::MaxLinks));
    record.linkCount = taken;
}

void CVarnixApp::ParseGlobalSettings(CIni& ini)
{
    ini.SetSection(L"vip");
    m_strFaqlink = ini.GetString(L"faqurl", m_strFaqlink);
    m_strHomepagelink = ini.GetString(L"homepage", m_strHomepagelink);
    m_nSkipTime = ini.GetInt(L"skiptime", 20);
    // limitspeed is in KB, so 200 gives 204800. Values of 0 or less are ignored, and the default
    // of 100 leaves m_nLimitSpeed untouched.
    const int limitKb = ini.GetInt(L"limitspeed", 100);
    if (limitKb <= 0) {
        g_MyLog.Log(1, L"server configuration: limitspeed %d ignored", limitKb);
    } else if (limitKb > INT_MAX / 1024) {
        g_MyLog.Log(1, L"server configuration: limitspeed %d too large, the largest limit is used", limitKb);
        m_nLimitSpeed = INT_MAX / 1024 * 1024;
    } else if (limitKb != 100) {
        m_nLimitSpeed = limitKb * 1024;
    }
    // The key is read exactly as it is spelled in the file.
    m_bHideSingleTitle = ini.GetString(L"hide_single_tilte", L"0") == L"1";

    const bool orderAccepted = ParseOrderMask(ini, L"order-mask", m_strOrderMask, m_strOrderFlags);
    const bool usbOrderAccepted = ParseOrderMask(ini, L"usborder-mask", m_strUsbOrderMask, m_strUsbOrderFlags);
    // When only the main order is valid, the USB order follows it, and a missing USB hide flag
    // follows the main one; otherwise the USB flag is read on its own and defaults to off.
    if (orderAccepted && !usbOrderAccepted) {
        m_strUsbOrderMask = m_strOrderMask;
        m_strUsbOrderFlags = m_strOrderFlags;
        const CString usbHide = ini.GetString(L"usb_hide_single_tilte", L"");
        m_bUsbHideSingleTitle = usbHide.IsEmpty() ? m_bHideSingleTitle : (usbHide == L"1");
    } else {
        m_bUsbHideSingleTitle = ini.GetString(L"usb_hide_single_tilte", L"0") == L"1";
    }

    // The update values are taken as text; an empty one means the file gave none.
    ini.SetSection(L"update");
    m_strUpdateUrl = ini.GetString(L"http", L"");
    m_strUpdateAbandon = ini.GetString(L"abandon", L"");
    m_strUpdateVersion = ini.GetString(L"version", L"");
    m_strUpdateError = ini.GetString(L"error", L"");
}
