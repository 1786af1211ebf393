// The encrypted text form against an independent RC4+MD5, on the default code page and on 936.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "app/crypto/IniCrypt.h"
#include "CryptoOracle.h"
#include "tests/support/ThreadCodePage.h"

namespace {

std::string ThreadAnsi(const wchar_t* text)
{
    // The first call passes no buffer and gets the size needed; with a length of -1 that size
    // counts the closing zero, so L"abc" gives 4.
    const int length = ::WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The bytes come from the thread's ANSI code page (CP_THREAD_ACP), which is the same
    // conversion the oracle's input has to match.
    std::string bytes(length, '\0');
    ::WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, &bytes[0], length, nullptr, nullptr);
    // This drops the closing zero that the second call wrote, so L"abc" ends as the three bytes
    // "abc". A failed conversion gives length 0 and an empty string.
    bytes.resize(length > 0 ? length - 1 : 0);
    return bytes;
}

std::wstring Wide(const CString& text)
{
    // Copying into std::wstring makes EXPECT_EQ compare the characters against a wide literal and
    // print both texts when they differ.
    return std::wstring(text.GetString());
}

TEST(CryptoOracleTest, MatchesPublishedVectors)
{
    // The oracle is checked against published vectors first, so a mismatch in a later test points
    // at EncryptToHex and not at the oracle.
    EXPECT_EQ(oracle::ToHexUpper(oracle::Md5("abc")), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(oracle::ToHexUpper(oracle::Md5("")), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(oracle::ToHexUpper(oracle::Rc4("Key", "Plaintext")), "BBF316E8D940AF0AD3");
    EXPECT_EQ(oracle::ToHexUpper(oracle::Rc4("Secret", "Attack at dawn")), "459448701A190F4FA514250A38D4");
}

// Fixed answers: they pin the format itself (the server and the installer in WinPE share it).
TEST(EncryptToHexTest, KnownAnswers)
{
    // Each plain byte becomes two upper-case hex digits: "hello" has 5 bytes and gives 10 digits.
    // The last case shows that an empty password still encrypts.
    EXPECT_STREQ(EncryptToHex(L"hello", L"Varnix-Personal-2021"), L"68B15FC32E");
    EXPECT_STREQ(EncryptToHex(L"[varnix-server-config]", L"Varnix-Personal-2021"),
                 L"5BA252DD2FB7AB02110CB5519D9C361CF3AD404F3350");
    EXPECT_STREQ(EncryptToHex(L"a", L""), L"04");
}

TEST(EncryptToHexTest, AgreesWithTheOracle)
{
    // The cases cover a single character, blanks, the characters special to ini files, a
    // 70-character text and an empty password.
    const struct {
        const wchar_t* text;
        const wchar_t* password;
    } cases[] = {
        {L"x", L"p"},
        {L"Windows 10 64bit", L"Varnix-Personal-2021"},
        {L"subos", L"WorldKey"},
        {L"a=b; [c] \"d\" \\e", L"pass word with blanks"},
        {L"0123456789012345678901234567890123456789012345678901234567890123456789", L"k"},
        {L"text", L""},
    };
    for (const auto& c : cases) {
        // Both the text and the password go to the oracle as the thread's ANSI bytes, so the
        // comparison holds on whatever code page the thread has.
        const std::string expected = oracle::EncryptedHex(ThreadAnsi(c.text), ThreadAnsi(c.password));
        // Hex digits are ASCII, so narrowing to CStringA loses nothing. The case's text is printed
        // on failure.
        EXPECT_EQ(std::string(CStringA(EncryptToHex(c.text, c.password))), expected) << CStringA(c.text);
    }
}

TEST(EncryptToHexTest, SameTextSameHexOtherPasswordOtherHex)
{
    // The result depends only on the text and the password, so the same pair gives the same hex.
    // The 16 digits are 2 × the 8 bytes of "softinfo".
    const CString first = EncryptToHex(L"softinfo", L"one");
    EXPECT_EQ(first, EncryptToHex(L"softinfo", L"one"));
    EXPECT_NE(first, EncryptToHex(L"softinfo", L"two"));
    EXPECT_EQ(first.GetLength(), 16);
}

TEST(EncryptToHexTest, HexIsUpperCaseOnly)
{
    // Codes 1..126 are all single bytes, so the text is 126 bytes and the hex is 252 digits, which
    // is plenty for a lower-case letter to show up if one were ever written.
    std::wstring text;
    for (int i = 1; i < 127; ++i)
        text += static_cast<wchar_t>(i);
    const CString hex = EncryptToHex(text.c_str(), L"upper");
    ASSERT_EQ(hex.GetLength(), 2 * 126);
    for (int i = 0; i < hex.GetLength(); ++i)
        EXPECT_TRUE(iswdigit(hex[i]) || (hex[i] >= L'A' && hex[i] <= L'F')) << i;
}

TEST(EncryptToHexTest, EmptyInEmptyOut)
{
    EXPECT_STREQ(EncryptToHex(L"", L"password"), L"");
    EXPECT_STREQ(DecryptFromHex(L"", L"password"), L"");
    // Blanks and line ends are skipped and 'z' is no digit, so no byte is left and the result is
    // empty.
    EXPECT_STREQ(DecryptFromHex(L" \r\n zz", L"password"), L"");
}

TEST(DecryptFromHexTest, RoundTrips)
{
    std::wstring longText;
    // The 1500 characters cycle through a..z. Together with the other texts this checks long
    // input, ':' and '/' in a URL, and blanks at both ends.
    for (int i = 0; i < 1500; ++i)
        longText += static_cast<wchar_t>(L'a' + i % 26);
    const wchar_t* texts[] = {L"a", L"http://127.0.0.1:18080/files/w10.gho", L"  blanks kept  ", longText.c_str()};
    for (const wchar_t* text : texts)
        EXPECT_EQ(Wide(DecryptFromHex(EncryptToHex(text, L"Varnix-World-2021"), L"Varnix-World-2021")), text);
}

TEST(DecryptFromHexTest, ToleratesLowerCaseBlanksAndLineEnds)
{
    const std::wstring hex = EncryptToHex(L"tolerant reader", L"pw").GetString();
    std::wstring loose;
    for (size_t i = 0; i < hex.size(); ++i) {
        // The digits are lowered, and after every fourth one a blank and a tab go in, or a CR LF
        // after every eighth. Digits 0-3 are followed by " \t" and digits 4-7 by "\r\n".
        loose += static_cast<wchar_t>(towlower(hex[i]));
        if (i % 4 == 3)
            loose += (i % 8 == 7) ? L"\r\n" : L" \t";
    }
    EXPECT_EQ(Wide(DecryptFromHex(loose.c_str(), L"pw")), L"tolerant reader");
}

TEST(DecryptFromHexTest, DropsAnOddLastDigit)
{
    const CString hex = EncryptToHex(L"even", L"pw");
    // The 8 digits of "even" plus "A" make 9. The odd last digit is dropped, so the result is
    // still "even".
    EXPECT_STREQ(DecryptFromHex(hex + L"A", L"pw"), L"even");
    // One digit less: the last byte is lost.
    EXPECT_STREQ(DecryptFromHex(hex.Left(hex.GetLength() - 1), L"pw"), L"eve");
}

TEST(DecryptFromHexTest, WrongPasswordGivesAnotherText)
{
    const CString hex = EncryptToHex(L"secret value", L"right");
    // This only asserts a difference: the text that the wrong key produces is not pinned.
    EXPECT_STRNE(DecryptFromHex(hex, L"wrong"), L"secret value");
}

TEST(HexToBytesTest, SkipsStrayCharactersDropsAnOddDigitAndEndsWithZero)
{
    BYTE bytes[8];
    // The 0xCC fill shows which bytes HexToBytes actually wrote.
    memset(bytes, 0xCC, sizeof(bytes));
    // '-', 'g' and ' ' are skipped, leaving the digits 0,a,F,7: that makes bytes 0x0A and 0xF7, a
    // count of 2, and a zero written after them.
    EXPECT_EQ(HexToBytes("0a-Fg 7", bytes), 2);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xF7);
    EXPECT_EQ(bytes[2], 0);
    memset(bytes, 0xCC, sizeof(bytes));
    // In "0aF" the lone F is dropped: one byte, then the zero at index 1.
    EXPECT_EQ(HexToBytes("0aF", bytes), 1);
    EXPECT_EQ(bytes[1], 0);
}

// The same checks on the zh_CN code page: the text's bytes are GBK there.
TEST(EncryptToHexTest, ChineseTextOnCodePage936)
{
    testsupport::ChineseThreadCodePage scope;
    // Active() reports whether the switch to 936 took effect; without it the expected bytes would
    // not hold.
    if (!scope.Active())
        GTEST_SKIP() << "the thread's code page cannot be set to 936 here";
    const CString hex = EncryptToHex(L"中文", L"Varnix-World-2021");
    EXPECT_STREQ(hex, L"B0B8E1EE");   // four GBK bytes D6 D0 CE C4
    // The pinned answer must also equal the oracle's result on the GBK bytes.
    EXPECT_EQ(std::string(CStringA(hex)), oracle::EncryptedHex("\xD6\xD0\xCE\xC4", "Varnix-World-2021"));
    EXPECT_STREQ(DecryptFromHex(hex, L"Varnix-World-2021"), L"中文");
    // A Chinese password is hashed as its GBK bytes too.
    EXPECT_EQ(std::string(CStringA(EncryptToHex(L"x", L"密码"))), oracle::EncryptedHex("x", "\xC3\xDC\xC2\xEB"));
}

TEST(EncryptToHexTest, ChineseTextOnTheDefaultCodePage)
{
    // The page is read only so a failure message can name it.
    const UINT codePage = testsupport::ChineseThreadCodePage::Current();
    const std::string bytes = ThreadAnsi(L"中文");
    const CString hex = EncryptToHex(L"中文", L"pw");
    // Two hex digits per byte of the code page: four bytes on a double-byte page, else the
    // page's default character for each.
    EXPECT_EQ(hex.GetLength(), static_cast<int>(2 * bytes.size())) << "code page " << codePage;
    EXPECT_EQ(std::string(CStringA(hex)), oracle::EncryptedHex(bytes, "pw"));
}

}  // namespace
