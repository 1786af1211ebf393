// The tools archive unpacked by the real 7z.dll. This program carries the library and the
// fixture tree's archive as its resources 157 and 145, as the real program carries its own;
// the other fixture archives lie beside it (see fixtures/tools-archive/make_fixtures.py).
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include "app/MyLog.h"
#include "app/pack/ResourceFile.h"
#include "app/pack/ToolsArchive.h"
#include "app/pack/ArchiveItemPath.h"
#include "app/pack/SevenZipClient.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ProgramDriver.h"

namespace {

// The fixture archives and the source tree they were built from lie in a tools-archive folder
// beside the test program.
std::wstring FixturePath(const wchar_t* name)
{
    return scratch::ProgramFolder() + L"\\tools-archive\\" + name;
}

// One listed file or folder. bytes stays empty for folders, and readOnly and mtime come straight
// from the find data.
struct TreeEntry {
    bool isFolder;
    bool readOnly;
    FILETIME mtime;
    std::string bytes;
};

// Every file and folder below root, by its path relative to root.
void ListTree(const std::wstring& root, const std::wstring& relative, std::map<std::wstring, TreeEntry>& tree)
{
    // Keys are paths relative to root with backslashes, so an extracted tree and the source tree
    // compare key by key. A folder is recorded before the recursion into it. A root that cannot be
    // opened gives an empty map.
    WIN32_FIND_DATAW found = {};
    const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
    const HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
        TreeEntry entry = {};
        entry.isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.readOnly = (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        entry.mtime = found.ftLastWriteTime;
        if (!entry.isFolder)
            entry.bytes = scratch::ReadBytes(root + L"\\" + path);
        tree[path] = entry;
        if (entry.isFolder)
            ListTree(root, path, tree);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
}

std::map<std::wstring, TreeEntry> ListTree(const std::wstring& root)
{
    std::map<std::wstring, TreeEntry> tree;
    ListTree(root, L"", tree);
    return tree;
}

// Converts through the ANSI code page, for gtest messages only; characters outside that code page
// may not survive.
std::string Narrow(const std::wstring& text)
{
    return std::string(CStringA(text.c_str()).GetString());
}

// The tree that the good fixture was made from, as Windows sees it.
const std::map<std::wstring, TreeEntry>& SourceTree()
{
    // The static local lists the source tree once per run, and every test shares that one map.
    static const std::map<std::wstring, TreeEntry> tree = ListTree(FixturePath(L"tree"));
    return tree;
}

bool LoadFixture(CResourceFile& target, const wchar_t* name)
{
    const std::string bytes = scratch::ReadBytes(FixturePath(name));
    // An empty or missing fixture yields a null copy and returns false before Attach is reached.
    // Otherwise the bytes are copied into a malloc block that is handed to Attach.
    void* copy = bytes.empty() ? nullptr : malloc(bytes.size());
    if (!copy)
        return false;
    memcpy(copy, bytes.data(), bytes.size());
    return target.Attach(copy, static_cast<int>(bytes.size()), FALSE) != FALSE;
}

// Unpacks a fixture archive into folder the way the start-up does, with this program's 7z.dll.
BOOL ExtractFixture(const wchar_t* name, const std::wstring& folder)
{
    // The library comes from this test program's own resource, the archive from a fixture file.
    // CResourceP7z is given the 7z.dll path inside the output folder.
    CResourceFile library;
    CResourceP7z archive((folder + L"\\7z.dll").c_str());
    // A missing input is reported as a test failure. That way it is never taken for the extraction
    // refusing the archive.
    if (!LoadSevenZipDllResource(&library, L"") || !LoadFixture(archive, name)) {
        ADD_FAILURE() << "fixture " << Narrow(name) << " or the library is missing";
        return FALSE;
    }
    return ExtractArchiveWithLibrary(folder.c_str(), library, archive);
}

void ExpectSameFile(const TreeEntry& expected, const TreeEntry& actual, const std::wstring& path)
{
    // ASSERT_EQ on the kind returns only from this helper. Folders are compared by kind alone:
    // their times and attributes are not checked.
    SCOPED_TRACE(Narrow(path));
    ASSERT_EQ(actual.isFolder, expected.isFolder);
    if (expected.isFolder)
        return;
    // EXPECT_TRUE on == reports a mismatch without printing both byte strings in full.
    EXPECT_TRUE(actual.bytes == expected.bytes);
    EXPECT_EQ(actual.readOnly, expected.readOnly);
    // CompareFileTime gives 0 only for identical times, so modification times must come through
    // exactly.
    EXPECT_EQ(CompareFileTime(&actual.mtime, &expected.mtime), 0);
}

// Every source entry must arrive with its bytes, read-only flag and time. The size check then
// proves nothing else is left behind, including the library.
TEST(ToolsArchiveTest, UnpacksTheProgramsArchiveWithItsBytesAttributesAndTimesThenRemovesTheLibrary)
{
    scratch::Folder work;
    ASSERT_TRUE(ExtractToolsArchive(work.Path().c_str()));

    const auto extracted = ListTree(work.Path());
    ASSERT_FALSE(SourceTree().empty());
    for (const auto& source : SourceTree()) {
        const auto found = extracted.find(source.first);
        ASSERT_TRUE(found != extracted.end()) << Narrow(source.first);
        ExpectSameFile(source.second, found->second, source.first);
    }
    EXPECT_EQ(extracted.size(), SourceTree().size()) << "7z.dll or a stray file was left";
    ASSERT_TRUE(extracted.count(L"download\\engine.ini"));
    EXPECT_TRUE(extracted.at(L"download\\engine.ini").readOnly);
    // An empty folder in the archive must still be created.
    EXPECT_TRUE(extracted.count(L"tools\\empty") && extracted.at(L"tools\\empty").isFolder);
}

TEST(ToolsArchiveTest, ReplacesAReadOnlyFileAtAnItemsPath)
{
    scratch::Folder work;
    // A read-only file already sits at an item's path; extraction must replace its content
    // regardless.
    ASSERT_TRUE(scratch::WriteBytes(work / L"readme.txt", "stale"));
    ASSERT_TRUE(::SetFileAttributesW((work / L"readme.txt").c_str(), FILE_ATTRIBUTE_READONLY));

    ASSERT_TRUE(ExtractToolsArchive(work.Path().c_str()));
    EXPECT_EQ(scratch::ReadBytes(work / L"readme.txt"), SourceTree().at(L"readme.txt").bytes);
}

// 7-Zip gives no path for an item stored without a name, and an empty one for an empty name.
class NamelessItemTest : public ::testing::TestWithParam<const wchar_t*> {};

// Both fixtures, the item with no path and the item with an empty one, are written to a file named
// [Content].
TEST_P(NamelessItemTest, IsWrittenAsContent)
{
    scratch::Folder work;
    ASSERT_TRUE(ExtractFixture(GetParam(), work.Path()));
    EXPECT_EQ(scratch::ReadBytes(work / L"[Content]"), "Stored without a name.\r\n");
}

INSTANTIATE_TEST_SUITE_P(ToolsArchive, NamelessItemTest, ::testing::Values(L"nameless.7z", L"emptyname.7z"));

TEST(ToolsArchiveTest, ADamagedArchiveFailsAfterFiveAttemptsAndLeavesNoDamagedFile)
{
    // LogCapture collects the log lines written while it lives, so each count covers only this
    // extraction.
    scratch::Folder work;
    LogCapture log;
    EXPECT_FALSE(ExtractFixture(L"corrupt.7z", work.Path()));
    EXPECT_EQ(log.Count("Tools archive: attempt "), 5) << log.Text();
    EXPECT_EQ(log.Count("attempt 5 of 5 failed (6)"), 1) << log.Text();

    // What is there is whole; the damaged item is gone.
    const auto extracted = ListTree(work.Path());
    // Every file left must match its source exactly, so a partly written item cannot survive.
    // Fewer entries than the source confirms the damaged one is gone, and the library is removed
    // even though extraction failed.
    for (const auto& entry : extracted) {
        const auto source = SourceTree().find(entry.first);
        ASSERT_TRUE(source != SourceTree().end()) << Narrow(entry.first);
        ExpectSameFile(source->second, entry.second, entry.first);
    }
    EXPECT_LT(extracted.size(), SourceTree().size());
    EXPECT_FALSE(scratch::Exists(work / L"7z.dll"));
}

TEST(ToolsArchiveTest, ItemsWhosePathsLeaveTheOutputFolderAreRefusedAndFailTheExtraction)
{
    // The work folder sits inside a folder the test owns, so items that climb one or two levels up
    // land where the test can look.
    scratch::Folder outer{L"varnix-escape"};
    const std::wstring work = outer / L"work";
    ASSERT_TRUE(::CreateDirectoryW(work.c_str(), nullptr));
    LogCapture log;

    // Each refused item is logged five times below, once per attempt: a refusal fails the
    // extraction and the whole unpacking is retried.
    EXPECT_FALSE(ExtractFixture(L"escape.7z", work));

    // GetFullPathNameW resolves "C:evil4.txt" against the current folder on drive C, which is
    // where a drive-relative item would have landed.
    wchar_t driveRelative[MAX_PATH] = {};
    ::GetFullPathNameW(L"C:evil4.txt", MAX_PATH, driveRelative, nullptr);
    // Checked places: the outer folder for the ".." items; the root of drive C and the root of the
    // work folder's drive (its first three characters, such as "D:\"); the drive-relative target;
    // and the work folder itself, since the drive-relative name must not be written there either.
    for (const std::wstring& path :
         {outer / L"evil.txt", outer / L"evil2.txt", std::wstring(L"C:\\evil3.txt"), work.substr(0, 3) + L"evil3.txt",
          std::wstring(driveRelative), work + L"\\evil4.txt"})
        EXPECT_FALSE(scratch::Exists(path)) << Narrow(path);
    // The library hands out paths with Windows separators.
    for (const char* name : {"..\\evil.txt", "tools\\..\\..\\evil2.txt", "\\evil3.txt", "C:evil4.txt"})
        EXPECT_EQ(log.Count(std::string("Refused the archive item \"") + name + "\""), 5) << name;
    // The other items still arrive.
    EXPECT_EQ(scratch::ReadBytes(work + L"\\tools\\payload.bin"), SourceTree().at(L"tools\\payload.bin").bytes);
}

struct ItemPathCase {
    const wchar_t* item;
    const wchar_t* expected;   // null: refused
};

class ResolveArchiveItemPathTest : public ::testing::TestWithParam<ItemPathCase> {};

// On refusal the output string must keep its earlier text, so no partly built path comes back.
TEST_P(ResolveArchiveItemPathTest, KeepsItemsStrictlyInsideTheOutputFolder)
{
    CString full = L"untouched";
    const bool accepted = ResolveArchiveItemPath(L"C:\\out\\", GetParam().item, full);
    if (GetParam().expected) {
        EXPECT_TRUE(accepted);
        EXPECT_STREQ(full.GetString(), GetParam().expected);
    } else {
        EXPECT_FALSE(accepted);
        EXPECT_STREQ(full.GetString(), L"untouched");
    }
}

// Both separators become backslashes and "." steps are dropped. Refused: any ".." that leaves or
// reaches the folder itself ("tools/.." resolves to the output folder), rooted, UNC and drive
// paths, a colon naming a stream, and empty or "." names. Strictly inside means the output folder
// itself is no valid target.
INSTANTIATE_TEST_SUITE_P(
    ToolsArchive, ResolveArchiveItemPathTest,
    ::testing::Values(ItemPathCase{L"xldl.dll", L"C:\\out\\xldl.dll"},
                      ItemPathCase{L"tools/QEMU/hd.vmdk", L"C:\\out\\tools\\QEMU\\hd.vmdk"},
                      ItemPathCase{L"tools\\QEMU", L"C:\\out\\tools\\QEMU"},
                      ItemPathCase{L"tools/./bcd", L"C:\\out\\tools\\bcd"},
                      ItemPathCase{L"..\\evil.txt", nullptr}, ItemPathCase{L"../evil.txt", nullptr},
                      ItemPathCase{L"tools/../../evil.txt", nullptr}, ItemPathCase{L"tools/..", nullptr},
                      ItemPathCase{L"\\evil.txt", nullptr}, ItemPathCase{L"/evil.txt", nullptr},
                      ItemPathCase{L"\\\\server\\share\\evil.txt", nullptr},
                      ItemPathCase{L"C:\\evil.txt", nullptr}, ItemPathCase{L"C:evil.txt", nullptr},
                      ItemPathCase{L"tools\\bcd:stream", nullptr}, ItemPathCase{L"", nullptr},
                      ItemPathCase{L".", nullptr}));

// Names that Windows may trim or fold: whatever becomes of them, never outside.
class OddItemPathTest : public ::testing::TestWithParam<const wchar_t*> {};

// The test does not fix whether these names are accepted. When one is, the result must start with
// "C:\out\" (its seven characters, compared without case) and go beyond it.
TEST_P(OddItemPathTest, StaysStrictlyInsideWhenAccepted)
{
    CString full;
    if (ResolveArchiveItemPath(L"C:\\out\\", GetParam(), full)) {
        EXPECT_EQ(_wcsnicmp(full, L"C:\\out\\", 7), 0) << Narrow(full.GetString());
        EXPECT_GT(full.GetLength(), 7);
    }
}

INSTANTIATE_TEST_SUITE_P(ToolsArchive, OddItemPathTest,
                         ::testing::Values(L"...", L".. ", L"tools\\.. \\..\\x", L"... \\x", L"tools\\...\\..",
                                           L"tools.", L" ..", L"tools\\ "));

// A 7z.dll already present makes extraction fail. The file keeps its bytes, and the missing
// readme.txt shows no item was written.
TEST(ToolsArchiveTest, APlantedLibraryIsNeitherLoadedNorRemoved)
{
    scratch::Folder work;
    ASSERT_TRUE(scratch::WriteBytes(work / L"7z.dll", "planted"));
    EXPECT_FALSE(ExtractToolsArchive(work.Path().c_str()));
    EXPECT_EQ(scratch::ReadBytes(work / L"7z.dll"), "planted");
    EXPECT_FALSE(scratch::Exists(work / L"readme.txt"));
}

// A program without one of its resources (or without a work folder) unpacks nothing and goes on.
TEST(ToolsArchiveTest, AMissingResourceOrWorkFolderUnpacksNothing)
{
    // noLibrary and noArchive are never loaded. With either one empty, extraction fails before
    // writing anything, not even the library file.
    scratch::Folder work;
    CResourceFile library, noLibrary;
    ASSERT_TRUE(LoadSevenZipDllResource(&library, L""));
    CResourceP7z archive((work / L"7z.dll").c_str()), noArchive((work / L"7z.dll").c_str());
    ASSERT_TRUE(LoadToolsArchiveResource(&archive, L""));

    EXPECT_FALSE(ExtractArchiveWithLibrary(work.Path().c_str(), noLibrary, archive));
    EXPECT_FALSE(ExtractArchiveWithLibrary(work.Path().c_str(), library, noArchive));
    EXPECT_TRUE(ListTree(work.Path()).empty());

    const std::wstring missing = work / L"missing";
    // A missing work folder fails extraction and is not created.
    EXPECT_FALSE(ExtractToolsArchive(missing.c_str()));
    EXPECT_FALSE(scratch::Exists(missing));
}

struct SeekCase {
    UINT64 from;
    INT64 offset;
    UINT32 origin;
    HRESULT result;
    UINT64 position;   // after the call
};

class InFileStreamSeekTest : public ::testing::TestWithParam<SeekCase> {};

// Each case starts at position from. The final position is checked whatever the result, so a
// failed seek must leave the position unchanged. reported is compared only on success.
TEST_P(InFileStreamSeekTest, MovesWithinTheDataOnly)
{
    const BYTE data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The stream is freed through Release, not delete.
    InFileStream* stream = new InFileStream();
    stream->SetMemory(data, sizeof(data));
    ASSERT_EQ(stream->Seek(static_cast<INT64>(GetParam().from), STREAM_SEEK_SET, nullptr), S_OK);

    UINT64 reported = 12345;
    EXPECT_EQ(stream->Seek(GetParam().offset, GetParam().origin, &reported), GetParam().result);
    if (GetParam().result == S_OK) {
        EXPECT_EQ(reported, GetParam().position);
    }
    UINT64 position = 0;
    stream->Seek(0, STREAM_SEEK_CUR, &position);
    EXPECT_EQ(position, GetParam().position);
    stream->Release();
}

// From the end, an offset of 0 reaches the size exactly, but anything past it fails, as does a
// position below zero. Origin 3 is no STREAM_SEEK value and gives STG_E_INVALIDFUNCTION. INT64_MIN
// and INT64_MAX test that offset arithmetic which would overflow fails instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    ToolsArchive, InFileStreamSeekTest,
    ::testing::Values(SeekCase{4, 0, STREAM_SEEK_END, S_OK, 10}, SeekCase{4, -1, STREAM_SEEK_END, S_OK, 9},
                      SeekCase{4, 1, STREAM_SEEK_END, E_FAIL, 4}, SeekCase{4, 11, STREAM_SEEK_SET, E_FAIL, 4},
                      SeekCase{4, -1, STREAM_SEEK_SET, E_FAIL, 4}, SeekCase{4, 3, STREAM_SEEK_CUR, S_OK, 7},
                      SeekCase{4, -5, STREAM_SEEK_CUR, E_FAIL, 4}, SeekCase{4, 0, 3, STG_E_INVALIDFUNCTION, 4},
                      SeekCase{4, INT64_MIN, STREAM_SEEK_END, E_FAIL, 4},
                      SeekCase{4, INT64_MAX, STREAM_SEEK_CUR, E_FAIL, 4}));

// Asking for 8 bytes at position 7 of 10 gives the 3 left and S_OK. At the end a read gives 0
// bytes and still S_OK, so short reads are not errors.
TEST(InFileStreamTest, ReadNearTheEndGivesWhatIsLeftAndSucceeds)
{
    const BYTE data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    InFileStream* stream = new InFileStream();
    stream->SetMemory(data, sizeof(data));
    UINT64 size = 0;
    EXPECT_EQ(stream->GetSize(&size), S_OK);
    EXPECT_EQ(size, 10u);
    ASSERT_EQ(stream->Seek(7, STREAM_SEEK_SET, nullptr), S_OK);

    BYTE buffer[8] = {};
    UINT32 read = 99;
    EXPECT_EQ(stream->Read(buffer, sizeof(buffer), &read), S_OK);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(memcmp(buffer, data + 7, 3), 0);
    EXPECT_EQ(stream->Read(buffer, sizeof(buffer), &read), S_OK);
    EXPECT_EQ(read, 0u);
    stream->Release();
}

// The real program: its work folder gets the layout from the program's own archive, and the
// library is gone once the unpacking is done (nothing waits for it, so the test polls).
TEST(ToolsArchiveProgramTest, WorkFolderGetsTheToolsLayoutAndNoLibrary)
{
    // TEMP and TMP point at a scratch folder, so the program's work folder is the single entry
    // that appears there.
    testsupport::ScratchFolder temp;
    testsupport::RunningProgram program(L"\"" + testsupport::BuiltProgramPath(L"VarnixSim.exe") + L"\"",
                                        {L"TEMP=" + temp.Path(), L"TMP=" + temp.Path()});
    ASSERT_TRUE(program.Started());
    const HWND window = program.WaitForVisibleWindow(20000);
    ASSERT_NE(window, nullptr);
    const auto entries = temp.Entries();
    ASSERT_EQ(entries.size(), 1u);
    const std::wstring work = temp.Path() + L"\\" + entries[0];

    auto isFolder = [](const std::wstring& path) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    bool laidOut = false;
    // Polls every 50 ms for up to 20 seconds. The unsigned tick difference stays correct across a
    // GetTickCount wraparound.
    for (DWORD start = ::GetTickCount(); !laidOut && ::GetTickCount() - start < 20000; ::Sleep(50)) {
        laidOut = isFolder(work + L"\\download") && isFolder(work + L"\\tools") &&
                  isFolder(work + L"\\tools\\QEMU") && !scratch::Exists(work + L"\\7z.dll");
    }
    EXPECT_TRUE(laidOut);

    ::PostMessageW(window, WM_CLOSE, 0, 0);
    // exitCode starts at 1, so an exit code that was never filled in fails the zero check.
    DWORD exitCode = 1;
    EXPECT_TRUE(program.WaitForExit(20000, &exitCode));
    EXPECT_EQ(exitCode, 0u);
}

}  // namespace
