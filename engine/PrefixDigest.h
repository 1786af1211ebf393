#pragma once
// The MD5 of a partial file, taken while the download runs: one thread reads back what the
// writer has put on the disk, as far as the written bytes reach from the front without a gap,
// and another digests what was read, so that reading and digesting overlap. When the download
// ends, its digest is ready or nearly so, and the caller need not read the whole file again.
#include <windows.h>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

struct evp_md_ctx_st;   // OpenSSL's digest context

class PrefixDigest {
public:
    // Reads the file at path through a handle of its own, which lets the file be renamed and
    // is closed once the whole file's digest has been taken.
    explicit PrefixDigest(const std::wstring& path);
    ~PrefixDigest();
    PrefixDigest(const PrefixDigest&) = delete;
    PrefixDigest& operator=(const PrefixDigest&) = delete;

    // The bytes [offset, offset + length) are on the disk and stay as they are. Any thread.
    void Landed(int64_t offset, int64_t length);
    // Waits up to waitMs until the first `length` bytes, and no more, are digested; then sets
    // hex to 32 upper-case hex digits. False on a timeout, a failed read, or when the bytes
    // digested don't end at `length`.
    bool DigestOf(int64_t length, DWORD waitMs, std::string& hex);

private:
    void ReadLandedBytes();
    void DigestReadBytes();
    // The end of the landed bytes that start at `from`, or `from` itself.
    int64_t ReachableFrom(int64_t from) const;

    HANDLE m_file;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int64_t, int64_t> m_landed;   // start -> end, merged, never touching
    int64_t m_read = 0;                    // read back as far as this
    std::optional<std::string> m_readPiece;  // read, not yet digested: the reader runs one ahead
    std::string m_spareBuffer;
    int64_t m_digested = 0;
    bool m_failed = false;
    bool m_stopping = false;
    std::mutex m_contextMutex;             // the digesting thread; a caller taking a result
    evp_md_ctx_st* m_context;
    std::thread m_reader;
    std::thread m_digester;
};
