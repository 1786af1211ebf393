// Deciphering the server-address list: the number lists, XXTEA, and the build tool's output.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "app/config/ServerList.h"
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "CryptoOracle.h"
#include "generated/ServerListExpected.h"
#include "tests/support/ScratchFolder.h"
#include "ServerListToolFixture.h"

// Made by the build tool for these tests, under the MD5 of the key source file beside the test.
void AddToolFixtureServerList(CStringArray& list);

namespace {

// Runs SetNumberList on a cipher made from an empty key source and returns the words it parsed.
std::vector<DWORD> Words(LPCWSTR text)
{
    CTeaCipher cipher("", 0);
    cipher.SetNumberList(text);
    return cipher.words;
}

// Parsing stops at the first empty field or unusable number: 0, 4294967295 and above, a negative
// number, or a field with no leading digits. Blanks and tabs around numbers are skipped, letters
// after the digits are dropped and a leading '+' is allowed.
TEST(SetNumberListTest, ReadsUntilAnEmptyFieldOrAnUnusableNumber)
{
    const struct {
        const wchar_t* text;
        std::vector<DWORD> words;
    } cases[] = {
        {L"", {}},
        {L"7", {7}},
        {L"1, 2, 3", {1, 2, 3}},
        {L" \t12\t ,  34 ,\t56", {12, 34, 56}},
        {L"0", {}},
        {L"1, 2, 0, 3", {1, 2}},
        {L"5, , 6", {5}},
        {L"5,,6", {5}},
        {L",5", {}},
        {L"5,", {5}},
        {L"4294967296", {}},
        {L"4294967295", {}},
        {L"4294967294, 9", {4294967294u, 9}},
        {L"-1", {}},
        {L"12abc, 7", {12, 7}},
        {L"abc, 7", {}},
        {L"+8, 9", {8, 9}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Words(c.text), c.words) << CStringA(c.text);
}

// GetSubString returns field n of comma-separated text, empty past the end or for a negative n.
// ExtractSubString must fill a CString and return the expected field's length.
TEST(GetSubStringTest, FieldsBetweenSeparators)
{
    const struct {
        const wchar_t* text;
        int field;
        const wchar_t* expected;
    } cases[] = {
        {L"a,b,c", 0, L"a"}, {L"a,b,c", 1, L"b"}, {L"a,b,c", 2, L"c"}, {L"a,b,c", 3, L""},
        {L",a", 0, L""},     {L",a", 1, L"a"},    {L"", 0, L""},       {L"abc", 0, L"abc"},
        {L"a,,c", 1, L""},   {L"a,,c", 2, L"c"},  {L"a,b,", 2, L""},   {L"a", -1, L""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(GetSubString(c.text, c.field, L','), c.expected) << CStringA(c.text) << " " << c.field;
        CString field;
        EXPECT_EQ(ExtractSubString(field, c.text, c.field, L','), static_cast<int>(wcslen(c.expected)));
    }
}

// The key is the 16-byte MD5 of the source, split into four words in the machine's byte order.
// XXTEA mode and delta 0x9E3779B9 are the defaults.
TEST(CTeaCipherTest, KeyIsTheMd5OfTheSourceAsLittleEndianWords)
{
    const std::string source = "resource pack bytes";
    CTeaCipher cipher(source.data(), static_cast<int>(source.size()));
    const std::string digest = oracle::Md5(source);
    for (int i = 0; i < 4; ++i) {
        DWORD word;
        memcpy(&word, digest.data() + 4 * i, 4);
        EXPECT_EQ(cipher.key[i], word) << i;
    }
    EXPECT_EQ(cipher.mode, CTeaCipher::ModeXxtea);
    EXPECT_EQ(cipher.delta, 0x9E3779B9u);
}

// Decipher is checked against a published vector for two zero words under the zero key, then
// against an independent encoder for lengths from 2 to 200 words.
TEST(CTeaCipherTest, PublishedVectorAndOracleRoundTrips)
{
    CTeaCipher cipher("", 0);
    memset(cipher.key, 0, sizeof(cipher.key));
    // Words are set directly, without SetNumberList.
    cipher.words = {0x053704AB, 0x575D8C80};   // two zero words under the zero key
    cipher.DecipherXxtea();
    EXPECT_EQ(cipher.words, (std::vector<DWORD>{0, 0}));

    const uint32_t key[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
    memcpy(cipher.key, key, sizeof(key));
    for (size_t n : {2u, 3u, 5u, 13u, 53u, 200u}) {
        std::vector<uint32_t> plain(n);
        for (size_t i = 0; i < n; ++i)
            plain[i] = static_cast<uint32_t>(i * 2654435761u + n);
        const std::vector<uint32_t> enciphered = oracle::XxteaEncode(plain, key);
        cipher.words.assign(enciphered.begin(), enciphered.end());
        cipher.DecipherXxtea();
        EXPECT_EQ(std::vector<uint32_t>(cipher.words.begin(), cipher.words.end()), plain) << n;
    }
}

// Each deciphered word gives one character, its low 16 bits: 0xABCD0068 gives 'h', and the high
// half is dropped.
TEST(CTeaCipherTest, DecipherGivesTheLowHalfOfEachWord)
{
    const uint32_t key[4] = {1, 2, 3, 4};
    const std::vector<uint32_t> plain = {0xABCD0000u | L'h', 0x12340000u | L'\x4E2D', 0xFFFF0000u | L'!'};
    const std::vector<uint32_t> enciphered = oracle::XxteaEncode(plain, key);
    std::wstring text;
    // The words are written as decimal text joined by ", ", the form SetNumberList reads. The
    // trailing comma leaves an empty field that ends the list.
    for (uint32_t word : enciphered)
        text += std::to_wstring(word) + L", ";
    CTeaCipher cipher("", 0);
    memcpy(cipher.key, key, sizeof(key));
    cipher.SetNumberList(text.c_str());
    // Decipher must replace the old text, not append to it.
    CString result = L"left over";
    cipher.Decipher(result);
    EXPECT_STREQ(result, L"h\x4E2D!");

    // An empty list must give an empty text.
    cipher.SetNumberList(L"");
    cipher.Decipher(result);
    EXPECT_STREQ(result, L"");
}

// Each list of the build tool must parse into one word per comma-separated field and decipher to
// the address the tool was given. The key is the MD5 of the key source file beside the test
// program.
TEST(BuildToolTest, ItsListDeciphersToTheAddressesItWasGiven)
{
    CStringArray list;
    AddToolFixtureServerList(list);
    ASSERT_EQ(list.GetSize(), kToolFixtureAddressCount);
    // An empty key source would make every comparison below meaningless, so the test stops here.
    const std::string keySource = scratch::ReadBytes(scratch::ProgramFolder() + L"\\serverlist-key-source.bin");
    ASSERT_FALSE(keySource.empty());
    CTeaCipher cipher(keySource.data(), static_cast<int>(keySource.size()));
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        // Blanks after the commas, never a 0 or 4294967295 that would end the list early.
        cipher.SetNumberList(list[i]);
        int commas = 0;
        for (int k = 0; k < list[i].GetLength(); ++k)
            commas += list[i][k] == L',';
        EXPECT_EQ(static_cast<int>(cipher.words.size()), commas + 1) << i;
        CString plain;
        cipher.Decipher(plain);
        EXPECT_STREQ(plain, kToolFixtureAddresses[i]);
    }
}

// The program's own list, under the key of the pack built into it; deciphered once per run.
TEST(DecipherServerListTest, BuiltInListDeciphersOnceUnderThePackKey)
{
    // Loading the pack must come first; the list must then hold the built count of entries, not
    // yet deciphered.
    LoadResourcePackAtStartup(theApp);
    ASSERT_GT(theApp.m_resourcePack.Size(), 0);
    ASSERT_EQ(theApp.m_arrServerList.GetSize(), kBuiltServerAddressCount);
    ASSERT_FALSE(theApp.m_bServerListDeciphered);
    theApp.DecipherServerList();
    EXPECT_TRUE(theApp.m_bServerListDeciphered);
    for (int i = 0; i < kBuiltServerAddressCount; ++i)
        EXPECT_STREQ(theApp.m_arrServerList[i], kBuiltServerAddresses[i]);

    // A second call leaves the plain addresses alone.
    theApp.m_arrServerList.Add(L"12, 34");
    theApp.DecipherServerList();
    EXPECT_STREQ(theApp.m_arrServerList[kBuiltServerAddressCount], L"12, 34");
    // The entry added above is removed again, so the list is back to the built count.
    theApp.m_arrServerList.RemoveAt(kBuiltServerAddressCount);
}

TEST(DecipherServerListTest, EmptyAndBrokenEntriesGiveEmptyAddresses)
{
    // "1, 2" gives two characters, one per word whatever its values. An empty list gives empty
    // text, and so does a list whose first field has no digits.
    CTeaCipher cipher("key", 3);
    CString entry;
    cipher.SetNumberList(L"1, 2");
    cipher.Decipher(entry);
    EXPECT_EQ(entry.GetLength(), 2);
    // An empty entry gives an empty text whatever came before it.
    entry = L"";
    cipher.SetNumberList(entry);
    cipher.Decipher(entry);
    EXPECT_STREQ(entry, L"");
    entry = L"x, 1, 2";
    cipher.SetNumberList(entry);
    cipher.Decipher(entry);
    EXPECT_STREQ(entry, L"");
}

}  // namespace
