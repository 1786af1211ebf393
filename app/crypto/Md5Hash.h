#pragma once
// MD5 digests (RFC 1321) of a text, a file or a memory block, as hex text. While a file is read,
// its size, the bytes done and a busy flag can be watched from a page's progress thread.
#include <windows.h>
#include <atomic>
#include <cstddef>
#include "classlib/CString.h"

// The digest context; Md5Final leaves the 16 digest bytes in digest.
struct Md5Context {
    ULONGLONG bitCount;
    UINT32 state[4];
    BYTE buffer[64];
    BYTE digest[16];
};

void Md5Init(Md5Context& context);
void Md5Update(Md5Context& context, const void* data, size_t length);
void Md5Final(Md5Context& context);

class CMd5Hash {
public:
    enum { kAlgorithmMd5 = 5 };
    enum OutputFormat {
        kFormatLowerHex = 1,
        kFormatLowerHexPairs = 2,   // a blank after every two digits (48 characters)
        kFormatUpperHex = 3,
        kFormatUpperHexPairs = 4,
    };
    enum SourceKind { kSourceText = 1, kSourceFile = 2, kSourceMemory = 3 };

    CMd5Hash();
    ~CMd5Hash();
    CMd5Hash(const CMd5Hash&) = delete;
    CMd5Hash& operator=(const CMd5Hash&) = delete;

    // Compute, formatted by m_nOutputFormat; also kept in m_strLastDigest. Empty when the
    // algorithm is not MD5.
    CString GetDigestText();
    // 32 lower-case hex digits, or empty for an empty path, a file that is missing, empty or
    // unreadable, or an unknown source kind. Fills m_rawDigest when it gives digits.
    CString Compute();

    // The source: set the kind and its fields before GetDigestText.
    CString m_strSourceText;    // kSourceText, digested as ANSI bytes of the thread's code page
    int m_nAlgorithm;
    CString m_strFilePath;      // kSourceFile
    int m_nOutputFormat;
    int m_nSourceKind;
    BYTE m_rawDigest[16];       // binary digest of the last computation that gave digits
    CString m_strLastDigest;
    const void* m_pMemoryBlock; // kSourceMemory; the block stays the caller's
    size_t m_nMemoryLength;

    // Progress of a file digest, read by another thread while it changes.
    std::atomic<LONGLONG> m_nFileSize;   // kept from before when the size cannot be found
    std::atomic<LONGLONG> m_nBytesDone;
    std::atomic<bool> m_bBusy;
    // Set by another thread to give file digests up: the file being read and every later one
    // give no digest. A digest given up says nothing of the file.
    std::atomic<bool> m_bStop;
};

// The digest of a whole file as 32 upper-case hex digits; empty for a missing, empty or
// unreadable file.
CString GetFileMd5Hex(LPCWSTR path);
