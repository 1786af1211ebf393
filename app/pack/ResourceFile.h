#pragma once
// Data files held in memory: a Windows resource copied out of the program, or a buffer of
// someone else's. The tools archive, the 7-Zip library and the resource pack travel this way.
#include <string>
#include <windows.h>

class CResourceFile {
public:
    CResourceFile() = default;
    CResourceFile(const CResourceFile&) = delete;
    CResourceFile& operator=(const CResourceFile&) = delete;
    virtual ~CResourceFile();

    // Drops the data; frees it unless it belongs to someone else.
    virtual void Close();
    // Hands the data to the caller, who then owns it; the object still points at it.
    virtual void* Detach();
    // A malloc'ed copy with two zero bytes behind it (so text can be read as a string).
    virtual void* CopyData();
    // Copies a resource of the module into an owned buffer (16 zero bytes behind the data).
    // A name of at most 0xFFFF is an integer id (MAKEINTRESOURCEW).
    virtual BOOL LoadFromResource(HMODULE module, LPCWSTR name, LPCWSTR type);
    // Bytes copied into buffer; with no buffer, the bytes left from the position.
    virtual int Read(void* buffer, int count);
    // origin 1 from the position, 2 from the end, anything else from the start. The new
    // position, or -1 (position unchanged) when it would fall outside 0..size.
    virtual int Seek(int offset, int origin);
    virtual int SeekToBegin();
    virtual int SeekToEnd();
    // Takes an outside buffer; a null pointer or a zero size changes nothing. TRUE when the
    // object then holds data.
    virtual BOOL Attach(void* data, int size, BOOL notOwned);

    const BYTE* Data() const { return m_pData; }
    int Size() const { return m_nSize; }
    int Position() const { return m_nPosition; }
    BOOL IsLoaded() const { return m_bLoaded; }

protected:
    BYTE* m_pData = nullptr;
    int m_nSize = 0;
    int m_nPosition = 0;
    BOOL m_bLocked = FALSE;     // nothing sets it; when set, the data is not handed out
    BOOL m_bLoaded = FALSE;
    BOOL m_bNotOwned = FALSE;
};

// A resource enciphered with XTEA under the MD5 digest of a password. The program ships its
// resources in the clear, so this runs only when a loader is given a non-empty password.
class CResourceDecrypt : public CResourceFile {
public:
    // Deciphers size bytes of data (rounded up to whole 8-byte blocks) into a new buffer that
    // replaces the object's data; the size stays. Needs the loaded state and a key.
    virtual BOOL Decrypt(const void* data, int size, const DWORD key[4]);
    virtual BOOL LoadFromResourceAndDecrypt(HMODULE module, LPCWSTR name, LPCWSTR type, const DWORD key[4]);
};

// The published XTEA block decipher: 32 rounds, two little-endian words per block.
void XteaDecipherBlock(DWORD block[2], const DWORD key[4]);
// The key of a password: its MD5 digest (over its ANSI bytes) as four little-endian words.
BOOL PasswordToKey(LPCWSTR password, DWORD key[4]);

// Resource ids of the program's two binary resources (type "BINARY").
const WORD kToolsArchiveResourceId = 145;
const WORD kSevenZipDllResourceId = 157;

// Load a "BINARY" resource of the program into target; with a non-empty password it is
// deciphered first and target owns the deciphered bytes.
BOOL LoadSevenZipDllResource(CResourceFile* target, LPCWSTR password);
BOOL LoadToolsArchiveResource(CResourceFile* target, LPCWSTR password);
// Attaches the pack's decoded bytes, which stay owned by packBytes, to target (for the pack:
// the zip reader opens on them). With a non-empty password target gets a deciphered copy.
BOOL LoadResourcePack(CResourceFile* target, std::string& packBytes, LPCWSTR password);
