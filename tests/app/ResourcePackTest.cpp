// The resource pack: base64, the in-memory file, UTF-8 decoding, the OEM values and the pack
// that the build generates (every skin the program loads must be in it).
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "app/crypto/Base64.h"
#include "app/pack/ResourceFile.h"
#include "app/pack/ResourcePack.h"
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"

namespace {

// Base64DecodeRaw returns the decoded byte count or -1, and Base64DecodeString rewrites its
// argument in place. Each row runs through both, so they must agree. Both an error row and the
// empty text must leave the string empty.
TEST(Base64, DecodesOnlyStrictText)
{
    // Padding is accepted only at the end and only up to two '=', and each length must be a
    // multiple of 4, as the error rows show.
    const struct {
        const char* text;
        int length;            // -1 for an error
        const char* bytes;
    } cases[] = {
        {"", 0, ""},
        {"TWFu", 3, "Man"},
        {"TWE=", 2, "Ma"},
        {"TQ==", 1, "M"},
        {"TWFuTWFu", 6, "ManMan"},
        {"+/+/", 3, "\xFB\xFF\xBF"},
        {"TWF", -1, nullptr},           // shorter than 4
        {"TWFuT", -1, nullptr},         // not a multiple of 4
        {"TW=u", -1, nullptr},          // "=" inside
        {"T===", -1, nullptr},          // three pads
        {"TWFu\r\nTWFu", -1, nullptr},  // a line break
        {"TW u", -1, nullptr},          // a blank
        {"TW-u", -1, nullptr},          // URL alphabet
    };
    for (const auto& expected : cases) {
        const int length = static_cast<int>(strlen(expected.text));
        // Holds length/4*3 bytes plus two: 5 bytes for "TWFu" and 2 for the empty text, so data()
        // has room even when nothing decodes.
        std::vector<unsigned char> output(length / 4 * 3 + 2);
        EXPECT_EQ(expected.length, Base64DecodeRaw(output.data(), expected.text, length)) << expected.text;
        // Bytes are compared only when some were expected; an error row checks just the -1.
        if (expected.length > 0) {
            EXPECT_EQ(0, memcmp(expected.bytes, output.data(), expected.length)) << expected.text;
        }

        std::string text(expected.text);
        Base64DecodeString(text);
        EXPECT_EQ(expected.length > 0 ? std::string(expected.bytes, expected.length) : std::string(), text)
            << expected.text;
    }
}

// Reads advance a position, and a zero-length read reports how many bytes remain. Seek returns the
// new position, or -1 when it would leave the range 0 to the size. Origin 0 counts from the start,
// 1 from the current position and 2 from the end.
TEST(ResourceFile, ReadAndSeekWithinTheData)
{
    char data[] = "0123456789";
    CResourceFile file;
    char buffer[16] = {};
    // Before Attach, Read gives 0 and Seek gives -1.
    EXPECT_EQ(0, file.Read(buffer, 4));      // nothing loaded
    EXPECT_EQ(-1, file.Seek(0, 0));
    // TRUE marks the stack buffer as borrowed, as the decrypt test below also does for its own
    // array.
    ASSERT_TRUE(file.Attach(data, 10, TRUE));

    EXPECT_EQ(4, file.Read(buffer, 4));
    EXPECT_EQ(0, memcmp(buffer, "0123", 4));
    // 4 of the 10 bytes have been read, so 6 remain.
    EXPECT_EQ(6, file.Read(nullptr, 0));     // what is left; the position stays
    EXPECT_EQ(6, file.Read(buffer, 100));
    EXPECT_EQ(0, memcmp(buffer, "456789", 6));
    buffer[0] = 'x';
    EXPECT_EQ(0, file.Read(buffer, 4));
    // Read zeroes the buffer first, so with the position at the end the 'x' still becomes 0.
    EXPECT_EQ('\0', buffer[0]);              // cleared even when nothing is read

    // From the end: 10 - 1 = 9.
    EXPECT_EQ(9, file.Seek(-1, 2));
    // 11 lies past the 10-byte end, so the call fails and, as the next check shows, the position
    // stays at 9.
    EXPECT_EQ(-1, file.Seek(11, 0));
    EXPECT_EQ(9, file.Position());
    // From 9, -10 would reach -1 and is refused; -5 lands on 4.
    EXPECT_EQ(-1, file.Seek(-10, 1));
    EXPECT_EQ(4, file.Seek(-5, 1));
    EXPECT_EQ(10, file.Seek(10, 7));         // an unknown origin counts from the start
    EXPECT_EQ(0, file.SeekToBegin());
    EXPECT_EQ(10, file.SeekToEnd());
}

// An empty file gives null from CopyData and Detach. Attach refuses a null pointer and a zero
// size.
TEST(ResourceFile, CopyDetachAndClose)
{
    CResourceFile file;
    EXPECT_EQ(nullptr, file.CopyData());
    EXPECT_EQ(nullptr, file.Detach());
    EXPECT_FALSE(file.Attach(nullptr, 5, FALSE));
    // Attached with FALSE, so until Detach the file holds this malloc'd block.
    char* owned = static_cast<char*>(malloc(3));
    memcpy(owned, "abc", 3);
    EXPECT_FALSE(file.Attach(owned, 0, FALSE));
    ASSERT_TRUE(file.Attach(owned, 3, FALSE));

    // The copy is a separate block that the caller releases with free.
    char* copy = static_cast<char*>(file.CopyData());
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("abc", copy);               // two zero bytes follow the data
    free(copy);

    // After Detach the caller owns the bytes: Close must not free them.
    EXPECT_EQ(owned, file.Detach());
    // Close after Detach leaves an unloaded file of size 0, while owned still holds its bytes.
    file.Close();
    EXPECT_FALSE(file.IsLoaded());
    EXPECT_EQ(0, file.Size());
    EXPECT_EQ('a', owned[0]);
    free(owned);
}

// Neither an id that is not in the module nor a null name loads anything, and the file stays
// unloaded.
TEST(ResourceFile, MissingResourceFailsToLoad)
{
    CResourceFile file;
    EXPECT_FALSE(file.LoadFromResource(nullptr, MAKEINTRESOURCEW(4242), L"BINARY"));
    EXPECT_FALSE(file.LoadFromResource(nullptr, nullptr, L"BINARY"));
    EXPECT_FALSE(file.IsLoaded());
}

// Only the decipher direction is tested, on one 8-byte block, against the vector in the comment
// above.
TEST(ResourceDecrypt, XteaDeciphersThePublishedVector)
{
    // Key 000102...0F, plain 4142434445464748 gives 497df3d072612cb5 (big-endian words).
    const DWORD key[4] = {0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F};
    DWORD block[2] = {0x497DF3D0, 0x72612CB5};
    // Deciphers in place: both words are overwritten with the plain block.
    XteaDecipherBlock(block, key);
    EXPECT_EQ(0x41424344u, block[0]);
    EXPECT_EQ(0x45464748u, block[1]);
}

// Decrypt needs a loaded file. It then holds the result in a buffer of its own and keeps the size
// at 10, although 10 is not a multiple of the 8-byte block.
TEST(ResourceDecrypt, DecryptKeepsTheSizeOfTheData)
{
    const DWORD key[4] = {1, 2, 3, 4};
    char data[11] = "0123456789";
    CResourceDecrypt file;
    // Nothing is attached yet, so Decrypt returns FALSE.
    EXPECT_FALSE(file.Decrypt(data, 10, key));   // not loaded
    ASSERT_TRUE(file.Attach(data, 10, TRUE));
    ASSERT_TRUE(file.Decrypt(data, 10, key));
    EXPECT_EQ(10, file.Size());
    // Data() no longer points at the input, so the result lives elsewhere.
    EXPECT_NE(static_cast<const void*>(data), static_cast<const void*>(file.Data()));
    EXPECT_STREQ("0123456789", data);            // the borrowed bytes are left alone
}

// The digest bytes 90 01 50 98, read as a little-endian word, give 0x98500190. The other three
// words follow the same way, e.g. 3c d2 4f b0 gives 0xB04FD23C.
TEST(ResourceDecrypt, PasswordKeyIsItsMd5Digest)
{
    DWORD key[4] = {};
    ASSERT_TRUE(PasswordToKey(L"abc", key));   // MD5 900150983cd24fb0d6963f7d28e17f72
    EXPECT_EQ(0x98500190u, key[0]);
    EXPECT_EQ(0xB04FD23Cu, key[1]);
    EXPECT_EQ(0x7D3F96D6u, key[2]);
    EXPECT_EQ(0x727FE128u, key[3]);
}

// The published XTEA encipher, as the tool that enciphers a deployment's resources does it.
void XteaEncipher(BYTE* bytes, size_t length, const DWORD key[4])
{
    // Only whole 8-byte blocks are enciphered, and a shorter tail is left as it is. Words are read
    // with memcpy in the machine's byte order.
    for (size_t offset = 0; offset + 8 <= length; offset += 8) {
        DWORD v0, v1, sum = 0;
        memcpy(&v0, bytes + offset, 4);
        memcpy(&v1, bytes + offset + 4, 4);
        // 32 cycles. The sum is stepped by 0x9E3779B9 between the two half-updates, so v1 uses the
        // stepped sum and key word (sum >> 11) & 3.
        for (int round = 0; round < 32; ++round) {
            v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
            sum += 0x9E3779B9;
            v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
        }
        memcpy(bytes + offset, &v0, 4);
        memcpy(bytes + offset + 4, &v1, 4);
    }
}

// A 16-byte plain text is enciphered under the key from "secret", and LoadResourcePack must give
// the plain bytes back. With an empty password the same bytes are taken without deciphering, and
// Data() is the string's own buffer.
TEST(ResourceDecrypt, PackLoadedWithAPasswordIsDeciphered)
{
    // sizeof counts the terminator, so the text is exactly two blocks and nothing stays
    // unenciphered.
    const char plain[] = "sixteen bytes!!";   // 16 with its terminator
    DWORD key[4];
    ASSERT_TRUE(PasswordToKey(L"secret", key));
    std::string pack(plain, sizeof(plain));
    XteaEncipher(reinterpret_cast<BYTE*>(&pack[0]), pack.size(), key);

    CResourceFile target;
    ASSERT_TRUE(LoadResourcePack(&target, pack, L"secret"));
    ASSERT_EQ(16, target.Size());
    EXPECT_EQ(0, memcmp(plain, target.Data(), 16));

    CResourceFile borrowed;
    ASSERT_TRUE(LoadResourcePack(&borrowed, pack, L""));
    EXPECT_EQ(reinterpret_cast<const BYTE*>(pack.data()), borrowed.Data());
}

// Utf8ToUtf16 returns the number of UTF-16 units written, or -1. Code points above U+FFFF become
// surrogate pairs. Over-long forms, values above U+10FFFF, stray continuations, five-byte leads
// and cut or broken sequences are refused.
TEST(Utf8ToUtf16, DecodesAndRefusesInvalidForms)
{
    const struct {
        const char* bytes;
        int result;
        std::vector<wchar_t> units;
    } cases[] = {
        {"", 0, {}},
        {"Az", 2, {L'A', L'z'}},
        {"\xC3\xA9", 1, {0xE9}},
        {"\xE4\xB8\xAD", 1, {0x4E2D}},
        {"\xF0\x9F\x98\x80", 2, {0xD83D, 0xDE00}},
        {"\xF4\x8F\xBF\xBF", 2, {0xDBFF, 0xDFFF}},    // U+10FFFF
        {"\xC0\x80", -1, {}},                         // over-long NUL
        {"\xC1\xBF", -1, {}},
        {"\xE0\x80\xAF", -1, {}},                     // over-long 3-byte
        {"\xF0\x8F\xBF\xBF", -1, {}},                 // over-long 4-byte
        {"\xF4\x90\x80\x80", -1, {}},                 // above U+10FFFF
        {"\x80", -1, {}},                             // continuation without a lead
        {"\xF8\x88\x80\x80\x80", -1, {}},             // five-byte lead
        {"\xE4\xB8", -1, {}},                         // cut by the end
        {"\xE4\x41\xAD", -1, {}},                     // wrong continuation
    };
    for (const auto& expected : cases) {
        // Room for 8 units, more than any row needs. Only the expected units are compared, so an
        // error row checks just the -1.
        wchar_t output[8] = {};
        const int count = static_cast<int>(strlen(expected.bytes));
        ASSERT_EQ(expected.result, Utf8ToUtf16(expected.bytes, count, output, 8)) << expected.bytes;
        for (size_t i = 0; i < expected.units.size(); ++i)
            EXPECT_EQ(expected.units[i], output[i]);
    }
}

// Decoding stops before a character whose units would pass the capacity and returns the units
// written so far.
TEST(Utf8ToUtf16, StopsWhenTheNextCharacterDoesNotFit)
{
    wchar_t output[3] = {};
    // After 'a' and 'b' only one unit is left, too few for the surrogate pair, so the result is 2.
    EXPECT_EQ(2, Utf8ToUtf16("ab\xF0\x9F\x98\x80", 6, output, 3));   // the pair needs two units
    // Capacity 3 takes "abc" and drops "def".
    EXPECT_EQ(3, Utf8ToUtf16("abcdef", 6, output, 3));
    // Zero capacity writes nothing and returns 0.
    EXPECT_EQ(0, Utf8ToUtf16("abc", 3, output, 0));
}

// Valid UTF-8 is converted directly. The expectation for invalid input is built with
// MultiByteToWideChar under CP_THREAD_ACP, so the test holds whatever the thread's code page is.
TEST(Utf8ToCStringW, FallsBackToTheAnsiCodePage)
{
    EXPECT_STREQ(L"\x4E2D\x6587", Utf8ToCStringW(CStringA("\xE4\xB8\xAD\xE6\x96\x87")).GetString());
    EXPECT_STREQ(L"", Utf8ToCStringW(CStringA()).GetString());
    // Invalid UTF-8 reads in the thread's code page.
    const char ansi[] = "caf\xE9";
    wchar_t expected[8] = {};
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, ansi, 4, expected, 8);
    EXPECT_STREQ(expected, Utf8ToCStringW(CStringA(ansi)).GetString());
}

// ---------------------------------------------------------------------------------------------
// OEM values

const wchar_t* const kOemKeys[] = {L"OemDirName", L"OemPrefix", L"OemshortPrefix", L"usblablenormal",
                                   L"usblableshort", L"faqlink", L"homepagelink", L"FlagMarkstr",
                                   L"PersonalKey", L"WorldKey", L"Peboottitle", L"qqinfo"};

// SetUp fills this with the addresses of theApp's twelve members in the order of kOemKeys.
// NoTextChangesNothing can then compare each member with its key name.
CString* OemMembers[12];

class OemValues : public ::testing::Test {
protected:
    // Sets every member to its own key name, so a member that still holds its name afterwards was
    // not touched by the read.
    void SetUp() override
    {
        CString* members[] = {&theApp.m_strOemDirName, &theApp.m_strOemPrefix, &theApp.m_strOemshortPrefix,
                              &theApp.m_strUsblablenormal, &theApp.m_strUsblableshort, &theApp.m_strFaqlink,
                              &theApp.m_strHomepagelink, &theApp.m_strFlagMarkstr, &theApp.m_strPersonalKey,
                              &theApp.m_strWorldKey, &theApp.m_strPeboottitle, &theApp.m_strQqinfo};
        for (int i = 0; i < 12; ++i) {
            OemMembers[i] = members[i];
            *members[i] = kOemKeys[i];
        }
    }
    // Hands the raw bytes and their length to ReadOemValuesFromText on theApp.
    static void Read(const std::string& bytes)
    {
        ReadOemValuesFromText(theApp, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()));
    }
};

// An [info] section in UTF-8 with CRLF line ends; Utf8WithAndWithoutMark also reads it with the
// bytes EF BB BF in front.
const char kUtf8Ini[] =
    "[info]\r\n"
    "OemDirName=\xE8\xA3\x85\xE6\x9C\xBA\r\n"   // 装机
    "oemprefix=vx\r\n"                           // key names in any case
    "OemshortPrefix=v\r\n"
    "usblablenormal=VX-BOOT\r\n"
    "usblableshort=VX\r\n"
    "faqlink=http://127.0.0.1/faq\r\n"
    "homepagelink=http://127.0.0.1/\r\n"
    "FlagMarkstr=[vx]\r\n"
    "PersonalKey=p\r\n"
    "Peboottitle=\r\n"                           // empty: empties the member
    "qqinfo=q\r\n";                              // no WorldKey

// The text must read the same with and without the UTF-8 mark. SetUp runs again before each pass,
// so the second pass also starts from the key names.
TEST_F(OemValues, Utf8WithAndWithoutMark)
{
    for (const std::string& text : {std::string(kUtf8Ini), "\xEF\xBB\xBF" + std::string(kUtf8Ini)}) {
        SetUp();
        Read(text);
        EXPECT_STREQ(L"\x88C5\x673A", theApp.m_strOemDirName.GetString());
        EXPECT_STREQ(L"vx", theApp.m_strOemPrefix.GetString());
        EXPECT_STREQ(L"VX-BOOT", theApp.m_strUsblablenormal.GetString());
        EXPECT_STREQ(L"http://127.0.0.1/faq", theApp.m_strFaqlink.GetString());
        EXPECT_STREQ(L"p", theApp.m_strPersonalKey.GetString());
        EXPECT_STREQ(L"WorldKey", theApp.m_strWorldKey.GetString());   // missing: its own name
        EXPECT_STREQ(L"", theApp.m_strPeboottitle.GetString());
        EXPECT_STREQ(L"q", theApp.m_strQqinfo.GetString());
    }
}

// Text that starts with the bytes FF FE is not decoded as UTF-16. The test only checks that the
// prefix does not come out as "vx".
TEST_F(OemValues, Utf16WithMarkIsReadAsAnsiAndComesOutWrong)
{
    std::string text("\xFF\xFE", 2);
    // Each ASCII character is followed by a zero byte, which forms little-endian UTF-16 units.
    for (const char* c = "[info]\r\nOemPrefix=vx\r\n"; *c; ++c) {
        text += *c;
        text += '\0';
    }
    Read(text);
    EXPECT_STRNE(L"vx", theApp.m_strOemPrefix.GetString());
}

// Neither empty text nor text without an [info] section changes a member, so all twelve still hold
// their key names.
TEST_F(OemValues, NoTextChangesNothing)
{
    Read(std::string());
    Read("[other]\r\nOemPrefix=vx\r\n");
    for (int i = 0; i < 12; ++i)
        EXPECT_STREQ(kOemKeys[i], OemMembers[i]->GetString());
}

// GBK bytes are read through the ANSI code page, so the check runs only where that page is 936 and
// is skipped elsewhere.
TEST_F(OemValues, GbkTextUnderCodePage936)
{
    if (::GetACP() != 936)
        GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not 936 (the cp936 run of this test covers it)";
    Read("[info]\r\nPeboottitle=\xCE\xAC\xBB\xA4\r\n");   // 维护 in GBK
    EXPECT_STREQ(L"\x7EF4\x62A4", theApp.m_strPeboottitle.GetString());
}

// ---------------------------------------------------------------------------------------------
// The pack the build made

const wchar_t* const kSkinNames[] = {
#include "SkinNames.inc"
};

class BuiltPack : public ::testing::Test {
protected:
    // Loads the build's pack into theApp once, before the first test of the suite.
    static void SetUpTestSuite() { LoadResourcePackAtStartup(theApp); }
};

TEST_F(BuiltPack, HoldsTheOemValues)
{
    // ReadPackEntry returns a block the caller releases with free and puts its size in the out
    // parameter. The oeminfo entry must contain an [info] section.
    ASSERT_TRUE(theApp.m_resourcePack.IsLoaded());
    int size = 0;
    BYTE* bytes = theApp.ReadPackEntry(L"res/oeminfo", &size);
    ASSERT_NE(nullptr, bytes);
    EXPECT_NE(nullptr, strstr(reinterpret_cast<char*>(bytes), "[info]"));
    free(bytes);

    // Any case, or only the end of the name, finds it too.
    for (const wchar_t* name : {L"RES/OEMINFO", L"oeminfo"}) {
        bytes = theApp.ReadPackEntry(name, &size);
        EXPECT_NE(nullptr, bytes);
        free(bytes);
    }
}

TEST_F(BuiltPack, HoldsEverySkinTheProgramLoads)
{
    // Each name listed in SkinNames.inc must be found and must begin with the PNG signature or the
    // GIF89a header.
    for (const wchar_t* name : kSkinNames) {
        int size = 0;
        BYTE* bytes = theApp.ReadPackEntry(name, &size);
        ASSERT_NE(nullptr, bytes) << "missing skin";
        // The size bounds keep memcmp inside the entry: more than 8 bytes for a PNG and more than
        // 6 for a GIF.
        const bool png = size > 8 && memcmp(bytes, "\x89PNG", 4) == 0;
        const bool gif = size > 6 && memcmp(bytes, "GIF89a", 6) == 0;
        EXPECT_TRUE(png || gif);
        free(bytes);
    }
    // Names written with backslashes find the same entries.
    BYTE* bytes = theApp.ReadPackEntry(L"res\\header.png", nullptr);
    EXPECT_NE(nullptr, bytes);
    free(bytes);
}

// A miss returns null and sets the size to 0, overwriting the 7 put there. A null name finds
// nothing, and neither does an overlong name.
TEST_F(BuiltPack, UnknownAndOverlongNamesFindNothing)
{
    int size = 7;
    EXPECT_EQ(nullptr, theApp.ReadPackEntry(L"res/nothing-like-this.png", &size));
    EXPECT_EQ(0, size);
    EXPECT_EQ(nullptr, theApp.ReadPackEntry(nullptr, &size));
    // 300 'x's followed by a real entry name; this lookup still finds nothing, although a name
    // that is only the end of an entry name finds it.
    const std::wstring longName = std::wstring(300, L'x') + L"res/header.png";
    EXPECT_EQ(nullptr, theApp.ReadPackEntry(longName.c_str(), &size));
}

// Four threads each look up a different entry 40 times at once. Every result must be non-null and
// of the size measured first on this thread, so concurrent lookups must not mix up their results.
TEST_F(BuiltPack, LookupsFromManyThreadsStayApart)
{
    const wchar_t* const names[] = {L"res/header.png", L"res/oeminfo", L"res/Loading.gif", L"res/next1.png"};
    int expectedSizes[4];
    for (int i = 0; i < 4; ++i) {
        // One lookup per name records the expected size, and the block is released at once.
        free(theApp.ReadPackEntry(names[i], &expectedSizes[i]));
        ASSERT_GT(expectedSizes[i], 0);
    }
    // Atomic because all four threads may count at the same time.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 40; ++round) {
                int size = 0;
                BYTE* bytes = theApp.ReadPackEntry(names[i], &size);
                if (!bytes || size != expectedSizes[i])
                    ++failures;
                free(bytes);
            }
        });
    }
    // Joining before the check makes sure every round has finished.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures);
}

}  // namespace
