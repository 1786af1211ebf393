/*
 * Reads lines over CFile through a private read-ahead buffer. ReadString fills m_readAhead in
 * 4096-byte chunks and hands out bytes from m_nReadPos. Every other read, write, seek or resize
 * first calls ReturnReadAhead, which moves the file pointer back over the unread bytes. Text mode
 * is chosen in Open when typeBinary is absent. It drops a CR before LF on reading and writes LF as
 * CR LF. Line text passes through CString's ANSI conversions.
 */
#include "classlib/CStdioFile.h"

namespace {
const UINT kReadChunk = 4096;
}

CStdioFile::CStdioFile(LPCWSTR fileName, UINT openFlags) : m_bTextMode(TRUE), m_nReadPos(0)
{
    CFileException error;
    // The constructor reports a failed open as an exception carrying the cause, the OS error and
    // the file name.
    if (!Open(fileName, openFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

BOOL CStdioFile::Open(LPCWSTR fileName, UINT openFlags, CFileException* error)
{
    m_readAhead.clear();
    m_nReadPos = 0;
    m_bTextMode = (openFlags & typeBinary) == 0;
    // The type flags are stripped because they concern only this class's line handling, not the
    // CFile open.
    return CFile::Open(fileName, openFlags & ~(typeText | typeBinary | typeUnicode), error);
}

BOOL CStdioFile::ReadString(CString& line)
{
    line.Empty();
    std::string bytes;
    bool sawLineEnd = false;
    bool sawAnything = false;
    while (!sawLineEnd) {
        // Refills only once every buffered byte has been handed out. A zero-byte read ends the
        // line, or, when no byte was read at all, the whole call returns FALSE.
        if (m_nReadPos == m_readAhead.size()) {
            m_readAhead.resize(kReadChunk);
            UINT got = CFile::Read(&m_readAhead[0], kReadChunk);
            m_readAhead.resize(got);
            m_nReadPos = 0;
            if (got == 0)
                break;
        }
        size_t end = m_readAhead.find('\n', m_nReadPos);
        sawLineEnd = end != std::string::npos;
        if (!sawLineEnd)
            end = m_readAhead.size();
        bytes.append(m_readAhead, m_nReadPos, end - m_nReadPos);
        // The read position steps past the LF, so the next call starts on the following line. A
        // line longer than a chunk keeps appending across refills.
        m_nReadPos = sawLineEnd ? end + 1 : end;
        sawAnything = true;
    }
    // Example: "ab\r\ncd" reads "ab" and then "cd". An empty line "\n" returns TRUE with empty
    // text. A final line without LF keeps any trailing CR.
    if (sawLineEnd && m_bTextMode && !bytes.empty() && bytes.back() == '\r')
        bytes.pop_back();
    line = CString(bytes.data(), static_cast<int>(bytes.size()));
    return sawAnything;
}

void CStdioFile::WriteString(LPCWSTR text)
{
    if (!text)
        AfxThrowFileException(CFileException::genericException, ERROR_INVALID_PARAMETER, m_strFileName);
    // The text is converted to ANSI before the newline expansion, so the byte count passed to
    // Write matches the expanded text.
    CStringA bytes = CString(text);
    if (m_bTextMode)
        bytes.Replace("\n", "\r\n");
    Write(bytes.GetString(), static_cast<UINT>(bytes.GetLength()));
}

void CStdioFile::ReturnReadAhead()
{
    // Example: after a 4096-byte chunk of which 10 bytes were handed out, the file seeks back 4086
    // bytes. The OS position then equals the logical position.
    size_t unread = m_readAhead.size() - m_nReadPos;
    m_readAhead.clear();
    m_nReadPos = 0;
    if (unread > 0)
        CFile::Seek(-static_cast<LONGLONG>(unread), current);
}

UINT CStdioFile::Read(void* buffer, UINT count)
{
    ReturnReadAhead();
    return CFile::Read(buffer, count);
}

void CStdioFile::Write(const void* buffer, UINT count)
{
    ReturnReadAhead();
    CFile::Write(buffer, count);
}

ULONGLONG CStdioFile::Seek(LONGLONG offset, UINT from)
{
    ReturnReadAhead();
    return CFile::Seek(offset, from);
}

ULONGLONG CStdioFile::GetPosition() const
{
    // The OS pointer is ahead by the unread bytes, so they are subtracted instead of being
    // returned to the file.
    return CFile::GetPosition() - (m_readAhead.size() - m_nReadPos);
}

void CStdioFile::SetLength(ULONGLONG newLength)
{
    ReturnReadAhead();
    CFile::SetLength(newLength);
}

void CStdioFile::Close()
{
    // Close and Abort drop the buffer without seeking, since the file is going away.
    m_readAhead.clear();
    m_nReadPos = 0;
    CFile::Close();
}

void CStdioFile::Abort()
{
    m_readAhead.clear();
    m_nReadPos = 0;
    CFile::Abort();
}
