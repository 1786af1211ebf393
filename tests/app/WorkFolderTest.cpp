// The work folder is deleted with everything in it at the end, so it must be a folder that
// start-up made itself: never the program's own folder, never one that already existed.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "app/StartupSeams.h"
#include "app/util/TextUtil.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Name sources the test controls: each hands out the names of a list, then fails.
const wchar_t* const* g_names = nullptr;
bool NextListedName(wchar_t* buffer)
{
    if (!g_names || !*g_names) {
        buffer[0] = 0;
        return false;
    }
    wcscpy(buffer, *g_names++);
    return true;
}

bool FailingNameSource(wchar_t* buffer)
{
    buffer[0] = 0;   // what a failed draw leaves behind
    return false;
}

std::wstring Made(const CString& folder)
{
    return std::wstring(folder.GetString());
}

class WorkFolderTest : public ::testing::Test {
protected:
    scratch::Folder temp{L"varnix-temp"};
    scratch::Folder program{L"varnix-program"};
};

TEST_F(WorkFolderTest, FreshFolderUnderTheTemporaryFolder)
{
    EXPECT_TRUE(scratch::MakeFolder(temp / L"Taken00000"));
    const wchar_t* const names[] = {L"Taken00000", L"Fresh00001", nullptr};
    g_names = names;
    EXPECT_EQ(temp / L"Fresh00001", Made(CreateWorkFolder((temp.Path() + L"\\").c_str(), program.Path().c_str(),
                                                          NextListedName)));
    EXPECT_TRUE(program.Entries().empty());
}

TEST_F(WorkFolderTest, ProgramFolderOnlyForANewFolderInsideIt)
{
    // Five names taken under the temporary folder; the sixth is made in the program's folder.
    const wchar_t* const names[] = {L"AAAAAAAAAA", L"AAAAAAAAAA", L"AAAAAAAAAA", L"AAAAAAAAAA", L"AAAAAAAAAA",
                                    L"BBBBBBBBBB", nullptr};
    EXPECT_TRUE(scratch::MakeFolder(temp / L"AAAAAAAAAA"));
    g_names = names;
    EXPECT_EQ(program / L"BBBBBBBBBB", Made(CreateWorkFolder(temp.Path().c_str(), program.Path().c_str(),
                                                             NextListedName)));

    // No temporary folder at all.
    const wchar_t* const more[] = {L"CCCCCCCCCC", nullptr};
    g_names = more;
    EXPECT_EQ(program / L"CCCCCCCCCC", Made(CreateWorkFolder(nullptr, program.Path().c_str(), NextListedName)));
}

// The failure that once made the program's folder the work folder: no name could be drawn.
TEST_F(WorkFolderTest, NoNameNoFolder)
{
    LogCapture log;
    EXPECT_TRUE(CreateWorkFolder(temp.Path().c_str(), program.Path().c_str(), FailingNameSource).IsEmpty());
    EXPECT_TRUE(CreateWorkFolder(nullptr, program.Path().c_str(), FailingNameSource).IsEmpty());
    EXPECT_TRUE(temp.Entries().empty());
    EXPECT_TRUE(program.Entries().empty());
    EXPECT_EQ(2, log.Count("no new folder could be made")) << log.Text();
}

TEST_F(WorkFolderTest, EveryNameTakenNoFolder)
{
    EXPECT_TRUE(scratch::MakeFolder(temp / L"DDDDDDDDDD"));
    EXPECT_TRUE(scratch::MakeFolder(program / L"DDDDDDDDDD"));
    const wchar_t* const names[] = {L"DDDDDDDDDD", L"DDDDDDDDDD", L"DDDDDDDDDD", L"DDDDDDDDDD", L"DDDDDDDDDD",
                                    L"DDDDDDDDDD", L"DDDDDDDDDD", L"DDDDDDDDDD", L"DDDDDDDDDD", L"DDDDDDDDDD",
                                    nullptr};
    g_names = names;
    EXPECT_TRUE(CreateWorkFolder(temp.Path().c_str(), program.Path().c_str(), NextListedName).IsEmpty());
    // Names that would leave the parent, or are cut short, are refused too.
    const wchar_t* const odd[] = {L"..\\..\\x", L"", nullptr};
    g_names = odd;
    EXPECT_TRUE(CreateWorkFolder(temp.Path().c_str(), program.Path().c_str(), NextListedName).IsEmpty());
}

TEST_F(WorkFolderTest, TheProgramsOwnNameSourceWorks)
{
    const CString made = CreateWorkFolder(temp.Path().c_str(), program.Path().c_str(), MakeUnpredictableName);
    ASSERT_FALSE(made.IsEmpty());
    EXPECT_EQ(temp.Path() + L"\\", Made(made).substr(0, temp.Path().size() + 1));
    EXPECT_EQ(temp.Path().size() + 11, Made(made).size());
}

}  // namespace
