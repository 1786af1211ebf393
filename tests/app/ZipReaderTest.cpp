// The zip reader over memory and the pack's entry lookup, on archives written at build time by
// make_zip_fixtures.py (stored, deflated, folders, times, Unix-made, encrypted, cut, bad CRC).
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include "app/pack/ResourceZip.h"
#include "app/pack/ZipReader.h"

namespace {

std::string ReadFixture(const wchar_t* name)
{
    // Fixtures are looked for in a zipfixtures folder beside the test executable. A file that does
    // not open gives an empty string, because the stream then reads nothing.
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder.resize(folder.rfind(L'\\') + 1);
    std::ifstream file((folder + L"zipfixtures\\" + name).c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Two hundred copies of one line compress well, which lets the test check that entry 1 is smaller
// when compressed.
const std::string kDeflatedText = [] {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "Varnix resource pack line\r\n";
    return text;
}();

// Ticks joins the FILETIME halves. UnixTicks turns Unix seconds into 100-nanosecond units counted
// from 1601, the FILETIME epoch.
ULONGLONG Ticks(const FILETIME& time) { return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }
ULONGLONG UnixTicks(LONGLONG seconds) { return seconds * 10000000ULL + 116444736000000000ULL; }

// An archive from the fixture folder, opened the way the program opens its pack.
class OpenedZip {
public:
    // m_bytes is declared before m_zip, so it is filled before Attach points the reader at it and
    // destroyed only after m_zip.
    explicit OpenedZip(const wchar_t* fixture) : m_bytes(ReadFixture(fixture))
    {
        m_zip.Attach(&m_bytes[0], static_cast<int>(m_bytes.size()), TRUE);
    }
    CResourceZip& operator*() { return m_zip; }
    CResourceZip* operator->() { return &m_zip; }
    // The lookup that the program's entry reading does: end of name, from the first entry.
    int Find(const wchar_t* name)
    {
        // Matching by end of name from index 0 means any earlier search state of the reader does
        // not affect the result. The index found, or -1, is returned.
        m_zip.m_nMatchMode = kMatchEnd;
        m_zip.m_nLastIndex = 0;
        wcscpy(m_zip.m_szWantedName, name);
        ZipItemInfo info;
        return m_zip.FindEntry(&info) ? m_zip.m_nLastIndex : -1;
    }
    // The length comes from GetEntryInfo, since UnzipEntry returns only a pointer. The block is
    // released with free, and ok, when given, tells a null result from empty content.
    std::string Unzip(int index, bool* ok = nullptr)
    {
        ZipItemInfo info = {};
        m_zip.GetEntryInfo(index, &info);
        void* bytes = m_zip.UnzipEntry(index);
        if (ok)
            *ok = bytes != nullptr;
        std::string text = bytes ? std::string(static_cast<char*>(bytes), info.uncompressedSize) : std::string();
        free(bytes);
        return text;
    }

private:
    std::string m_bytes;
    CResourceZip m_zip;
};

TEST(ZipReader, FixturesArePresent)
{
    ASSERT_FALSE(ReadFixture(L"catalogue.zip").empty()) << "make_zip_fixtures.py did not run";
}

// The summary index returns the entry count, 17, in index along with an empty name. That makes 17
// the first index out of range, and -2 is refused as well. ZipLastResult keeps the code of the
// last failing call.
TEST(ZipReader, SummaryCountsEntries)
{
    OpenedZip zip(L"catalogue.zip");
    ASSERT_TRUE(zip->IsLoaded());
    ZipItemInfo summary;
    ASSERT_EQ(kZipOk, ZipGetItem(zip->m_hZip, kZipSummaryIndex, &summary));
    EXPECT_EQ(17, summary.index);
    EXPECT_EQ(L'\0', summary.name[0]);
    EXPECT_EQ(kZipBadArgument, ZipGetItem(zip->m_hZip, 17, &summary));
    EXPECT_EQ(kZipBadArgument, ZipGetItem(zip->m_hZip, -2, &summary));
    EXPECT_EQ(kZipBadArgument, ZipLastResult());
}

// Reading entry 0 after entry 1 goes backwards through the archive and must still give the right
// bytes.
TEST(ZipReader, StoredAndDeflatedEntriesInflateWhole)
{
    OpenedZip zip(L"catalogue.zip");
    EXPECT_EQ("stored bytes", zip.Unzip(0));
    EXPECT_EQ(kDeflatedText, zip.Unzip(1));
    // Backwards again: the reader starts over from the first entry.
    EXPECT_EQ("stored bytes", zip.Unzip(0));
    EXPECT_EQ("中文", zip.Unzip(14));

    ZipItemInfo info;
    ASSERT_TRUE(zip->GetEntryInfo(1, &info));
    EXPECT_EQ(static_cast<int>(kDeflatedText.size()), info.uncompressedSize);
    EXPECT_LT(info.compressedSize, info.uncompressedSize);
}

// A five-byte buffer receives the first five bytes of the inflated text, and the call returns
// kZipBufferFull.
TEST(ZipReader, BufferThatIsTooSmallReportsMore)
{
    OpenedZip zip(L"catalogue.zip");
    char buffer[5];
    EXPECT_EQ(kZipBufferFull, ZipUnzipItem(zip->m_hZip, 1, buffer, sizeof(buffer)));
    EXPECT_EQ(0, memcmp(buffer, "Varni", 5));
    // The reader is usable afterwards.
    EXPECT_EQ(kDeflatedText, zip.Unzip(1));
}

// Entries 2 and 7 are folders: UnzipEntry returns null for them.
TEST(ZipReader, FolderEntriesGiveNoBytes)
{
    OpenedZip zip(L"catalogue.zip");
    bool ok = true;
    zip.Unzip(2, &ok);
    EXPECT_FALSE(ok);
    zip.Unzip(7, &ok);
    EXPECT_FALSE(ok);
}

// Entries 0 and 2 carry Windows attributes as stored. For Unix-made entries, a mode without write
// bits gives read-only and a directory gives the directory flag. Each Unix case here also gets
// FILE_ATTRIBUTE_ARCHIVE.
TEST(ZipReader, AttributesFromWindowsAndUnixHosts)
{
    OpenedZip zip(L"catalogue.zip");
    const struct {
        int index;
        DWORD attributes;
    } cases[] = {
        {0, FILE_ATTRIBUTE_ARCHIVE},
        {2, FILE_ATTRIBUTE_DIRECTORY},
        {5, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},    // 0444
        {6, FILE_ATTRIBUTE_ARCHIVE},                               // 0644
        {7, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE},   // 0755 folder
        {8, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
    };
    for (const auto& expected : cases) {
        ZipItemInfo info;
        ASSERT_TRUE(zip->GetEntryInfo(expected.index, &info));
        EXPECT_EQ(expected.attributes, info.attributes) << "entry " << expected.index;
    }
}

TEST(ZipReader, TimesFromDosFieldAndUnixExtraBlock)
{
    OpenedZip zip(L"catalogue.zip");
    ZipItemInfo info;
    ASSERT_TRUE(zip->GetEntryInfo(0, &info));
    // The DOS field is local time: back in local time it reads as written.
    FILETIME local;
    SYSTEMTIME written;
    ASSERT_TRUE(::FileTimeToLocalFileTime(&info.modificationTime, &local));
    ASSERT_TRUE(::FileTimeToSystemTime(&local, &written));
    EXPECT_EQ(2021, written.wYear);
    EXPECT_EQ(10, written.wMonth);
    EXPECT_EQ(8, written.wDay);
    EXPECT_EQ(12, written.wHour);
    // Without an extra block, access and creation times equal the modification time.
    EXPECT_EQ(Ticks(info.modificationTime), Ticks(info.accessTime));
    EXPECT_EQ(Ticks(info.modificationTime), Ticks(info.creationTime));

    // Entry 3's Unix time block sets all three times, each converted from seconds.
    ASSERT_TRUE(zip->GetEntryInfo(3, &info));
    EXPECT_EQ(UnixTicks(1600000000), Ticks(info.modificationTime));
    EXPECT_EQ(UnixTicks(1600000100), Ticks(info.accessTime));
    EXPECT_EQ(UnixTicks(1500000000), Ticks(info.creationTime));

    // Flags announce three times but the block holds one: the others keep the DOS time.
    ZipItemInfo shortened;
    ASSERT_TRUE(zip->GetEntryInfo(4, &shortened));
    EXPECT_EQ(UnixTicks(1600000000), Ticks(shortened.modificationTime));
    EXPECT_NE(UnixTicks(1600000100), Ticks(shortened.accessTime));
}

TEST(ZipReader, NamesAreCleanedOfDrivesRootsAndParentSteps)
{
    // Drive prefixes and leading slashes are dropped, and parent steps are folded into the name
    // before them. Entry 12 keeps its backslash while entry 0 keeps its slash, so separators are
    // not rewritten.
    OpenedZip zip(L"catalogue.zip");
    const struct {
        int index;
        const wchar_t* name;
    } cases[] = {
        {0, L"res/stored.txt"},
        {9, L"drive/name.txt"},       // "C:/drive/name.txt"
        {10, L"leading/slash.txt"},   // "/leading/slash.txt"
        {11, L"b.txt"},               // "a/../b.txt"
        {12, L"y\\z.txt"},            // "x\..\y\z.txt"
        {13, L"up.txt"},              // "D:\\deep\..\up.txt": every rule, again and again
        {14, L"res/中文.txt"},         // UTF-8
    };
    for (const auto& expected : cases) {
        ZipItemInfo info;
        ASSERT_TRUE(zip->GetEntryInfo(expected.index, &info));
        EXPECT_STREQ(expected.name, info.name) << "entry " << expected.index;
    }
}

// No name keeps a parent step at its start, however it got there.
TEST(ZipReader, NamesKeepNoLeadingParentStep)
{
    // Leading ".." steps are dropped however they arise: directly, after a drive, after a root, or
    // from folding. A name that folds away entirely becomes empty.
    OpenedZip zip(L"parents.zip");
    const wchar_t* const expected[] = {
        L"evil.txt",         // "../evil.txt"
        L"w.txt",            // "C:../w.txt"
        L"v.txt",            // "ok/../../v.txt"
        L"x.txt",            // "..\\..\\x.txt"
        L"r.txt",            // "/../../r.txt"
        L"",                 // ".."
        L"",                 // "a/.."
        L"fine/..name.txt",  // two dots inside a name are no step
    };
    for (int index = 0; index < static_cast<int>(sizeof(expected) / sizeof(expected[0])); ++index) {
        ZipItemInfo info;
        ASSERT_TRUE(zip->GetEntryInfo(index, &info));
        EXPECT_STREQ(expected[index], info.name) << "entry " << index;
    }
}

// The wanted name is matched against the end of each entry's name without case, treating either
// separator as the same. A wanted name longer than the entry never matches.
TEST(ZipReader, LookupMatchesTheEndOfNamesWithoutCase)
{
    OpenedZip zip(L"catalogue.zip");
    const struct {
        const wchar_t* wanted;
        int index;
    } cases[] = {
        {L"res/stored.txt", 0},
        {L"RES/STORED.TXT", 0},
        {L"stored.txt", 0},
        {L"res/mixedcase.png", 15},
        {L"res\\MixedCase.PNG", 15},     // either separator
        {L"oeminfo", 16},
        {L"res/中文.txt", 14},
        {L"x/res/stored.txt", -1},       // longer than the entry it ends like
        {L"missing.png", -1},
    };
    for (const auto& expected : cases)
        EXPECT_EQ(expected.index, zip.Find(expected.wanted)) << "wanted " << static_cast<const void*>(expected.wanted);
}

TEST(ZipReader, OtherMatchModes)
{
    OpenedZip zip(L"catalogue.zip");
    ZipItemInfo info;
    // Starting from -1, a beginning match of "UNIX/" finds entry 5. Starting at 6 then finds 6, so
    // the search includes the index it starts from.
    zip->m_nMatchMode = kMatchBeginning;
    zip->m_nLastIndex = -1;
    wcscpy(zip->m_szWantedName, L"UNIX/");
    ASSERT_TRUE(zip->FindEntry(&info));
    EXPECT_EQ(5, zip->m_nLastIndex);
    // The next search starts where the last one matched.
    zip->m_nLastIndex = 6;
    ASSERT_TRUE(zip->FindEntry(&info));
    EXPECT_EQ(6, zip->m_nLastIndex);

    // Anywhere mode finds "DIR/" inside "unix/dir/" without case, and info receives that entry's
    // name.
    zip->m_nMatchMode = kMatchAnywhere;
    zip->m_nLastIndex = 0;
    wcscpy(zip->m_szWantedName, L"DIR/");
    ASSERT_TRUE(zip->FindEntry(&info));
    EXPECT_EQ(7, zip->m_nLastIndex);
    EXPECT_STREQ(L"unix/dir/", info.name);
}

TEST(ZipReader, DamagedEntriesAreRefusedNotHandedOutInPart)
{
    // An encrypted entry asks for a password. A cut archive or a CRC mismatch, whether stored or
    // deflated, fails the inflate, and UnzipEntry returns null rather than partial bytes.
    const struct {
        const wchar_t* fixture;
        DWORD result;
    } cases[] = {
        {L"encrypted.zip", kZipNeedsPassword},
        {L"truncated.zip", kZipInflateFailed},
        {L"badcrc-stored.zip", kZipInflateFailed},
        {L"badcrc-deflated.zip", kZipInflateFailed},
    };
    for (const auto& expected : cases) {
        OpenedZip zip(expected.fixture);
        ASSERT_TRUE(zip->IsLoaded());
        bool ok = true;
        zip.Unzip(0, &ok);
        EXPECT_FALSE(ok);
        std::string buffer(64 * 1024, '\0');
        EXPECT_EQ(expected.result, ZipUnzipItem(zip->m_hZip, 0, &buffer[0], static_cast<int>(buffer.size())));
        // The entry behind the damaged one still reads.
        EXPECT_EQ("after", zip.Unzip(1));
    }
}

TEST(ZipReader, BytesThatAreNoZipLeaveThePackEmpty)
{
    std::string junk = ReadFixture(L"notzip.bin");
    ASSERT_FALSE(junk.empty());
    // Bytes that are not a zip give no handle, and ZipLastResult reports kZipCannotOpen.
    EXPECT_EQ(nullptr, ZipOpenFromMemory(junk.data(), static_cast<int>(junk.size())));
    EXPECT_EQ(kZipCannotOpen, ZipLastResult());

    // After a failed Attach, m_hZip stays null, and FindEntry and UnzipEntry return false and null
    // instead of using a handle. Attach with no bytes fails too.
    CResourceZip zip;
    EXPECT_FALSE(zip.Attach(&junk[0], static_cast<int>(junk.size()), TRUE));
    EXPECT_FALSE(zip.IsLoaded());
    EXPECT_EQ(nullptr, zip.m_hZip);
    ZipItemInfo info;
    EXPECT_FALSE(zip.FindEntry(&info));
    EXPECT_EQ(nullptr, zip.UnzipEntry(0));

    EXPECT_FALSE(zip.Attach(nullptr, 0, TRUE));
}

TEST(ZipReader, HandlesThatAreNoReaders)
{
    ZipItemInfo info;
    char buffer[4];
    // A null handle gives kZipBadArgument from each function.
    EXPECT_EQ(kZipBadArgument, ZipGetItem(nullptr, 0, &info));
    EXPECT_EQ(kZipBadArgument, ZipUnzipItem(nullptr, 0, buffer, 4));
    EXPECT_EQ(kZipBadArgument, ZipClose(nullptr));
    // A handle built here with a different first field is rejected as not a reader, for both
    // reading and closing.
    ZipHandle writer = {2, nullptr};
    EXPECT_EQ(kZipNotReader, ZipGetItem(&writer, 0, &info));
    EXPECT_EQ(kZipNotReader, ZipClose(&writer));
}

}  // namespace
