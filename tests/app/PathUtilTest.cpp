// Path pieces, including the forms the shell functions treat specially.
#include <gtest/gtest.h>
#include <string>
#include "app/util/PathUtil.h"

namespace {

// Converts to std::wstring, using the stored length, so EXPECT_EQ compares and prints both sides
// as wide strings.
std::wstring ToWide(const CString& text)
{
    return std::wstring(text.GetString(), text.GetLength());
}

// The parent is everything before the last backslash. A drive root keeps its backslash, and a bare
// file name has no parent, so the result is empty.
TEST(PathUtilTest, GetParentDirectory)
{
    const struct {
        const wchar_t* path;
        const wchar_t* parent;
    } cases[] = {
        {L"C:\\a\\b.txt", L"C:\\a"},
        {L"C:\\a\\", L"C:\\a"},   // only the trailing backslash goes
        {L"C:\\a", L"C:\\"},
        {L"C:\\", L"C:\\"},
        {L"\\\\server\\share\\f.txt", L"\\\\server\\share"},
        {L"file.txt", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.parent, ToWide(GetParentDirectory(c.path))) << c.path;
}

TEST(PathUtilTest, GetParentDirectoryRefusesPathsTooLongForTheShell)
{
    // A cut copy would name a different folder, which the copy functions would then create.
    const std::wstring deep = L"C:\\" + std::wstring(250, L'd') + L"\\" + std::wstring(20, L'f');
    // The path is 274 characters, beyond what fits in MAX_PATH with its terminator, so no parent
    // is given.
    EXPECT_EQ(L"", ToWide(GetParentDirectory(deep.c_str())));
    const std::wstring longest = L"C:\\" + std::wstring(250, L'd') + L"\\f.txt";   // 259 characters
    ASSERT_EQ(259u, longest.size());
    // At 259 characters the path still fits with its terminator, so the parent comes back whole.
    EXPECT_EQ(L"C:\\" + std::wstring(250, L'd'), ToWide(GetParentDirectory(longest.c_str())));
}

// The name is what follows the last backslash, except that a trailing backslash keeps the previous
// piece, as "a\". The extension is taken from the last dot within that name, dot included, so a
// dot in a folder name is ignored.
TEST(PathUtilTest, FileNameAndExtensionParts)
{
    const struct {
        const wchar_t* path;
        const wchar_t* name;
        const wchar_t* extension;
    } cases[] = {
        {L"C:\\a\\b.tar.gz", L"b.tar.gz", L".gz"},
        {L"C:\\a.d\\noext", L"noext", L""},
        {L"plain.iso", L"plain.iso", L".iso"},
        {L"C:\\a\\", L"a\\", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, ToWide(GetFileNamePart(c.path))) << c.path;
        EXPECT_EQ(c.extension, ToWide(GetFileExtensionPart(c.path))) << c.path;
    }
}

}  // namespace
