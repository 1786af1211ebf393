// The simulated machine reads a volume's files through its drive letter right after the letter
// moved to another partition's folder (a swapped stick, partitions put in another order): a letter
// relinked leads to its new folder as soon as the call returns, never to the one before, and a
// letter taken away leads nowhere.
#include <gtest/gtest.h>
#include "disk/WineDriveLinks.h"
#include "tests/support/ScratchFolder.h"

namespace {

TEST(WineDriveLinksTest, ALetterLeadsToItsNewFolderAsSoonAsTheCallReturns)
{
    scratch::Folder root(L"varnix-links");
    const std::wstring folders[] = {root.Path() + L"\\first", root.Path() + L"\\second"};
    const char* const names[] = {"first", "second"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(::CreateDirectoryW(folders[i].c_str(), nullptr));
        scratch::WriteBytes(folders[i] + L"\\which.txt", names[i]);
    }
    for (int relink = 0; relink < 20; ++relink) {
        ASSERT_TRUE(LinkDriveLetter(L"K:", folders[relink % 2].c_str(), true)) << "relink " << relink;
        EXPECT_EQ(names[relink % 2], scratch::ReadBytes(L"K:\\which.txt")) << "relink " << relink;
    }
    ASSERT_TRUE(UnlinkDriveLetter(L"K:"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(L"K:\\which.txt"));
}

}  // namespace
