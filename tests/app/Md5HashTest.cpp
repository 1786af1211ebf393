// MD5 of texts, memory blocks and files: known answers, the output formats, the progress fields
// and the files that give no digest. Expected digests were computed outside this code
// (RFC 1321's test suite; Python's hashlib for the patterned files).
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <string>
#include <thread>
#include "app/crypto/Md5Hash.h"
#include "tests/support/ScratchFolder.h"

namespace {

std::string Narrow(const CString& text)
{
    // Digests are ASCII, so narrowing through CStringA is exact.
    return std::string(CStringA(text).GetString());
}

// Bytes (i * 7 + 3) mod 256: no run of equal blocks, so a block read twice or skipped shows.
std::string PatternBytes(size_t length)
{
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xff);
    return bytes;
}

struct KnownAnswer {
    const char* text;
    const char* digest;
};

const KnownAnswer kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5HashTest, TextKindGivesTheRfc1321Digests)
{
    for (const KnownAnswer& row : kRfc1321Suite) {
        // A new CMd5Hash for each row keeps earlier results out of the next row.
        CMd5Hash hash;
        hash.m_nSourceKind = CMd5Hash::kSourceText;
        hash.m_nOutputFormat = CMd5Hash::kFormatLowerHex;
        hash.m_strSourceText = row.text;
        EXPECT_EQ(row.digest, Narrow(hash.GetDigestText())) << '"' << row.text << '"';
        // GetDigestText also leaves its result in m_strLastDigest.
        EXPECT_EQ(row.digest, Narrow(hash.m_strLastDigest)) << '"' << row.text << '"';

        // The 16 raw bytes are formatted here on their own, 32 digits plus the closing zero, so
        // the raw digest is checked apart from the output format.
        char raw[33] = {};
        for (int i = 0; i < 16; ++i)
            sprintf(raw + 2 * i, "%02x", hash.m_rawDigest[i]);
        EXPECT_STREQ(row.digest, raw) << '"' << row.text << '"';
    }
}

TEST(Md5HashTest, MemoryKindDigestsEveryByteOfTheBlock)
{
    // The block holds a zero at index 1 and a 0xFF byte. The digest must follow m_nMemoryLength,
    // since stopping at the zero would hash only "a".
    const char block[] = {'a', '\0', 'b', '\xff'};
    CMd5Hash hash;
    hash.m_nSourceKind = CMd5Hash::kSourceMemory;
    hash.m_nOutputFormat = CMd5Hash::kFormatLowerHex;
    hash.m_pMemoryBlock = block;
    hash.m_nMemoryLength = sizeof(block);
    EXPECT_EQ("0dd4df5b5be53b9566c53387ec9a7bac", Narrow(hash.GetDigestText()));
}

TEST(Md5HashTest, OutputFormats)
{
    // The pair formats put a blank after every byte, the last one included, making 16 × 3 = 48
    // characters.
    const struct {
        int format;
        const char* text;
    } rows[] = {
        {CMd5Hash::kFormatLowerHex, "900150983cd24fb0d6963f7d28e17f72"},
        {CMd5Hash::kFormatLowerHexPairs, "90 01 50 98 3c d2 4f b0 d6 96 3f 7d 28 e1 7f 72 "},
        {CMd5Hash::kFormatUpperHex, "900150983CD24FB0D6963F7D28E17F72"},
        {CMd5Hash::kFormatUpperHexPairs, "90 01 50 98 3C D2 4F B0 D6 96 3F 7D 28 E1 7F 72 "},
    };
    for (const auto& row : rows) {
        CMd5Hash hash;
        hash.m_nSourceKind = CMd5Hash::kSourceText;
        hash.m_strSourceText = L"abc";
        hash.m_nOutputFormat = row.format;
        EXPECT_EQ(row.text, Narrow(hash.GetDigestText())) << "format " << row.format;
    }
}

TEST(Md5HashTest, DefaultsAreUpperCaseHexOfAFile)
{
    scratch::Folder folder;
    ASSERT_TRUE(scratch::WriteBytes(folder / L"abc.txt", "abc"));
    // Only the path is set, so the source kind and format are the defaults: a file, in upper-case
    // hex.
    CMd5Hash hash;
    hash.m_strFilePath = (folder / L"abc.txt").c_str();
    EXPECT_EQ("900150983CD24FB0D6963F7D28E17F72", Narrow(hash.GetDigestText()));
}

TEST(Md5HashTest, OtherAlgorithmComputesNothing)
{
    CMd5Hash hash;
    hash.m_nSourceKind = CMd5Hash::kSourceText;
    hash.m_strSourceText = L"abc";
    hash.m_strLastDigest = L"stale";
    // Any value other than the default algorithm gives an empty result and also clears the stale
    // m_strLastDigest.
    hash.m_nAlgorithm = 4;
    EXPECT_TRUE(hash.GetDigestText().IsEmpty());
    EXPECT_TRUE(hash.m_strLastDigest.IsEmpty());
}

// Sizes around the 8192-byte read block, and many blocks with a short one at the end.
const struct {
    size_t size;
    const char* digest;
} kFileSizes[] = {
    {1, "8666683506aacd900bbd5a74ac4edf68"},
    {8191, "fc6c8718763831b0632d955e9c4edd7f"},
    {8192, "e7d9befc38280c62a9fa40eae7633c90"},
    {8193, "4240ffc639e2b72d71ab671c0c39cf7e"},
    {3 * 1048576 + 5, "88fa70d4a9d46da8b3561f475f808424"},
};

TEST(Md5HashTest, FilesAreDigestedWholeAndProgressEndsAtTheSize)
{
    scratch::Folder folder;
    for (const auto& row : kFileSizes) {
        const std::wstring path = folder / (L"f" + std::to_wstring(row.size));
        ASSERT_TRUE(scratch::WriteBytes(path, PatternBytes(row.size)));

        CMd5Hash hash;
        hash.m_nSourceKind = CMd5Hash::kSourceFile;
        hash.m_nOutputFormat = CMd5Hash::kFormatLowerHex;
        hash.m_strFilePath = path.c_str();
        EXPECT_EQ(row.digest, Narrow(hash.GetDigestText())) << row.size;
        // Once the digest is done, the size and bytes-done counters both equal the file's length,
        // and the busy flag is clear again.
        EXPECT_EQ(static_cast<LONGLONG>(row.size), hash.m_nFileSize.load()) << row.size;
        EXPECT_EQ(static_cast<LONGLONG>(row.size), hash.m_nBytesDone.load()) << row.size;
        EXPECT_FALSE(hash.m_bBusy.load()) << row.size;

        // GetFileMd5Hex gives upper-case hex, so the lower-case table value is raised before the
        // comparison.
        CString upper = CString(row.digest).MakeUpper();
        EXPECT_EQ(Narrow(upper), Narrow(GetFileMd5Hex(path.c_str()))) << row.size;
    }
}

// The empty text has a digest; an empty file has none (an empty download is never "verified").
TEST(Md5HashTest, EmptyTextHasADigestButAnEmptyFileHasNone)
{
    scratch::Folder folder;
    const std::wstring path = folder / L"empty.bin";
    ASSERT_TRUE(scratch::WriteBytes(path, ""));

    CMd5Hash text;
    text.m_nSourceKind = CMd5Hash::kSourceText;
    // m_strSourceText is left empty, so this is the digest of no bytes.
    EXPECT_EQ("D41D8CD98F00B204E9800998ECF8427E", Narrow(text.GetDigestText()));

    CMd5Hash file;
    file.m_strFilePath = path.c_str();
    // The preset 99 shows that an empty file resets the bytes-done counter to 0.
    file.m_nBytesDone = 99;
    EXPECT_TRUE(file.GetDigestText().IsEmpty());
    EXPECT_EQ(0, file.m_nBytesDone.load());
    EXPECT_FALSE(file.m_bBusy.load());
    EXPECT_TRUE(GetFileMd5Hex(path.c_str()).IsEmpty());
}

// Each of these gives an empty text and leaves the busy flag clear, so a progress thread ends.
TEST(Md5HashTest, FilesWithoutADigest)
{
    scratch::Folder folder;
    ASSERT_TRUE(scratch::WriteBytes(folder / L"locked.bin", "abc"));
    // A share mode of 0 makes every other open of the file fail while this handle stays open.
    const HANDLE lock = ::CreateFileW((folder / L"locked.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                      nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    ::CreateDirectoryW((folder / L"sub").c_str(), nullptr);

    const struct {
        const char* name;
        std::wstring path;
    } rows[] = {
        {"missing file", folder / L"absent.bin"},
        {"missing folder", folder / L"nowhere\\absent.bin"},
        {"a folder", folder / L"sub"},
        {"opened elsewhere without sharing", folder / L"locked.bin"},
    };
    for (const auto& row : rows) {
        CMd5Hash hash;
        hash.m_strFilePath = row.path.c_str();
        EXPECT_TRUE(hash.GetDigestText().IsEmpty()) << row.name;
        EXPECT_FALSE(hash.m_bBusy.load()) << row.name;
        EXPECT_TRUE(GetFileMd5Hex(row.path.c_str()).IsEmpty()) << row.name;
    }
    ::CloseHandle(lock);
}

TEST(Md5HashTest, EmptyPathTouchesNoCounter)
{
    CMd5Hash hash;
    // The preset values show that an empty path returns before either counter is touched.
    hash.m_nFileSize = 5;
    hash.m_nBytesDone = 7;
    EXPECT_TRUE(hash.GetDigestText().IsEmpty());
    EXPECT_EQ(5, hash.m_nFileSize.load());
    EXPECT_EQ(7, hash.m_nBytesDone.load());
    EXPECT_TRUE(GetFileMd5Hex(L"").IsEmpty());
    // A null path is accepted and gives an empty result.
    EXPECT_TRUE(GetFileMd5Hex(nullptr).IsEmpty());
}

// A page's progress thread polls while the digest runs on another thread: it must see the
// check busy with the bytes done growing within the size, then see it end.
TEST(Md5HashTest, ProgressIsVisibleWhileAFileIsRead)
{
    // 48 MiB is 6144 read blocks, long enough for the watcher to sample the counter in the middle
    // of the read.
    const size_t size = 48 * 1048576;
    scratch::Folder folder;
    const std::wstring path = folder / L"big.bin";
    ASSERT_TRUE(scratch::WriteBytes(path, PatternBytes(size)));

    CMd5Hash hash;
    hash.m_strFilePath = path.c_str();
    std::atomic<bool> watching(true);
    bool sawBusy = false;
    bool sawPart = false;   // between nothing and everything: progress moves during the read
    bool withinSize = true;
    bool growing = true;
    // The plain bools are written only by the watcher and read after join(), which orders those
    // writes before the reads.
    std::thread watcher([&] {
        LONGLONG last = 0;
        while (watching) {
            if (hash.m_bBusy) {
                sawBusy = true;
                const LONGLONG done = hash.m_nBytesDone;
                sawPart = sawPart || (done > 0 && done < static_cast<LONGLONG>(size));
                withinSize = withinSize && done >= 0 && done <= static_cast<LONGLONG>(size);
                // growing stays true only if each sample is at least the one before it.
                growing = growing && done >= last;
                last = done;
            }
            std::this_thread::yield();
        }
    });
    const CString digest = hash.GetDigestText();
    // The watcher is stopped once the digest returns and joined before its flags are read.
    watching = false;
    watcher.join();

    EXPECT_EQ(32, digest.GetLength());
    EXPECT_TRUE(sawBusy);
    EXPECT_TRUE(sawPart);
    EXPECT_TRUE(withinSize);
    EXPECT_TRUE(growing);
    EXPECT_EQ(static_cast<LONGLONG>(size), hash.m_nBytesDone.load());
}

}  // namespace
