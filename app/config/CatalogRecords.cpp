// Catalogue records: kind masks and the file record's handle ownership.
#include "app/config/CatalogRecords.h"
#include "classlib/CStringArray.h"
#include "app/util/TextUtil.h"

namespace {
// One kind of category: the id without its first letter, and the single bit it sets in a kind
// mask. Every bit here stays below 0x80, which COsCatInfo's constructor sets itself.
struct CategoryKind {
    LPCWSTR versionAndBitness;   // the id less its list letter
    BYTE bit;
};
const CategoryKind kCategoryKinds[] = {
    {L"win1064", 0x40}, {L"win764", 0x20}, {L"win864", 0x10}, {L"win732", 0x08},
    {L"win1032", 0x04}, {L"win832", 0x02}, {L"xp", 0x01},
};

// Both null and INVALID_HANDLE_VALUE mean no file. Either one, or a failed duplication, gives
// INVALID_HANDLE_VALUE, so a copied record never shares its source's handle.
HANDLE DuplicateFileHandle(HANDLE file)
{
    if (file == INVALID_HANDLE_VALUE || !file)
        return INVALID_HANDLE_VALUE;
    HANDLE copy = INVALID_HANDLE_VALUE;
    const HANDLE process = ::GetCurrentProcess();
    if (!::DuplicateHandle(process, file, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return INVALID_HANDLE_VALUE;
    return copy;
}
}  // namespace

// For example, "MWin764" starts with an accepted letter and its rest matches "win764" in any case,
// giving 0x20. A null id, another first letter or an unknown rest gives 0.
BYTE KindBitOfCategoryId(LPCWSTR id)
{
    if (!id || (*id != L'm' && *id != L'M' && *id != L'f' && *id != L'F'))
        return 0;
    for (const CategoryKind& kind : kCategoryKinds) {
        if (_wcsicmp(id + 1, kind.versionAndBitness) == 0)
            return kind.bit;
    }
    return 0;
}

// Fields between '|' are trimmed and kept only when they are exactly 32 hex digits, uppercased so
// that later comparisons ignore case. An empty text leaves the list empty.
void ListMd5Digests(const CString& md5Text, CStringArray& digests)
{
    digests.RemoveAll();
    CStringArray fields;
    SplitByChar(L'|', fields, md5Text);
    for (INT_PTR i = 0; i < fields.GetSize(); ++i) {
        CString field = fields[i];
        field.Trim();
        bool hex = field.GetLength() == 32;
        for (int c = 0; hex && c < field.GetLength(); ++c)
            hex = (field[c] >= L'0' && field[c] <= L'9') || (field[c] >= L'A' && field[c] <= L'F') ||
                  (field[c] >= L'a' && field[c] <= L'f');
        if (hex)
            digests.Add(field.MakeUpper());
    }
}

// Only digits are accepted. Empty text, any other character, or a running value above
// kMaxImageIndex gives 0, so 0 also means invalid. For example, "12" gives 12 and "1a" gives 0.
int ParseImageIndex(LPCWSTR text)
{
    if (!text || !*text)
        return 0;
    int value = 0;
    for (const wchar_t* c = text; *c; ++c) {
        if (*c < L'0' || *c > L'9')
            return 0;
        value = value * 10 + (*c - L'0');
        if (value > kMaxImageIndex)
            return 0;
    }
    return value;
}

// Bit 0x80 is always set, so the mask is nonzero even when the id names no known kind.
COsCatInfo::COsCatInfo(LPCTSTR categoryId, int categoryState)
    : id(categoryId), state(categoryState), kindMask(static_cast<BYTE>(0x80 | KindBitOfCategoryId(categoryId)))
{
}

COnlinefileinfo::COnlinefileinfo()
{
    for (int& link : links)
        link = -1;
}

// Each copy owns its own duplicate of the handle, so each destructor closes only its own.
COnlinefileinfo::COnlinefileinfo(const COnlinefileinfo& other)
{
    CopyFieldsExceptFile(other);
    hFile = DuplicateFileHandle(other.hFile);
}

COnlinefileinfo& COnlinefileinfo::operator=(const COnlinefileinfo& other)
{
    if (this == &other)
        return *this;
    CopyFieldsExceptFile(other);
    // If duplication fails, this record ends with no file rather than keeping its old one.
    const HANDLE copy = DuplicateFileHandle(other.hFile);
    CloseFile();
    hFile = copy;
    return *this;
}

COnlinefileinfo::~COnlinefileinfo()
{
    CloseFile();
}

void COnlinefileinfo::CloseFile()
{
    if (hFile != INVALID_HANDLE_VALUE && hFile)
        ::CloseHandle(hFile);
    hFile = INVALID_HANDLE_VALUE;
}

// Every field except usbCatFlag returns to a fresh record's defaults. hFile stays open, because
// the copy skips it.
void COnlinefileinfo::Reset()
{
    const int keepUsbCatFlag = usbCatFlag;
    CopyFieldsExceptFile(COnlinefileinfo());
    usbCatFlag = keepUsbCatFlag;
}

// Ors in the bit of each '-'-separated id and keeps the bits already set. For example,
// "mwin764-fxp" adds 0x20 and 0x01.
void COnlinefileinfo::ComputeOsKindMask()
{
    if (categoryId.IsEmpty())
        return;
    CStringArray ids;
    SplitString(categoryId, L"-", ids);
    for (INT_PTR i = 0; i < ids.GetSize(); ++i)
        kindMask = static_cast<BYTE>(kindMask | KindBitOfCategoryId(ids[i]));
}

// Copies every field but hFile. A field left out here is lost by copies, assignment and Reset.
void COnlinefileinfo::CopyFieldsExceptFile(const COnlinefileinfo& other)
{
    ext = other.ext;
    index = other.index;
    section = other.section;
    title = other.title;
    bitness = other.bitness;
    reference = other.reference;
    date = other.date;
    sizeText = other.sizeText;
    fileName = other.fileName;
    md5 = other.md5;
    keyFileDigests = other.keyFileDigests;
    type = other.type;
    categoryId = other.categoryId;
    verify = other.verify;
    driverIndex = other.driverIndex;
    important = other.important;
    isPe = other.isPe;
    usbCatFlag = other.usbCatFlag;
    usbCatTitle = other.usbCatTitle;
    usbCatReference = other.usbCatReference;
    kindMask = other.kindMask;
    limitSizeMb = other.limitSizeMb;
    linkCount = other.linkCount;
    currentLink = other.currentLink;
    for (int i = 0; i < MaxLinks; ++i)
        links[i] = other.links[i];
    localDir = other.localDir;
    state = other.state;
    fileSize = other.fileSize;
    verifiedMd5 = other.verifiedMd5;
}
