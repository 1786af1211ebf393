// The catalogue records, the recommendation, the PE list and the link table.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "app/config/CatalogRecords.h"
#include "app/VarnixApp.h"
#include "tests/support/ScratchFolder.h"

namespace {

// ComputeOsKindMask starts from 0x80 and adds one bit for each recognised id: a list letter m or
// f, in either case, then one of seven OS names. Hyphen-joined ids combine, so "mwin764-mwin1064"
// gives 0x80|0x20|0x40 = 0xE0. Empty pieces from extra hyphens are skipped. A piece with no list
// letter, another letter, an extra digit or a trailing blank adds nothing.
TEST(KindMaskTest, CategoryIdsAndJoinedIds)
{
    // Each row pairs a category id with the mask ComputeOsKindMask must derive from it.
    const struct {
        const wchar_t* categoryId;
        BYTE mask;
    } cases[] = {
        {L"", 0x80},
        {L"mwin1064", 0xC0},
        {L"fwin1064", 0xC0},
        {L"MWIN764", 0xA0},
        {L"mwin864", 0x90},
        {L"fwin732", 0x88},
        {L"mwin1032", 0x84},
        {L"FWin832", 0x82},
        {L"mxp", 0x81},
        {L"mwin764-mwin1064", 0xE0},
        {L"--mxp--fxp-", 0x81},
        {L"win764", 0x80},      // no list letter
        {L"xwin764", 0x80},
        {L"mwin7640", 0x80},
        {L"mwin764 ", 0x80},    // the blank belongs to the id
    };
    for (const auto& c : cases) {
        COnlinefileinfo record;
        record.categoryId = c.categoryId;
        record.ComputeOsKindMask();
        // The id is streamed into the failure message so a failing row can be told apart in the
        // loop.
        EXPECT_EQ(record.kindMask, c.mask) << CStringA(c.categoryId);
    }
}

// A default category has only the base bit 0x80, state 0 and enabled set. Given an id, the
// constructor derives the mask the same way ComputeOsKindMask does, so "Mwin764" with a capital
// letter still gives 0xA0.
TEST(KindMaskTest, CategoryConstructorSetsIdStateAndMask)
{
    const COsCatInfo plain;
    EXPECT_EQ(plain.kindMask, 0x80);
    EXPECT_EQ(plain.state, 0);
    EXPECT_TRUE(plain.enabled);

    const COsCatInfo category(L"Mwin764", 2);
    EXPECT_STREQ(category.id, L"Mwin764");
    EXPECT_EQ(category.state, 2);
    EXPECT_EQ(category.kindMask, 0xA0);
    EXPECT_TRUE(category.enabled);
    EXPECT_TRUE(category.title.IsEmpty());
    // An unrecognised id leaves only the base bit.
    EXPECT_EQ(COsCatInfo(L"other", 0).kindMask, 0x80);
}

// An image is shown under a category when it carries every bit of the category's mask.
TEST(KindMaskTest, ImageWithTwoIdsShowsUnderBothCategories)
{
    // The image's mask is 0xE0, which holds both 0xA0 (win764) and 0xC0 (win1064). The f list
    // shares the m list's bits, so fwin764 matches too, while mxp needs 0x81, and 0xE0 & 0x81 =
    // 0x80 falls short.
    COnlinefileinfo image;
    image.categoryId = L"mwin764-mwin1064";
    image.ComputeOsKindMask();
    for (const wchar_t* id : {L"mwin764", L"mwin1064", L"fwin764"}) {
        const COsCatInfo category(id, 0);
        EXPECT_EQ(image.kindMask & category.kindMask, category.kindMask) << CStringA(id);
    }
    const COsCatInfo other(L"mxp", 0);
    EXPECT_NE(image.kindMask & other.kindMask, other.kindMask);
}

// Memory sizes in the table are in bytes, built from this mebibyte.
const ULONGLONG kMb = 1024ull * 1024ull;

struct RecommendationCase {
    const wchar_t* currentOs;
    ULONGLONG memoryBytes;
    BOOL efi;
    const wchar_t* caption;
    // The value m_nPeIndex must hold after the call.
    int peIndex;
    const wchar_t* order;    // ids less the list letter, with their states
};

// Renders a category list as "id(state) " per entry, with the leading list letter removed, so the
// m and f lists compare against the same expected string. An entry with the wrong letter returns a
// message instead, which can never equal an expected order and names the offending id in the
// failure.
std::wstring DescribeList(const CArray<COsCatInfo, COsCatInfo&>& list, wchar_t letter)
{
    std::wstring text;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        const COsCatInfo& category = list[i];
        if (category.id[0] != letter)
            return L"wrong list letter in " + std::wstring(category.id.GetString());
        text += category.id.Mid(1).GetString();
        text += L"(" + std::to_wstring(category.state) + L") ";
    }
    return text;
}

// By the table, more than 3000 MB (3000 MB + 11 KB already counts) or EFI recommends a 64-bit
// system and PE index 2, while exactly 3000 MB under BIOS gives WIN7 32-bit and index 0. The
// current OS is matched case-sensitively: WIN7, WIN8, WIN8.1 and WIN10 lead to WIN10 64-bit, but
// "win10" and WINXP lead to WIN7 64-bit. The recommended id moves first with state 1, and under
// EFI the 32-bit ids and xp get state 2.
TEST(SelectRecommendedOsTest, CasesAtTheMemoryBorder)
{
    const RecommendationCase cases[] = {
        {L"WIN7", 1024 * kMb, TRUE, L"WIN10 64位", 2,
         L"win1064(1) win864(0) win764(0) win732(2) win1032(2) win832(2) xp(2) "},
        {L"WIN10", 8192 * kMb, FALSE, L"WIN10 64位", 2,
         L"win1064(1) win764(0) win864(0) win732(0) win1032(0) win832(0) xp(2) "},
        {L"WIN8", 3000 * kMb + 11 * 1024, FALSE, L"WIN10 64位", 2,   // 3000.01 MB
         L"win1064(1) win764(0) win864(0) win732(0) win1032(0) win832(0) xp(2) "},
        {L"WIN8.1", 4096 * kMb, FALSE, L"WIN10 64位", 2,
         L"win1064(1) win764(0) win864(0) win732(0) win1032(0) win832(0) xp(2) "},
        {L"win10", 4096 * kMb, FALSE, L"WIN7 64位", 2,
         L"win764(1) win1064(0) win864(0) win732(0) win1032(0) win832(0) xp(0) "},
        {L"WINXP", 3000 * kMb + 11 * 1024, FALSE, L"WIN7 64位", 2,
         L"win764(1) win1064(0) win864(0) win732(0) win1032(0) win832(0) xp(0) "},
        {L"WIN10", 3000 * kMb, FALSE, L"WIN7 32位", 0,
         L"win732(1) xp(0) win832(0) win1032(0) win764(0) win1064(0) win864(0) "},
        {L"", 0, FALSE, L"WIN7 32位", 0,
         L"win732(1) xp(0) win832(0) win1032(0) win764(0) win1064(0) win864(0) "},
        {L"WIN10", 3000 * kMb, TRUE, L"WIN10 64位", 2,
         L"win1064(1) win864(0) win764(0) win732(2) win1032(2) win832(2) xp(2) "},
    };
    for (const auto& c : cases) {
        // Seeded with 1, which no row expects, so a call that left the index untouched fails the
        // check below.
        theApp.m_nPeIndex = 1;
        // Whatever an earlier check left is replaced, not added to.
        const CString caption = theApp.SelectRecommendedOs(c.currentOs, c.memoryBytes, c.efi);
        const std::string label = std::string(CStringA(c.currentOs)) + " " + std::to_string(c.memoryBytes) +
                                  (c.efi ? " efi" : " bios");
        EXPECT_STREQ(caption, c.caption) << label;
        EXPECT_EQ(theApp.m_nPeIndex, c.peIndex) << label;
        // The m and f lists must hold the same ids, in the same order and with the same states.
        EXPECT_EQ(DescribeList(theApp.m_arrMsdnCategories, L'm'), c.order) << label;
        EXPECT_EQ(DescribeList(theApp.m_arrDiyCategories, L'f'), c.order) << label;
        // Seven entries after every call show the lists are rebuilt, not appended to across rows.
        ASSERT_EQ(theApp.m_arrMsdnCategories.GetSize(), 7);
        // The first entry's mask must match what its id derives, so reordering moves each mask
        // together with its id.
        EXPECT_EQ(theApp.m_arrMsdnCategories[0].kindMask, COsCatInfo(theApp.m_arrMsdnCategories[0].id, 0).kindMask);
    }
}

// BuildPeEnvironmentList appends four wim records named prefix + system + "pe", with the bitness
// each one states. It then appends a fifth record whose file is iwll.dat, kept under the work
// folder's tools subfolder, with verify 0 and the title set to prefix + "ud".
TEST(BuildPeEnvironmentListTest, FiveRecordsFieldByField)
{
    theApp.m_arrPeRecords.RemoveAll();
    // The prefix feeds every section name, each file name but iwll.dat, and the last record's
    // title.
    theApp.m_strOemPrefix = L"vx";
    // Only the last record uses the work folder, as its localDir.
    theApp.m_strWorkDir = L"C:\\work\\AbCdEfGhIj";
    theApp.BuildPeEnvironmentList();
    const struct {
        const wchar_t* section;
        const wchar_t* bitness;
        const wchar_t* fileName;
        int verify;
        const wchar_t* title;
        const wchar_t* localDir;
    } expected[] = {
        {L"vx7pe", L"32", L"vx7pe.wim", 1, L"", L""},
        {L"vx8pe", L"64", L"vx8pe.wim", 1, L"", L""},
        {L"vx10pe", L"64", L"vx10pe.wim", 1, L"", L""},
        {L"vx832pe", L"32", L"vx832pe.wim", 1, L"", L""},
        {L"vxud", L"32", L"iwll.dat", 0, L"vxud", L"C:\\work\\AbCdEfGhIj\\tools"},
    };
    ASSERT_EQ(theApp.m_arrPeRecords.GetSize(), 5);
    for (int i = 0; i < 5; ++i) {
        const COnlinefileinfo& record = theApp.m_arrPeRecords[i];
        SCOPED_TRACE(i);
        EXPECT_STREQ(record.section, expected[i].section);
        EXPECT_STREQ(record.bitness, expected[i].bitness);
        EXPECT_STREQ(record.fileName, expected[i].fileName);
        EXPECT_EQ(record.verify, expected[i].verify);
        EXPECT_STREQ(record.title, expected[i].title);
        EXPECT_STREQ(record.localDir, expected[i].localDir);
        // Every record shares these fields: extension wim, index 1, no category, driverIndex -1,
        // the PE and important flags, no links, the base mask 0x80 and no open file.
        EXPECT_STREQ(record.ext, L"wim");
        EXPECT_EQ(record.index, 1);
        EXPECT_TRUE(record.categoryId.IsEmpty());
        EXPECT_EQ(record.driverIndex, -1);
        EXPECT_EQ(record.isPe, 1);
        EXPECT_EQ(record.important, 1);
        EXPECT_EQ(record.linkCount, 0);
        EXPECT_EQ(record.links[0], -1);
        EXPECT_EQ(record.kindMask, 0x80);
        EXPECT_EQ(record.hFile, INVALID_HANDLE_VALUE);
    }
    // Appended to, never cleared.
    theApp.BuildPeEnvironmentList();
    // The second call adds five more records after the first five, giving 10.
    EXPECT_EQ(theApp.m_arrPeRecords.GetSize(), 10);
    // theApp is shared by all tests, so the list is emptied before the next one runs.
    theApp.m_arrPeRecords.RemoveAll();
}

// AddFileLink returns the index of an existing entry with the same type and the same URL ignoring
// case, or else appends the link and returns its new index. Trace: 0 is new, the uppercase copy
// maps to 0, type 1 is new at 1, y.gho is new at 2, and the type 1 mixed-case URL maps back to 1.
TEST(AddFileLinkTest, SameTypeAndAddressInAnyCaseShareOneEntry)
{
    theApp.m_arrLinks.RemoveAll();
    auto add = [](int type, const wchar_t* url) {
        CFileLinkInfo link;
        link.type = type;
        link.url = url;
        return theApp.AddFileLink(link);
    };
    EXPECT_EQ(add(0, L"http://a/x.gho"), 0);
    EXPECT_EQ(add(0, L"HTTP://A/X.GHO"), 0);
    EXPECT_EQ(add(1, L"http://a/x.gho"), 1);
    EXPECT_EQ(add(0, L"http://a/y.gho"), 2);
    EXPECT_EQ(add(1, L"http://A/x.gho"), 1);
    ASSERT_EQ(theApp.m_arrLinks.GetSize(), 3);
    EXPECT_STREQ(theApp.m_arrLinks[0].url, L"http://a/x.gho");   // the first spelling stays
    EXPECT_EQ(theApp.m_arrLinks[1].type, 1);
    theApp.m_arrLinks.RemoveAll();
}

// GetHandleInformation fails on a handle that is closed, so this tells an open handle from one a
// destructor already closed.
bool IsOpenHandle(HANDLE handle)
{
    DWORD flags = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetHandleInformation(handle, &flags);
}

// A record owns its handle: copies, array growth and removal never close it twice.
TEST(COnlinefileinfoTest, HandleOwnershipSurvivesCopiesAndGrowth)
{
    scratch::Folder folder;
    const std::wstring path = folder / L"image.gho";
    ASSERT_TRUE(scratch::WriteBytes(path, "image"));

    CArray<COnlinefileinfo, COnlinefileinfo&> records;
    COnlinefileinfo first;
    first.fileName = L"image.gho";
    records.Add(first);
    // The file is opened sharing read only, without delete sharing, so DeleteFileW fails exactly
    // while this handle is open; the test relies on that at both ends.
    records[0].hFile = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(IsOpenHandle(records[0].hFile));
    const HANDLE owned = records[0].hFile;

    {
        // A copy, whether constructed or assigned, gets its own open handle with a different
        // value, so destroying the copies at the closing brace leaves the original open.
        COnlinefileinfo copy = records[0];
        EXPECT_TRUE(IsOpenHandle(copy.hFile));
        EXPECT_NE(copy.hFile, owned);
        COnlinefileinfo assigned;
        assigned = records[0];
        EXPECT_TRUE(IsOpenHandle(assigned.hFile));
    }
    EXPECT_TRUE(IsOpenHandle(owned));

    // A hundred adds make the CArray reallocate and move its elements; the first record must keep
    // the same handle value, still open.
    for (int i = 0; i < 100; ++i) {
        COnlinefileinfo more;
        records.Add(more);
    }
    EXPECT_EQ(records[0].hFile, owned);
    EXPECT_TRUE(IsOpenHandle(owned));
    // The file cannot be deleted while the record holds it.
    EXPECT_FALSE(::DeleteFileW(path.c_str()));

    // Reset clears the record's fields but neither closes nor forgets the handle.
    records[0].Reset();
    EXPECT_EQ(records[0].hFile, owned);
    EXPECT_TRUE(records[0].fileName.IsEmpty());
    // Destroying the record closes its handle, after which the file can be deleted.
    records.RemoveAll();
    EXPECT_TRUE(::DeleteFileW(path.c_str()));
}

// Reset restores each default: empty extension, index 1, verify 1, driverIndex -1, important 1,
// mask 0x80, a size limit of 5 MB, no links, state 0 and size 0. It keeps usbCatFlag as it was.
TEST(COnlinefileinfoTest, ResetKeepsUsbCatFlagAndRestoresDefaults)
{
    COnlinefileinfo record;
    record.ext = L"gho";
    record.index = 3;
    record.verify = 0;
    record.driverIndex = 2;
    record.important = 0;
    record.usbCatFlag = 1;
    record.kindMask = 0xFF;
    record.limitSizeMb = 9;
    record.linkCount = 2;
    record.currentLink = 1;
    record.links[0] = 4;
    record.state = 3;
    record.fileSize = 12;
    record.Reset();
    EXPECT_TRUE(record.ext.IsEmpty());
    EXPECT_EQ(record.index, 1);
    EXPECT_EQ(record.verify, 1);
    EXPECT_EQ(record.driverIndex, -1);
    EXPECT_EQ(record.important, 1);
    EXPECT_EQ(record.usbCatFlag, 1);
    EXPECT_EQ(record.kindMask, 0x80);
    EXPECT_EQ(record.limitSizeMb, 5);
    EXPECT_EQ(record.linkCount, 0);
    EXPECT_EQ(record.currentLink, 0);
    EXPECT_EQ(record.links[0], -1);
    EXPECT_EQ(record.state, 0);
    EXPECT_EQ(record.fileSize, 0u);
}

}  // namespace
