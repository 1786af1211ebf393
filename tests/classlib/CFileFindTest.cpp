/*
 * Runs CFileFind over a scratch folder that holds three files with different sizes and attributes,
 * plus one subfolder. FindFile only starts a search. Each FindNextFile makes the next entry
 * current and answers whether another entry follows. So the walking loops read an entry after
 * every call, including the one that returned FALSE.
 */
#include "classlib/CFileFind.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/ScratchFolder.h"

namespace {

class CFileFindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.Write(L"a.txt", "abc");
        m_folder.Write(L"hidden.dat", "12345");
        m_folder.Write(L"locked.iso", "");
        CreateDirectoryW(m_folder.File(L"sub").c_str(), nullptr);
        // One hidden and one read-only file give the attribute queries something to report.
        SetFileAttributesW(m_folder.File(L"hidden.dat").c_str(), FILE_ATTRIBUTE_HIDDEN);
        SetFileAttributesW(m_folder.File(L"locked.iso").c_str(), FILE_ATTRIBUTE_READONLY);
    }
    void TearDown() override
    {
        // Both files get normal attributes back, so the folder's cleanup finds nothing hidden or
        // read-only.
        SetFileAttributesW(m_folder.File(L"hidden.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesW(m_folder.File(L"locked.iso").c_str(), FILE_ATTRIBUTE_NORMAL);
    }

    scratch::Folder m_folder{L"classlib-test"};
};

struct Found {
    std::wstring path;
    ULONGLONG length;
    bool directory, hidden, readOnly, dots;
};

TEST_F(CFileFindTest, WalksAFolderWithLookAhead)
{
    CFileFind finder;
    // Keyed by name, so each entry is recorded once whatever order the search returns them in.
    std::map<std::wstring, Found> found;
    int moreAnswers = 0;
    BOOL more = finder.FindFile((m_folder.Path() + L"\\*.*").c_str());
    ASSERT_TRUE(more);
    EXPECT_STREQ(L"", finder.GetFileName());   // nothing is current before FindNextFile
    while (more) {
        more = finder.FindNextFile();
        moreAnswers += more ? 1 : 0;
        found[finder.GetFileName().GetString()] = {finder.GetFilePath().GetString(), finder.GetLength(),
                                                   finder.IsDirectory() != FALSE, finder.IsHidden() != FALSE,
                                                   finder.IsReadOnly() != FALSE, finder.IsDots() != FALSE};
    }
    // ".", "..", three files and a folder; the last entry is current after the FALSE.
    ASSERT_EQ(6u, found.size());
    // Six entries give five TRUE answers; the FALSE answer arrives with the sixth entry current.
    EXPECT_EQ(5, moreAnswers);
    EXPECT_TRUE(found[L"."].dots);
    EXPECT_TRUE(found[L".."].dots);
    EXPECT_EQ(std::wstring(m_folder.File(L"a.txt").c_str()), found[L"a.txt"].path);
    EXPECT_EQ(3u, found[L"a.txt"].length);
    EXPECT_FALSE(found[L"a.txt"].directory || found[L"a.txt"].hidden || found[L"a.txt"].readOnly);
    EXPECT_TRUE(found[L"hidden.dat"].hidden);
    EXPECT_EQ(5u, found[L"hidden.dat"].length);
    EXPECT_TRUE(found[L"locked.iso"].readOnly);
    EXPECT_TRUE(found[L"sub"].directory);
    EXPECT_FALSE(found[L"sub"].dots);
    // GetRoot reports the searched folder without the wildcard part.
    EXPECT_EQ(std::wstring(m_folder.Path()), std::wstring(finder.GetRoot()));

    EXPECT_FALSE(finder.FindNextFile());   // stays at the end
    finder.Close();
    EXPECT_STREQ(L"", finder.GetFileName());
}

TEST_F(CFileFindTest, ASingleMatchIsFoundWithAFalseAnswer)
{
    CFileFind finder;
    ASSERT_TRUE(finder.FindFile(m_folder.File(L"a.txt").c_str()));
    // A one-entry search answers FALSE on its first FindNextFile, yet that entry is current
    // afterwards.
    EXPECT_FALSE(finder.FindNextFile());
    EXPECT_STREQ(L"a.txt", finder.GetFileName());
    EXPECT_STREQ(m_folder.File(L"a.txt").c_str(), finder.GetFilePath());
    // The title is the name without its extension.
    EXPECT_STREQ(L"a", finder.GetFileTitle());
    FILETIME written = {};
    EXPECT_TRUE(finder.GetLastWriteTime(&written));
    EXPECT_NE(0u, written.dwLowDateTime | written.dwHighDateTime);
}

TEST_F(CFileFindTest, NothingFound)
{
    CFileFind finder;
    EXPECT_FALSE(finder.FindFile(m_folder.File(L"*.gho").c_str()));
    EXPECT_FALSE(finder.FindNextFile());
    // A folder that does not exist also fails. With nothing current, IsDirectory answers false.
    EXPECT_FALSE(finder.FindFile(m_folder.File(L"nowhere\\*.*").c_str()));
    EXPECT_FALSE(finder.IsDirectory());
}

TEST_F(CFileFindTest, DefaultPatternSearchesTheCurrentFolder)
{
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(m_folder.File(L"sub").c_str()));
    m_folder.Write(L"sub\\archive.tar.gz", "z");
    CFileFind finder;
    std::wstring names;
    // With no pattern, the search covers every entry of the current directory, which is sub here.
    BOOL more = finder.FindFile();
    while (more) {
        more = finder.FindNextFile();
        if (!finder.IsDots()) {
            names += finder.GetFileName().GetString();
            // Only the last extension is dropped, so the title is archive.tar.
            EXPECT_STREQ(L"archive.tar", finder.GetFileTitle());
            // The path comes back absolute even though the search started without a folder.
            EXPECT_STREQ(m_folder.File(L"sub\\archive.tar.gz").c_str(), finder.GetFilePath());
        }
    }
    finder.Close();
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(L"archive.tar.gz", names);
}

}  // namespace
