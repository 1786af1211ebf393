/*
 * Holds a data file in one heap or borrowed buffer with a read position, and can replace that
 * buffer with its XTEA-deciphered form. m_bNotOwned decides whether Close, the destructor and
 * Decrypt free the buffer. Detach sets it, so ownership passes out while the pointer stays. The
 * loaders copy a program resource or borrow the pack's bytes. With a password they decipher into a
 * CResourceDecrypt, whose buffer is then detached and attached, owned, to the target.
 */
#include "app/pack/ResourceFile.h"
#include <cstdlib>
#include <cstring>
#include "app/crypto/Md5Hash.h"

CResourceFile::~CResourceFile()
{
    if (!m_bNotOwned)
        free(m_pData);
}

void CResourceFile::Close()
{
    m_bLoaded = FALSE;
    if (!m_bNotOwned)
        free(m_pData);
    m_pData = nullptr;
    m_nSize = 0;
    m_nPosition = 0;
}

void* CResourceFile::Detach()
{
    if (!m_bLoaded || m_bLocked)
        return nullptr;
    m_bNotOwned = TRUE;
    return m_pData;
}

void* CResourceFile::CopyData()
{
    if (!m_bLoaded || m_bLocked)
        return nullptr;
    void* copy = calloc(1, static_cast<size_t>(m_nSize) + 2);
    if (copy && m_pData)
        memcpy(copy, m_pData, m_nSize);
    return copy;
}

BOOL CResourceFile::LoadFromResource(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    Close();
    if (!name || !type)
        return FALSE;
    HRSRC found = ::FindResourceW(module, name, type);
    if (!found)
        return FALSE;
    const DWORD size = ::SizeofResource(module, found);
    HGLOBAL handle = ::LoadResource(module, found);
    const void* bytes = handle ? ::LockResource(handle) : nullptr;
    // The bound keeps the size inside the int m_nSize and leaves room for the 16 padding bytes
    // without wrapping.
    if (!size || !bytes || size > 0x7FFFFFF0)
        return FALSE;
    // Copied because Close and Decrypt free an owned m_pData, which resource memory cannot be.
    BYTE* copy = static_cast<BYTE*>(calloc(1, size + 16));
    if (!copy)
        return FALSE;
    memcpy(copy, bytes, size);
    m_pData = copy;
    m_nSize = static_cast<int>(size);
    m_nPosition = 0;
    m_bLoaded = TRUE;
    m_bNotOwned = FALSE;
    return TRUE;
}

int CResourceFile::Read(void* buffer, int count)
{
    // The first byte is zeroed even when nothing is read, so a failed read still leaves an empty C
    // string in buffer.
    if (buffer && count > 0)
        *static_cast<BYTE*>(buffer) = 0;
    if (!m_bLoaded || !m_pData || m_bLocked)
        return 0;
    const int left = m_nSize - m_nPosition;
    if (!buffer)
        return left;
    // Example: size 10, position 7, count 5: left is 3, so 3 bytes are copied and the position
    // reaches 10; a negative count copies nothing.
    const int taken = count < left ? (count > 0 ? count : 0) : left;
    memcpy(buffer, m_pData + m_nPosition, taken);
    m_nPosition += taken;
    return taken;
}

int CResourceFile::Seek(int offset, int origin)
{
    if (!m_bLoaded)
        return -1;
    // Summed in long long so offset plus position cannot wrap; position 40 with Seek(-50, 1) gives
    // -10 and returns -1.
    long long target = offset;
    if (origin == 1)
        target += m_nPosition;
    else if (origin == 2)
        target += m_nSize;
    if (target < 0 || target > m_nSize)
        return -1;
    m_nPosition = static_cast<int>(target);
    return m_nPosition;
}

int CResourceFile::SeekToBegin() { return Seek(0, 0); }
int CResourceFile::SeekToEnd() { return Seek(0, 2); }

BOOL CResourceFile::Attach(void* data, int size, BOOL notOwned)
{
    if (data && size > 0) {
        m_pData = static_cast<BYTE*>(data);
        m_nSize = size;
        m_nPosition = 0;
        m_bLocked = FALSE;
        m_bNotOwned = notOwned;
        m_bLoaded = TRUE;
    }
    return m_bLoaded;
}

void XteaDecipherBlock(DWORD block[2], const DWORD key[4])
{
    const DWORD delta = 0x9E3779B9;
    // sum starts at 32 deltas (wrapping in 32 bits) and steps back one delta per round, so the
    // enciphering rounds run in reverse.
    DWORD v0 = block[0], v1 = block[1], sum = delta * 32;
    for (int round = 0; round < 32; ++round) {
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
        sum -= delta;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
    }
    block[0] = v0;
    block[1] = v1;
}

static DWORD ReadLittleEndian(const BYTE* bytes)
{
    // The top byte is widened to DWORD before the 24-bit shift, which on a signed int would
    // overflow for bytes above 0x7F.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24);
}

static void WriteLittleEndian(BYTE* bytes, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<BYTE>(value >> (8 * i));
}

BOOL CResourceDecrypt::Decrypt(const void* data, int size, const DWORD key[4])
{
    if (!m_bLoaded || !data || size <= 0 || !key)
        return FALSE;
    // Example: size 13 rounds to 16; calloc zero-fills the three bytes past the input so the last
    // block is whole, and m_nSize stays 13 while the buffer keeps all 16.
    const size_t rounded = (static_cast<size_t>(size) + 7) & ~static_cast<size_t>(7);
    BYTE* cipher = static_cast<BYTE*>(calloc(1, rounded + 16));
    BYTE* plain = static_cast<BYTE*>(calloc(1, rounded + 16));
    if (!cipher || !plain) {
        free(cipher);
        free(plain);
        return FALSE;
    }
    memcpy(cipher, data, size);
    for (size_t offset = 0; offset < rounded; offset += 8) {
        DWORD block[2] = {ReadLittleEndian(cipher + offset), ReadLittleEndian(cipher + offset + 4)};
        XteaDecipherBlock(block, key);
        WriteLittleEndian(plain + offset, block[0]);
        WriteLittleEndian(plain + offset + 4, block[1]);
    }
    free(cipher);
    // data may be this object's own buffer: release it only after it was read.
    if (!m_bNotOwned)
        free(m_pData);
    m_pData = plain;
    m_nSize = size;
    m_nPosition = 0;
    m_bNotOwned = FALSE;
    return TRUE;
}

BOOL CResourceDecrypt::LoadFromResourceAndDecrypt(HMODULE module, LPCWSTR name, LPCWSTR type, const DWORD key[4])
{
    Close();
    if (!LoadFromResource(module, name, type))
        return FALSE;
    return Decrypt(m_pData, m_nSize, key);
}

BOOL PasswordToKey(LPCWSTR password, DWORD key[4])
{
    CMd5Hash hash;
    hash.m_nSourceKind = CMd5Hash::kSourceText;
    hash.m_strSourceText = password;
    if (hash.Compute().IsEmpty())
        return FALSE;
    for (int i = 0; i < 4; ++i)
        key[i] = ReadLittleEndian(hash.m_rawDigest + 4 * i);
    return TRUE;
}

// Deciphers what source holds and gives the deciphered bytes to target, which owns them.
static BOOL HandOverDeciphered(CResourceDecrypt& source, CResourceFile* target)
{
    const int size = source.Size();
    // Detach leaves source pointing at the bytes but marks them not owned, so its destructor does
    // not free what target now holds.
    void* bytes = source.Detach();
    if (!bytes)
        return FALSE;
    // Attach refuses a null pointer or a zero size; the detached bytes then have no owner and are
    // freed here.
    if (!target->Attach(bytes, size, FALSE)) {
        free(bytes);
        return FALSE;
    }
    return TRUE;
}

static BOOL LoadBinaryResource(CResourceFile* target, WORD id, LPCWSTR password)
{
    if (!target)
        return FALSE;
    HMODULE program = ::GetModuleHandleW(nullptr);
    // A null or empty password loads the resource as it is; LoadFromResource closes target itself.
    if (!password || !*password)
        return target->LoadFromResource(program, MAKEINTRESOURCEW(id), L"BINARY");
    DWORD key[4];
    CResourceDecrypt deciphered;
    if (!PasswordToKey(password, key)
        || !deciphered.LoadFromResourceAndDecrypt(program, MAKEINTRESOURCEW(id), L"BINARY", key))
        return FALSE;
    // Attach overwrites m_pData without freeing it, so target's old data is released first.
    target->Close();
    return HandOverDeciphered(deciphered, target);
}

BOOL LoadSevenZipDllResource(CResourceFile* target, LPCWSTR password)
{
    return LoadBinaryResource(target, kSevenZipDllResourceId, password);
}

BOOL LoadToolsArchiveResource(CResourceFile* target, LPCWSTR password)
{
    return LoadBinaryResource(target, kToolsArchiveResourceId, password);
}

BOOL LoadResourcePack(CResourceFile* target, std::string& packBytes, LPCWSTR password)
{
    if (!target)
        return FALSE;
    const int size = static_cast<int>(packBytes.size());
    if (!password || !*password)
        return target->Attach(packBytes.empty() ? nullptr : &packBytes[0], size, TRUE);
    DWORD key[4];
    CResourceDecrypt deciphered;
    // deciphered borrows packBytes only to reach the loaded state Decrypt requires; Decrypt then
    // swaps in its own buffer without freeing packBytes.
    if (packBytes.empty() || !PasswordToKey(password, key)
        || !deciphered.Attach(&packBytes[0], size, TRUE) || !deciphered.Decrypt(&packBytes[0], size, key))
        return FALSE;
    target->Close();
    return HandOverDeciphered(deciphered, target);
}
