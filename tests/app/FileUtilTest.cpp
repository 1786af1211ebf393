// Copy and move result codes, tree deletion, forced deletion, the recursive listing, sizes,
// version texts and text-encoding detection, on real files in a scratch folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include "app/util/FileUtil.h"
#include "tests/support/FolderLink.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Utf8Text.h"

namespace {

using scratch::Exists;
using scratch::ReadBytes;
using scratch::WriteBytes;

// Copies exactly GetLength() characters into a std::wstring, so CString values can be compared
// with wide literals and used as map keys in EXPECT_EQ.
std::wstring ToWide(const CString& text)
{
    return std::wstring(text.GetString(), text.GetLength());
}

// gtest failure messages take narrow text, so paths are turned into UTF-8 here before they are
// streamed.
std::string ToUtf8(const CString& text)
{
    return testtext::Utf8(ToWide(text));
}

// Each test gets its own scratch::Folder, and every helper takes a path relative to it, joined
// with the folder's operator/.
class FileUtilTest : public ::testing::Test {
protected:
    std::wstring At(const std::wstring& relative) const { return m_folder / relative; }
    // The result of CreateDirectoryW is ignored, so a folder that could not be made shows up only
    // in the assertions that follow.
    void MakeFolder(const std::wstring& relative) const { ::CreateDirectoryW(At(relative).c_str(), nullptr); }
    // The ASSERT returns from this helper only, not from the calling test. The message narrows
    // each wide character to one byte, which is readable only for ASCII names.
    void MakeFile(const std::wstring& relative, const std::string& bytes) const
    {
        ASSERT_TRUE(WriteBytes(At(relative), bytes)) << std::string(relative.begin(), relative.end());
    }

    scratch::Folder m_folder;
};

// Both operations share their checks; each row runs against a fresh layout:
//   src.txt ("new"), old.txt ("old"), dir\ (a folder), blocker (a file where a folder should be).
struct TransferCase {
    // Streamed into every failure of the row, so a table loop still tells which case failed.
    const char* name;
    const wchar_t* source;
    const wchar_t* target;
    bool overwrite;     // copy: fail-if-exists clear; move: MOVEFILE_REPLACE_EXISTING
    // The kTransfer* code that CopyFileToPath and MoveFileToPath must both return for this row.
    int expected;
    const wchar_t* landed;   // where "new" must be afterwards, or null
};

// Rows are run by both the copy and the move test. "missing source, even with a missing target
// folder" expects kTransferSourceMissing even though the nowhere folder is also absent. "target
// folder cannot be created" fails because blocker is a file, so blocker\sub cannot become a
// folder. Both folder spellings, "dir" and "dir\", put the file at dir\src.txt.
const TransferCase kTransferCases[] = {
    {"missing source, even with a missing target folder", L"absent.txt", L"nowhere\\x.txt", true,
     kTransferSourceMissing, nullptr},
    {"source is a folder", L"dir", L"copy", true, kTransferSourceIsFolder, nullptr},
    {"existing target kept", L"src.txt", L"old.txt", false, kTransferTargetExists, nullptr},
    {"existing target replaced", L"src.txt", L"old.txt", true, kTransferDone, L"old.txt"},
    {"missing target folders are created", L"src.txt", L"a\\b\\c.txt", false, kTransferDone, L"a\\b\\c.txt"},
    {"target folder cannot be created", L"src.txt", L"blocker\\sub\\c.txt", true, kTransferNoTargetFolder, nullptr},
    {"folder target with backslash receives the file inside", L"src.txt", L"dir\\", true, kTransferDone,
     L"dir\\src.txt"},
    {"folder target without backslash receives the file inside", L"src.txt", L"dir", true, kTransferDone,
     L"dir\\src.txt"},
};

// The layout every row starts from, in a folder of its own.
class TransferLayout {
public:
    // The write results are not checked. A broken layout surfaces as wrong result codes in the
    // rows.
    TransferLayout()
    {
        WriteBytes(At(L"src.txt"), "new");
        WriteBytes(At(L"old.txt"), "old");
        ::CreateDirectoryW(At(L"dir").c_str(), nullptr);
        WriteBytes(At(L"blocker"), "x");
    }
    std::wstring At(const std::wstring& relative) const { return m_folder / relative; }

private:
    scratch::Folder m_folder;
};

// Each row gets a fresh TransferLayout, so a file that an earlier row copied or moved cannot
// change a later row's result.
TEST(TransferTest, CopyResultCodes)
{
    for (const TransferCase& c : kTransferCases) {
        const TransferLayout files;
        // The third argument of CopyFileToPath is fail-if-exists, the inverse of overwrite. For
        // "existing target kept", overwrite is false, so TRUE is passed and kTransferTargetExists
        // is expected.
        EXPECT_EQ(c.expected, CopyFileToPath(files.At(c.source).c_str(), files.At(c.target).c_str(), !c.overwrite))
            << c.name;
        if (c.landed) {
            EXPECT_EQ("new", ReadBytes(files.At(c.landed))) << c.name;
        }
        // This is checked on every row, failures included, so no copy path may touch the source.
        EXPECT_EQ("new", ReadBytes(files.At(L"src.txt"))) << c.name << ": a copy keeps its source";
        // Only the row that refuses an existing target shows that old.txt still holds "old". Other
        // failure rows have no target to look at.
        if (c.expected == kTransferTargetExists) {
            EXPECT_EQ("old", ReadBytes(files.At(c.target))) << c.name;
        }
    }
}

// Move rows run against the same table. The source must be gone only where a file landed; failing
// rows assert nothing about src.txt.
TEST(TransferTest, MoveResultCodes)
{
    for (const TransferCase& c : kTransferCases) {
        const TransferLayout files;
        // A copy passes overwrite as a BOOL, while a move passes it as a MoveFileEx-style flag
        // word, zero for keep.
        const DWORD flags = c.overwrite ? MOVEFILE_REPLACE_EXISTING : 0;
        EXPECT_EQ(c.expected, MoveFileToPath(files.At(c.source).c_str(), files.At(c.target).c_str(), flags)) << c.name;
        if (c.landed) {
            EXPECT_EQ("new", ReadBytes(files.At(c.landed))) << c.name;
            EXPECT_FALSE(Exists(files.At(L"src.txt"))) << c.name << ": a move takes its source away";
        }
        if (c.expected == kTransferTargetExists) {
            EXPECT_EQ("old", ReadBytes(files.At(c.target))) << c.name;
        }
    }
}

// Holding a file open with share mode 0 makes any other open of it fail while the handle lives.
// That turns otherwise valid calls into platform failures, reported as kTransferFailed.
TEST(TransferTest, FailedPlatformCallGivesZeroButKeepsTheCreatedFolders)
{
    const TransferLayout files;
    // A target held open without sharing cannot be replaced.
    const HANDLE heldTarget =
        ::CreateFileW(files.At(L"old.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Without the handle, the calls below would succeed and prove nothing, so the test stops here.
    ASSERT_NE(INVALID_HANDLE_VALUE, heldTarget);
    EXPECT_EQ(kTransferFailed, CopyFileToPath(files.At(L"src.txt").c_str(), files.At(L"old.txt").c_str(), FALSE));
    EXPECT_EQ(kTransferFailed,
              MoveFileToPath(files.At(L"src.txt").c_str(), files.At(L"old.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    ::CloseHandle(heldTarget);

    // The missing folders of a target are made before the copy itself is tried.
    const HANDLE heldSource =
        ::CreateFileW(files.At(L"src.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, heldSource);
    // The locked source makes the copy itself fail. Yet made\here must exist afterwards, which
    // shows the target folders are created first and are not removed when the copy fails.
    EXPECT_EQ(kTransferFailed,
              CopyFileToPath(files.At(L"src.txt").c_str(), files.At(L"made\\here\\x.txt").c_str(), FALSE));
    ::CloseHandle(heldSource);
    EXPECT_TRUE(::PathIsDirectoryW(files.At(L"made\\here").c_str()));
}

// The tree mixes a read-only file, a hidden-and-system file and a read-only folder. The read-only
// flag is set on sub only after its files exist, since setting attributes replaces them all.
TEST_F(FileUtilTest, DeleteDirectoryTreeRemovesReadOnlyAndHiddenEntries)
{
    MakeFolder(L"tree");
    MakeFolder(L"tree\\sub");
    MakeFolder(L"tree\\sub\\deeper");
    MakeFile(L"tree\\a.txt", "a");
    MakeFile(L"tree\\sub\\readonly.txt", "r");
    MakeFile(L"tree\\sub\\deeper\\hidden.txt", "h");
    ::SetFileAttributesW(At(L"tree\\sub\\readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    ::SetFileAttributesW(At(L"tree\\sub\\deeper\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    ::SetFileAttributesW(At(L"tree\\sub").c_str(), FILE_ATTRIBUTE_READONLY);

    // Returning true is not enough; the tree itself must be gone too.
    EXPECT_TRUE(DeleteDirectoryTree(At(L"tree").c_str()));
    EXPECT_FALSE(Exists(At(L"tree")));
}

// A trailing backslash and a folder with nothing inside are both accepted and end with the folder
// removed.
TEST_F(FileUtilTest, DeleteDirectoryTreeAcceptsTrailingBackslashAndEmptyFolder)
{
    MakeFolder(L"empty");
    EXPECT_TRUE(DeleteDirectoryTree(At(L"empty\\").c_str()));
    EXPECT_FALSE(Exists(At(L"empty")));
}

// A plain file, a missing path and a null pointer all give false, and the file keeps its contents.
TEST_F(FileUtilTest, DeleteDirectoryTreeRefusesFilesAndMissingPaths)
{
    MakeFile(L"plain.txt", "keep");
    EXPECT_FALSE(DeleteDirectoryTree(At(L"plain.txt").c_str()));
    EXPECT_EQ("keep", ReadBytes(At(L"plain.txt")));
    EXPECT_FALSE(DeleteDirectoryTree(At(L"absent").c_str()));
    EXPECT_FALSE(DeleteDirectoryTree(nullptr));
}

TEST_F(FileUtilTest, DeleteDirectoryTreeStopsAtFirstEntryThatCannotGo)
{
    MakeFolder(L"tree");
    MakeFile(L"tree\\held.txt", "h");
    // Share mode 0 keeps held.txt from being deleted until the handle is closed.
    const HANDLE held = ::CreateFileW(At(L"tree\\held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_FALSE(DeleteDirectoryTree(At(L"tree").c_str()));
    ::CloseHandle(held);
    // Checked after the handle is released, so the file still being there shows the failed call
    // did not delete it.
    EXPECT_TRUE(Exists(At(L"tree\\held.txt")));
}

TEST_F(FileUtilTest, DeleteDirectoryTreeRemovesLinkNotWhatItPointsAt)
{
    MakeFolder(L"outside");
    MakeFile(L"outside\\precious.txt", "p");
    MakeFolder(L"tree");
    // Folder links came with Vista; the program's headers are XP's.
    using CreateLinkFunction = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
    // CreateSymbolicLinkW is looked up at run time. The double cast goes through a plain
    // function-pointer type to turn the GetProcAddress result into the exact signature.
    const auto createLink = reinterpret_cast<CreateLinkFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CreateSymbolicLinkW")));
    const DWORD kDirectoryLink = 0x1;  // SYMBOLIC_LINK_FLAG_DIRECTORY
    // The test is skipped when the function is missing, when creating the link fails, or when the
    // result is not a reparse point, so the deletion below is only tried on a real folder link.
    if (!createLink || !createLink(At(L"tree\\link").c_str(), At(L"outside").c_str(), kDirectoryLink) ||
        !(::GetFileAttributesW(At(L"tree\\link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "folder links cannot be made here";

    // The link inside the tree goes with the tree, but outside\precious.txt must keep "p". The
    // link is removed without its target being emptied.
    EXPECT_TRUE(DeleteDirectoryTree(At(L"tree").c_str()));
    EXPECT_FALSE(Exists(At(L"tree")));
    EXPECT_EQ("p", ReadBytes(At(L"outside\\precious.txt")));
}

// A null path and a folder both give false, and the folder survives. A missing file counts as
// success. A file with read-only, hidden and system set is still deleted.
TEST_F(FileUtilTest, DeleteFileForce)
{
    MakeFolder(L"dir");
    MakeFile(L"locked.txt", "x");
    ::SetFileAttributesW(At(L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);

    EXPECT_FALSE(DeleteFileForce(nullptr));
    EXPECT_FALSE(DeleteFileForce(At(L"dir").c_str()));
    EXPECT_TRUE(Exists(At(L"dir")));
    EXPECT_TRUE(DeleteFileForce(At(L"absent.txt").c_str()));
    EXPECT_TRUE(DeleteFileForce(At(L"locked.txt").c_str()));
    EXPECT_FALSE(Exists(At(L"locked.txt")));
}

// Three files are added to an array that already holds one entry, so 4 entries prove the array is
// appended to and not cleared. The empty folder adds nothing, and the zero-byte file is listed
// with size 0.
TEST_F(FileUtilTest, FindFilesRecursiveAppendsEveryFileWithItsSize)
{
    MakeFolder(L"root");
    MakeFolder(L"root\\sub");
    MakeFolder(L"root\\sub\\empty");
    MakeFile(L"root\\one.txt", "1");
    MakeFile(L"root\\sub\\two.bin", std::string(5000, 'x'));
    MakeFile(L"root\\sub\\zero", "");

    CFilePathInfoArray files;
    _File_PATH_INFO earlier;
    earlier.strFilePath = L"earlier";
    earlier.nFileSize = 7;
    files.Add(earlier);
    FindFilesRecursive(At(L"root").c_str(), files);

    ASSERT_EQ(4, files.GetSize());
    EXPECT_EQ(L"earlier", ToWide(files[0].strFilePath)) << "the array is not emptied first";
    // Collected into a map, so the comparison does not depend on the order in which the walk
    // returns files.
    std::map<std::wstring, ULONGLONG> found;
    for (INT_PTR i = 1; i < files.GetSize(); ++i)
        found[ToWide(files[i].strFilePath)] = files[i].nFileSize;
    const std::map<std::wstring, ULONGLONG> expected = {
        {At(L"root\\one.txt"), 1}, {At(L"root\\sub\\two.bin"), 5000}, {At(L"root\\sub\\zero"), 0}};
    EXPECT_EQ(expected, found);
}

// A desktop with two links back into itself and one to a folder beside it, as a user's profile
// had them: each file is listed once and no link is followed (the walk never ended before).
TEST_F(FileUtilTest, FindFilesRecursiveFollowsNoFolderLink)
{
    MakeFolder(L"desk");
    MakeFolder(L"desk\\sub");
    MakeFolder(L"outside");
    MakeFile(L"desk\\a.txt", "a");
    MakeFile(L"desk\\sub\\b.txt", "bb");
    MakeFile(L"outside\\far.txt", "far");
    // The link targets are relative: desk\loop and desk\sub\loop2 lead back into desk, and
    // desk\away leads to outside.
    folderlink::Links links;
    if (!links.Make(At(L"desk\\loop"), L".") || !links.Make(At(L"desk\\sub\\loop2"), L"..") ||
        !links.Make(At(L"desk\\away"), L"..\\outside"))
        GTEST_SKIP() << "folder links cannot be made here";

    // A walk that follows a link back up does not end by itself: a late stop ends it, and the
    // list then shows it.
    std::atomic<bool> stop{false};
    std::atomic<bool> walked{false};
    // The watchdog polls every 100 ms, up to 600 times (about 60 s), and then sets stop. If the
    // walk returns first, walked ends the loop early. stop is then set after the walk is over and
    // has no effect.
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !walked; ++i)
            ::Sleep(100);
        stop = true;
    });
    CFilePathInfoArray files;
    FindFilesRecursive(At(L"desk").c_str(), files, &stop);
    // Set only once FindFilesRecursive has returned, so the watchdog can finish without waiting
    // out the 60 s.
    walked = true;
    // The thread must be joined before it is destroyed, or std::thread's destructor terminates the
    // process. It also uses stop and walked by reference.
    watchdog.join();

    // Exactly a.txt and b.txt. A walk through loop or loop2 would list them again, and one through
    // away would add far.txt. The message shows the last path found to tell which link was
    // followed.
    ASSERT_EQ(2, files.GetSize()) << "the last file found: "
                                  << (files.GetSize() ? ToUtf8(files[files.GetSize() - 1].strFilePath) : "");
    std::map<std::wstring, ULONGLONG> found;
    for (INT_PTR i = 0; i < files.GetSize(); ++i)
        found[ToWide(files[i].strFilePath)] = files[i].nFileSize;
    const std::map<std::wstring, ULONGLONG> expected = {{At(L"desk\\a.txt"), 1}, {At(L"desk\\sub\\b.txt"), 2}};
    EXPECT_EQ(expected, found);
}

// With stop already true on entry, not even the single file in root is listed.
TEST_F(FileUtilTest, FindFilesRecursiveListsNothingOnceAskedToStop)
{
    MakeFolder(L"root");
    MakeFile(L"root\\one.txt", "1");
    const std::atomic<bool> stop{true};
    CFilePathInfoArray files;
    FindFilesRecursive(At(L"root").c_str(), files, &stop);
    EXPECT_EQ(0, files.GetSize());
}

// A missing file also gives 0, so callers cannot tell it apart from an empty one by the size
// alone.
TEST_F(FileUtilTest, GetFileSize64)
{
    MakeFile(L"f.bin", std::string(12345, 'z'));
    EXPECT_EQ(12345u, GetFileSize64(At(L"f.bin").c_str()));
    EXPECT_EQ(0u, GetFileSize64(At(L"absent").c_str()));
}

TEST_F(FileUtilTest, GetFileVersionTextGivesTheProductVersion)
{
    // The probe's file version is 1.2.3.4 and its product version 6.21.10.8.
    EXPECT_EQ(L"6.21.10.8", ToWide(GetFileVersionText((scratch::ProgramFolder() + L"\\ProcessProbe.exe").c_str())));
    // Starts with the executable mark but is no real program, so like a missing file or a folder
    // it has no version resource and gives an empty text.
    MakeFile(L"plain.exe", "MZ not really");
    MakeFolder(L"dir");
    EXPECT_EQ(L"", ToWide(GetFileVersionText(At(L"plain.exe").c_str())));
    EXPECT_EQ(L"", ToWide(GetFileVersionText(At(L"absent.exe").c_str())));
    EXPECT_EQ(L"", ToWide(GetFileVersionText(At(L"dir").c_str())));
}

// Each character adds three bytes, so n characters give 3n bytes of valid UTF-8.
std::string Utf8Chinese(size_t characters)
{
    std::string text;
    for (size_t i = 0; i < characters; ++i)
        text += "\xE4\xB8\xAD";   // U+4E2D
    return text;
}

// Every row rewrites the same text.txt and must yield its expected kEncoding* value. Row "a
// character across byte 500": "a" takes offset 0, and character 166 takes offsets 499 to 501. Row
// "bad byte after 64 KiB": 30000 characters take 90000 bytes, past 65536, before the stray byte.
// Empty and pure-ASCII text count as ANSI, not UTF-8. A lone 0xFF is half of a UTF-16 mark, so it
// gives ANSI. A file ending after two of three bytes of a character also gives ANSI.
TEST_F(FileUtilTest, DetectTextEncoding)
{
    const struct {
        const char* name;
        std::string bytes;
        int expected;
    } cases[] = {
        {"UTF-16 LE mark", std::string("\xFF\xFE" "a\0", 4), kEncodingUtf16Le},
        {"UTF-16 BE mark", std::string("\xFE\xFF\0a", 4), kEncodingUtf16Be},
        {"UTF-8 mark", "\xEF\xBB\xBF[s]", kEncodingUtf8Bom},
        {"UTF-8 without mark", "[s]\r\nname=" + Utf8Chinese(3), kEncodingUtf8},
        {"ANSI", "caf\xE9", kEncodingAnsi},
        {"empty", "", kEncodingAnsi},
        {"pure ASCII", "[section]\r\nkey=value\r\n", kEncodingAnsi},
        {"a lone mark byte", "\xFF", kEncodingAnsi},
        // The whole text decides, however far into it the first non-ASCII byte stands.
        {"UTF-8 after 600 ASCII bytes", std::string(600, 'a') + "\r\nname=Windows 10 " + Utf8Chinese(2), kEncodingUtf8},
        {"UTF-8 after 100000 ASCII bytes", std::string(100000, 'a') + Utf8Chinese(1), kEncodingUtf8},
        {"ANSI after 600 ASCII bytes", std::string(600, 'a') + "\xE9", kEncodingAnsi},
        {"a character across byte 500", "a" + Utf8Chinese(200), kEncodingUtf8},
        {"UTF-8 start, bad byte after 500", "a" + Utf8Chinese(200) + "\xE9", kEncodingAnsi},
        {"UTF-8 start, bad byte after 64 KiB", Utf8Chinese(30000) + "\xE9", kEncodingAnsi},
        {"file ends inside a character", "a" + Utf8Chinese(3) + "\xE4\xB8", kEncodingAnsi},
        {"broken sequence near the start", "ab\xE4\xB8z" + Utf8Chinese(200), kEncodingAnsi},
    };
    for (const auto& c : cases) {
        MakeFile(L"text.txt", c.bytes);
        EXPECT_EQ(c.expected, DetectTextEncoding(At(L"text.txt").c_str())) << c.name;
    }
    // A missing file has its own result, separate from every encoding.
    EXPECT_EQ(kEncodingUnreadable, DetectTextEncoding(At(L"absent.txt").c_str()));
}

// TRUE needs at least one multi-byte sequence and no broken one. Empty text and pure ASCII give
// FALSE, and so does a null pointer even when a length of 3 is passed.
TEST(IsUtf8TextTest, Cases)
{
    const struct {
        std::string bytes;
        BOOL expected;
    } cases[] = {
        {"", FALSE},
        {"plain ascii", FALSE},
        {"caf\xC3\xA9", TRUE},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", TRUE},
        {"\xF0\x9F\x98\x80", TRUE},
        {"\x80", FALSE},              // continuation with nothing to continue
        {"caf\xC3", FALSE},           // sequence left open
        {"\xC3" "A", FALSE},          // lead followed by no continuation
        {"\xE4\xBD" "A", FALSE},
        {"\xFC\x80\x80\x80\x80\x80", TRUE},   // the old six-byte form still counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, IsUtf8Text(c.bytes.data(), static_cast<int>(c.bytes.size()))) << c.bytes;
    EXPECT_FALSE(IsUtf8Text(nullptr, 3));
}

}  // namespace
