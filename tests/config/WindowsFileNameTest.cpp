// Which names from the server can be one plain file in the download folder, and when two names
// reach the same file.
#include <gtest/gtest.h>
#include <string>
#include "app/config/WindowsFileName.h"

namespace {

// Replaces every character outside printable ASCII (codes 32 to 126) with '?', so that gtest trace
// lines stay readable; for example L"a\tb.gho" becomes "a?b.gho" and each CJK character becomes
// one '?'.
std::string Describe(const std::wstring& name)
{
    std::string text;
    for (wchar_t c : name)
        text += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    return text;
}

// Each row is checked with no folder and no room asked, so only the name itself decides the fault.
// Near misses such as COM10, CONSOLE, AUXILIARY and com.gho must pass, while a device word
// followed by a dot or by blanks before the dot (nul.tar.gz, NUL .txt) must not. The superscript
// digit in COM¹ counts like a plain one.
TEST(WindowsFileNameTest, NamesTable)
{
    const struct {
        std::wstring name;
        FileNameFault fault;
    } cases[] = {
        {L"win10_64.gho", FileNameFault::None},
        {L"万能网卡驱动.exe", FileNameFault::None},
        {L"a.b.c", FileNameFault::None},
        {L" leading blank.gho", FileNameFault::None},
        {L"COM10.gho", FileNameFault::None},
        {L"CONSOLE.gho", FileNameFault::None},
        {L"AUXILIARY", FileNameFault::None},
        {L"com.gho", FileNameFault::None},
        {L"my~file.gho", FileNameFault::None},
        {L"long_name~1.gho", FileNameFault::None},   // too long for a short name
        {L"A~1.HTML", FileNameFault::None},
        // devices, with or without an extension, in any case
        {L"COM1.gho", FileNameFault::DeviceName},
        {L"AUX", FileNameFault::DeviceName},
        {L"NUL", FileNameFault::DeviceName},
        {L"CON", FileNameFault::DeviceName},
        {L"LPT1", FileNameFault::DeviceName},
        {L"PRN.iso", FileNameFault::DeviceName},
        {L"con.txt", FileNameFault::DeviceName},
        {L"Com9", FileNameFault::DeviceName},
        {L"lpt0.dat", FileNameFault::DeviceName},
        {L"COM\u00B9.gho", FileNameFault::DeviceName},
        {L"nul.tar.gz", FileNameFault::DeviceName},
        {L"NUL .txt", FileNameFault::DeviceName},
        {L"CONIN$", FileNameFault::DeviceName},
        {L"conout$.dat", FileNameFault::DeviceName},
        {L"CLOCK$", FileNameFault::DeviceName},
        // the platform drops trailing dots and spaces
        {L"tools.dat.", FileNameFault::TrailingDotOrSpace},
        {L"tools.dat ", FileNameFault::TrailingDotOrSpace},
        {L"tools.dat. .", FileNameFault::TrailingDotOrSpace},
        {L".", FileNameFault::TrailingDotOrSpace},
        // wildcards, quotes, pipes, angle brackets and control characters
        {L"*.gho", FileNameFault::BadCharacter},
        {L"a?.gho", FileNameFault::BadCharacter},
        {L"a<b.gho", FileNameFault::BadCharacter},
        {L"a>b.gho", FileNameFault::BadCharacter},
        {L"a\"b.gho", FileNameFault::BadCharacter},
        {L"a|b.gho", FileNameFault::BadCharacter},
        {L"a\tb.gho", FileNameFault::BadCharacter},
        {std::wstring(L"a\x01" L"b.gho"), FileNameFault::BadCharacter},
        {L"a\x1f", FileNameFault::BadCharacter},
        // out of the folder
        {L"..\\evil.gho", FileNameFault::LeavesFolder},
        {L"a/b.gho", FileNameFault::LeavesFolder},
        {L"C:evil.gho", FileNameFault::LeavesFolder},
        {L"file.gho:stream", FileNameFault::LeavesFolder},
        {L"..", FileNameFault::LeavesFolder},
        // another file's generated short name
        {L"WIN10_~1.GHO", FileNameFault::ShortNameForm},
        {L"tools~12", FileNameFault::ShortNameForm},
        {L"a~1.txt", FileNameFault::ShortNameForm},
        {L"", FileNameFault::Empty},
        {std::wstring(255, L'n'), FileNameFault::None},
        {std::wstring(256, L'n'), FileNameFault::TooLong},
    };
    // SCOPED_TRACE tags any failure with the readable name, so a failing row can be found in the
    // long table.
    for (const auto& c : cases) {
        SCOPED_TRACE(Describe(c.name));
        // Both sides are cast to int so that EXPECT_EQ can print the enum. The check is called a
        // second time only to stream the readable description of the fault it actually returned.
        EXPECT_EQ(static_cast<int>(CheckWindowsFileName(c.name.c_str(), CString(), 0)), static_cast<int>(c.fault))
            << Describe(DescribeFileNameFault(CheckWindowsFileName(c.name.c_str(), CString(), 0)));
    }
}

// The folder is 3 + 197 = 200 characters, so a 46-character name reaches 260, one past the 259
// that fits. With no room asked, the same name only totals 247 and passes, which shows the room is
// added to the folder and the name.
TEST(WindowsFileNameTest, ThePathMustFitWithTheRoomAsked)
{
    const CString folder = (L"C:\\" + std::wstring(197, L'f')).c_str();   // 200 characters
    const CString fits(std::wstring(45, L'n').c_str());                        // 200 + 1 + 45 + 13 = 259
    const CString tooLong(std::wstring(46, L'n').c_str());
    EXPECT_EQ(CheckWindowsFileName(fits, folder, 13), FileNameFault::None);
    EXPECT_EQ(CheckWindowsFileName(tooLong, folder, 13), FileNameFault::TooLong);
    EXPECT_EQ(CheckWindowsFileName(tooLong, folder, 0), FileNameFault::None);
}

// Names count as one file when they differ only by letter case, including Latin and Cyrillic
// letters, or by trailing dots and spaces. A leading blank or a missing last letter keeps them
// apart.
TEST(WindowsFileNameTest, KeysIgnoreCaseAndWhatThePlatformDrops)
{
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    } cases[] = {
        {L"tools.dat", L"TOOLS.DAT", true},
        {L"tools.dat", L"tools.dat.", true},
        {L"tools.dat", L"tools.dat ", true},
        {L"Tools.Dat", L"tools.dat. . ", true},
        {L"\u00E4rger.gho", L"\u00C4RGER.GHO", true},
        {L"\u0436.iso", L"\u0416.ISO", true},
        {L"万能网卡驱动.exe", L"万能网卡驱动.EXE", true},
        {L"tools.dat", L"tools.da", false},
        {L"tools.dat", L" tools.dat", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Describe(c.a) + " / " + Describe(c.b));
        EXPECT_EQ(FileNameKey(c.a) == FileNameKey(c.b), c.same);
    }
}

}  // namespace
