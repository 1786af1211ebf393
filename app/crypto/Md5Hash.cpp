/*
 * Computes MD5 digests over a text, a memory block or a file and gives them as hex. Md5Init,
 * Md5Update and Md5Final keep a running context: Update buffers partial 64-byte blocks and sends
 * whole ones to Md5Transform, and Final pads and appends the bit length. DigestFile reads a file
 * in fixed blocks through that context and publishes its progress into atomics that another thread
 * can read, and it can be stopped through an atomic flag. CMd5Hash::Compute picks the source from
 * m_nSourceKind, GetDigestText reformats the lower-case result, and GetFileMd5Hex digests one path
 * without progress reporting.
 */
#include "app/crypto/Md5Hash.h"
#include <shlwapi.h>
#include <cstring>

namespace {

// The round functions in the forms that need the fewest operations; G is added in two
// independent halves so its terms can be computed in parallel.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// A 32-bit left rotation; s is always between 4 and 23, so neither shift reaches 32.
#define MD5_ROTATE(a, s) (((a) << (s)) | ((a) >> (32 - (s))))
#define MD5_STEP(f, a, b, c, d, x, t, s) \
    (a) += f((b), (c), (d)) + (x) + (t); \
    (a) = MD5_ROTATE((a), (s)) + (b);
// G is (b & d) | (c & ~d). The two terms never share a set bit, so adding them gives the same
// value as OR-ing them.
#define MD5_STEP_G(a, b, c, d, x, t, s) \
    (a) += ((d) & (b)) + (x) + (t); \
    (a) += (~(d) & (c)); \
    (a) = MD5_ROTATE((a), (s)) + (b);

inline UINT32 LoadLittleEndian(const BYTE* bytes)
{
    UINT32 word;
    // memcpy avoids an unaligned or type-punned pointer read, and it gives the little-endian word
    // that MD5 expects.
    std::memcpy(&word, bytes, 4);   // x86 is little-endian and allows unaligned loads
    return word;
}

// Digests whole 64-byte blocks.
void Md5Transform(UINT32 state[4], const BYTE* blocks, size_t count)
{
    // The state is held in locals for all the blocks and is written back once at the end; a count
    // of 0 leaves the state as it was.
    UINT32 a = state[0], b = state[1], c = state[2], d = state[3];
    for (; count > 0; --count, blocks += 64) {
        UINT32 x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = LoadLittleEndian(blocks + 4 * i);
        // The chaining values from before this block are saved, then added back after the 64
        // steps.
        const UINT32 aa = a, bb = b, cc = c, dd = d;

        MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7)
        MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12)
        MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17)
        MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22)
        MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7)
        MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12)
        MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17)
        MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22)
        MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7)
        MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12)
        MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17)
        MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22)
        MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7)
        MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12)
        MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17)
        MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22)

        MD5_STEP_G(a, b, c, d, x[1], 0xf61e2562, 5)
        MD5_STEP_G(d, a, b, c, x[6], 0xc040b340, 9)
        MD5_STEP_G(c, d, a, b, x[11], 0x265e5a51, 14)
        MD5_STEP_G(b, c, d, a, x[0], 0xe9b6c7aa, 20)
        MD5_STEP_G(a, b, c, d, x[5], 0xd62f105d, 5)
        MD5_STEP_G(d, a, b, c, x[10], 0x02441453, 9)
        MD5_STEP_G(c, d, a, b, x[15], 0xd8a1e681, 14)
        MD5_STEP_G(b, c, d, a, x[4], 0xe7d3fbc8, 20)
        MD5_STEP_G(a, b, c, d, x[9], 0x21e1cde6, 5)
        MD5_STEP_G(d, a, b, c, x[14], 0xc33707d6, 9)
        MD5_STEP_G(c, d, a, b, x[3], 0xf4d50d87, 14)
        MD5_STEP_G(b, c, d, a, x[8], 0x455a14ed, 20)
        MD5_STEP_G(a, b, c, d, x[13], 0xa9e3e905, 5)
        MD5_STEP_G(d, a, b, c, x[2], 0xfcefa3f8, 9)
        MD5_STEP_G(c, d, a, b, x[7], 0x676f02d9, 14)
        MD5_STEP_G(b, c, d, a, x[12], 0x8d2a4c8a, 20)

        MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4)
        MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11)
        MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16)
        MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23)
        MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4)
        MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11)
        MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16)
        MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23)
        MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4)
        MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11)
        MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16)
        MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23)
        MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4)
        MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11)
        MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16)
        MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23)

        MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6)
        MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10)
        MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15)
        MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21)
        MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6)
        MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10)
        MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15)
        MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21)
        MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6)
        MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10)
        MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15)
        MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21)
        MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6)
        MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10)
        MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15)
        MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21)

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    // The state is stored back here, after the last block has been added in.
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

// Measured: larger blocks gain nothing, even under Wine, and cost a heap buffer.
const DWORD kFileReadBlock = 8192;

// Digests the file; false (and no digest) when it cannot be opened or read or holds no bytes.
// The size found at the start bounds the reading, so bytes appended meanwhile are not digested.
bool DigestFile(LPCWSTR path, BYTE digest[16], std::atomic<LONGLONG>* fileSize, std::atomic<LONGLONG>* bytesDone,
                const std::atomic<bool>* stop)
{
    // Other processes may keep reading or writing the file while it is read; because
    // FILE_SHARE_WRITE is given, the size is fixed first.
    const HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LONGLONG knownSize = 0;
    LARGE_INTEGER size;
    // If the size cannot be found, knownSize stays 0, reading goes on until a short read, and
    // *fileSize keeps its earlier value.
    if (::GetFileSizeEx(file, &size)) {
        knownSize = size.QuadPart;
        if (fileSize)
            fileSize->store(knownSize);
    }

    // 8 KB on the stack, so no heap buffer is needed.
    BYTE block[kFileReadBlock];
    Md5Context context;
    Md5Init(context);
    LONGLONG done = 0;
    bool readFailed = false;
    for (;;) {
        // A stop request counts as a failure, so no digest of part of the file is returned.
        if (stop && *stop) {
            readFailed = true;
            break;
        }
        DWORD wanted = kFileReadBlock;
        // For example, a 20000-byte file is read as 8192, 8192 and 3616 bytes, and the next pass
        // breaks out because done has reached knownSize.
        if (knownSize > 0) {
            if (done >= knownSize)
                break;
            if (knownSize - done < wanted)
                wanted = static_cast<DWORD>(knownSize - done);
        }
        DWORD got = 0;
        if (!::ReadFile(file, block, wanted, &got, nullptr)) {
            readFailed = true;   // a digest of part of the file would pass for the whole
            break;
        }
        Md5Update(context, block, got);
        done += got;
        if (bytesDone)
            bytesDone->store(done);
        // A short read means the end of the file has come before the expected size.
        if (got < wanted)
            break;
    }
    ::CloseHandle(file);
    // An empty file gives done 0 and so no digest.
    if (readFailed || done == 0)
        return false;
    Md5Final(context);
    std::memcpy(digest, context.digest, 16);
    return true;
}

CString LowerHex(const BYTE digest[16])
{
    static const wchar_t kDigits[] = L"0123456789abcdef";
    CString text;
    // Sets the length to 32 for the 16 bytes at two digits each, writes the digits, then fixes the
    // length with ReleaseBuffer.
    wchar_t* out = text.GetBufferSetLength(32);
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0x0f];
    }
    text.ReleaseBuffer(32);
    return text;
}

}  // namespace

void Md5Init(Md5Context& context)
{
    // The bit count starts at 0, and the four state words are the starting values that MD5
    // defines.
    context.bitCount = 0;
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    std::memset(context.buffer, 0, sizeof(context.buffer));
    std::memset(context.digest, 0, sizeof(context.digest));
}

void Md5Update(Md5Context& context, const void* data, size_t length)
{
    if (length == 0)
        return;
    const BYTE* input = static_cast<const BYTE*>(data);
    // used is the byte count already waiting in buffer, the total byte count mod 64.
    size_t used = static_cast<size_t>((context.bitCount >> 3) & 63);
    // The count is advanced before the bytes are taken, so Md5Final reads the full message length
    // from it.
    context.bitCount += static_cast<ULONGLONG>(length) << 3;
    // For example, with used 60 and length 10: 4 bytes complete the buffered block and it is
    // digested, no whole block remains, and the last 6 bytes are buffered.
    if (used > 0) {
        const size_t room = 64 - used;
        if (length < room) {
            std::memcpy(context.buffer + used, input, length);
            return;
        }
        std::memcpy(context.buffer + used, input, room);
        Md5Transform(context.state, context.buffer, 1);
        input += room;
        length -= room;
    }
    // Whole blocks are digested straight from the caller's memory without copying; the remainder,
    // always under 64 bytes, is buffered.
    Md5Transform(context.state, input, length / 64);
    input += length & ~static_cast<size_t>(63);
    std::memcpy(context.buffer, input, length & 63);
}

void Md5Final(Md5Context& context)
{
    BYTE lengthBytes[8];
    // The length is taken before padding, because the padding's own Md5Update calls add to
    // bitCount. The bytes are stored little-endian.
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = static_cast<BYTE>(context.bitCount >> (8 * i));
    const size_t used = static_cast<size_t>((context.bitCount >> 3) & 63);
    static const BYTE kPadding[64] = {0x80};
    // Pads with 0x80 and zeros until the count is 56 mod 64. For example, used 60 gives 120 - 60 =
    // 60 bytes, so the 8 length bytes then end a block exactly.
    Md5Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
    Md5Update(context, lengthBytes, 8);
    // Each state word is written little-endian into the 16 digest bytes.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            context.digest[4 * i + j] = static_cast<BYTE>(context.state[i] >> (8 * j));
}

CMd5Hash::CMd5Hash()
    : m_nAlgorithm(kAlgorithmMd5),
      m_nOutputFormat(kFormatUpperHex),
      m_nSourceKind(kSourceFile),
      m_rawDigest(),
      m_pMemoryBlock(nullptr),
      m_nMemoryLength(0),
      m_nFileSize(0),
      m_nBytesDone(0),
      m_bBusy(false),
      m_bStop(false)
{
}

CMd5Hash::~CMd5Hash() = default;

// Each case fills digest, and only a source that gives digits reaches the copy into m_rawDigest;
// an early return leaves the last digest in place.
CString CMd5Hash::Compute()
{
    Md5Context context;
    BYTE digest[16];
    switch (m_nSourceKind) {
    case kSourceText: {
        // The text is converted to narrow bytes through CStringA before it is hashed, so the
        // digest is of those bytes.
        const CStringA bytes(m_strSourceText);
        Md5Init(context);
        Md5Update(context, bytes.GetString(), bytes.GetLength());
        Md5Final(context);
        std::memcpy(digest, context.digest, 16);
        break;
    }
    case kSourceFile: {
        if (m_strFilePath.IsEmpty())
            return CString();
        // The bytes-done count is reset before the busy flag is raised, so a watcher never sees
        // the last file's count for this file.
        m_nBytesDone = 0;
        m_bBusy = true;
        // m_bStop is not cleared here, so once it is set, this file and every later one give no
        // digest.
        const bool digested = DigestFile(m_strFilePath, digest, &m_nFileSize, &m_nBytesDone, &m_bStop);
        m_bBusy = false;
        if (!digested)
            return CString();
        break;
    }
    case kSourceMemory:
        // A null block with length 0 is accepted and gives the digest of no bytes.
        if (!m_pMemoryBlock && m_nMemoryLength > 0)
            return CString();
        Md5Init(context);
        Md5Update(context, m_pMemoryBlock, m_nMemoryLength);
        Md5Final(context);
        std::memcpy(digest, context.digest, 16);
        break;
    default:
        return CString();
    }
    std::memcpy(m_rawDigest, digest, 16);
    return LowerHex(digest);
}

CString CMd5Hash::GetDigestText()
{
    CString result;
    if (m_nAlgorithm == kAlgorithmMd5)
        result = Compute();
    // In the pair formats, a blank follows every second digit, the last one included, so 32 digits
    // become 48 characters.
    if (m_nOutputFormat == kFormatLowerHexPairs || m_nOutputFormat == kFormatUpperHexPairs) {
        CString pairs;
        for (int i = 0; i < result.GetLength(); ++i) {
            pairs.AppendChar(result[i]);
            if (i % 2 == 1)
                pairs.AppendChar(L' ');
        }
        result = pairs;
    }
    // Compute gives lower case, so only the upper-case formats need converting.
    if (m_nOutputFormat == kFormatUpperHex || m_nOutputFormat == kFormatUpperHexPairs)
        result.MakeUpper();
    m_strLastDigest = result;
    return result;
}

CString GetFileMd5Hex(LPCWSTR path)
{
    // A null path or a path that does not exist returns empty before any open is tried.
    if (!path || !::PathFileExistsW(path))
        return CString();
    BYTE digest[16];
    if (!DigestFile(path, digest, nullptr, nullptr, nullptr))
        return CString();
    return LowerHex(digest).MakeUpper();
}
