#pragma once
// CStdioFile: a CFile read and written line by line.
//
// Text mode (the default) works as MFC's does over the C runtime: lines are ANSI bytes in the
// thread's code page, CR LF reads as a line end and a written "\n" becomes CR LF. typeBinary
// keeps the bytes as they are (still ANSI). Reading goes through a buffer of its own, which any
// other operation gives back to the file first, so positions stay exact.
#include <string>

#include "classlib/CFile.h"

class CStdioFile : public CFile {
public:
    CStdioFile() : m_bTextMode(TRUE), m_nReadPos(0) {}
    CStdioFile(LPCWSTR fileName, UINT openFlags);   // throws CFileException* when it cannot open

    BOOL Open(LPCWSTR fileName, UINT openFlags, CFileException* error = nullptr) override;

    // The next line without its line end; FALSE at the end of the file, with `line` empty.
    virtual BOOL ReadString(CString& line);
    virtual void WriteString(LPCWSTR text);   // throws CFileException* when it cannot write

    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override;
    void SetLength(ULONGLONG newLength) override;
    void Close() override;
    void Abort() override;

private:
    void ReturnReadAhead();

    BOOL m_bTextMode;
    std::string m_readAhead;   // bytes read from the file but not yet handed out
    size_t m_nReadPos;
};
