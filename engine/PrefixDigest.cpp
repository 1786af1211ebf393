/*
 * Computes the MD5 of a file's contiguous front while other code writes it out of order. Landed
 * records written ranges in m_landed, merging them. The reader thread reads from m_read as far as
 * those ranges reach without a gap, in pieces of at most 2 MiB, and hands one piece at a time
 * through m_readPiece. The digester thread feeds each piece to the MD5 context and returns its
 * buffer to m_spareBuffer for reuse. DigestOf waits for the digested count to reach the expected
 * length, stops both threads and finalizes a copy of the context; all shared state is guarded by
 * m_mutex and signalled on m_changed.
 */
#include "engine/PrefixDigest.h"
#include <openssl/evp.h>
#include <algorithm>

namespace {
// Large reads: under Wine every read call is costly.
const int64_t kReadSize = 2 * 1024 * 1024;
}  // namespace

PrefixDigest::PrefixDigest(const std::wstring& path)
    : m_file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)),
      m_context(EVP_MD_CTX_new())
{
    // Setup failure does not throw: m_failed is set before the threads start, so both exit on
    // their first wake and DigestOf returns false.
    m_failed = m_file == INVALID_HANDLE_VALUE || !m_context || !EVP_DigestInit_ex(m_context, EVP_md5(), nullptr);
    m_reader = std::thread(&PrefixDigest::ReadLandedBytes, this);
    m_digester = std::thread(&PrefixDigest::DigestReadBytes, this);
}

PrefixDigest::~PrefixDigest()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_reader.join();
    m_digester.join();
    EVP_MD_CTX_free(m_context);
}

void PrefixDigest::Landed(int64_t offset, int64_t length)
{
    if (length <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Ranges that merely touch are merged too: with {0→100, 200→300}, Landed(100, 100) absorbs
    // both neighbours and leaves {0→300}.
    int64_t start = offset, end = offset + length;
    // Merge with every range it touches or overlaps.
    auto next = m_landed.upper_bound(start);
    if (next != m_landed.begin()) {
        auto previous = std::prev(next);
        if (previous->second >= start) {
            start = previous->first;
            end = std::max(end, previous->second);
            next = m_landed.erase(previous);
        }
    }
    while (next != m_landed.end() && next->first <= end) {
        end = std::max(end, next->second);
        next = m_landed.erase(next);
    }
    m_landed[start] = end;
    m_changed.notify_all();
}

int64_t PrefixDigest::ReachableFrom(int64_t from) const
{
    // The range starting at or before from decides the answer: with {0→300}, ReachableFrom(100) is
    // 300 and ReachableFrom(400) is 400.
    auto next = m_landed.upper_bound(from);
    if (next == m_landed.begin())
        return from;
    return std::max(from, std::prev(next)->second);
}

void PrefixDigest::ReadLandedBytes()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // One piece waits for the digester at most: reading runs ahead by one piece.
        m_changed.wait(lock, [&] {
            // The reader sleeps while a piece still waits for the digester or while no new
            // contiguous bytes lie past m_read.
            return m_stopping || m_failed || (!m_readPiece && ReachableFrom(m_read) > m_read);
        });
        if (m_stopping || m_failed)
            break;
        const int64_t at = m_read;
        // With 5 MiB reachable from 0, this reads 2 MiB, then 2 MiB, then 1 MiB.
        const DWORD wanted = static_cast<DWORD>(std::min(ReachableFrom(at) - at, kReadSize));
        std::string piece;
        piece.swap(m_spareBuffer);
        lock.unlock();
        piece.resize(wanted);
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        // A short read counts as a failure, because the bytes were promised to be on the disk.
        const bool read = ::ReadFile(m_file, &piece[0], wanted, &got, &where) && got == wanted;
        lock.lock();
        if (read) {
            m_read = at + got;
            m_readPiece = std::move(piece);
        } else {
            m_failed = true;
        }
        m_changed.notify_all();
    }
    lock.unlock();
    // Nothing more to read: the file goes free at once, not when the task is deleted.
    if (m_file != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_file);
}

void PrefixDigest::DigestReadBytes()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || m_failed || m_readPiece.has_value(); });
        if (m_stopping || m_failed)
            return;
        std::string piece = std::move(*m_readPiece);
        m_readPiece.reset();
        // Freeing m_readPiece first lets the reader fetch the next piece while this one is hashed.
        m_changed.notify_all();   // the reader may go on
        lock.unlock();
        bool digested = false;
        {
            // Hashing holds only m_contextMutex, so Landed and the reader are not blocked for its
            // duration.
            std::lock_guard<std::mutex> digesting(m_contextMutex);
            digested = EVP_DigestUpdate(m_context, piece.data(), piece.size()) == 1;
        }
        lock.lock();
        if (digested)
            m_digested += static_cast<int64_t>(piece.size());
        else
            m_failed = true;
        m_spareBuffer.swap(piece);
        m_changed.notify_all();
    }
}

bool PrefixDigest::DigestOf(int64_t length, DWORD waitMs, std::string& hex)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool settled = m_changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
            return m_failed || m_digested >= length;
        });
        // Also false when more has been digested or has landed beyond length: with length 1000 and
        // {0→1200} landed, the file is longer than the caller expects.
        if (!settled || m_failed || m_digested != length || ReachableFrom(m_digested) != length)
            return false;
        // The whole file is digested: the threads may let go of it.
        m_stopping = true;
        m_changed.notify_all();
    }
    // The digester has nothing more to digest: the context stays still while it is copied.
    std::lock_guard<std::mutex> digesting(m_contextMutex);
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // The copy is finalized so the running context is left intact; an MD5 result is 16 bytes.
    const bool done = copy && EVP_MD_CTX_copy_ex(copy, m_context) && EVP_DigestFinal_ex(copy, digest, &size) &&
                      size == 16;
    EVP_MD_CTX_free(copy);
    if (!done)
        return false;
    static const char kDigits[] = "0123456789ABCDEF";
    hex.clear();
    for (unsigned int i = 0; i < size; ++i) {
        // High nibble first: the byte 0x3A gives "3A".
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return true;
}
