// "softinfo.ini" and the dated text file of the download folder.
#include "app/config/DownloadDirInfo.h"
#include "classlib/CStdioFile.h"
#include "classlib/SystemErrorText.h"
#include "app/crypto/IniCrypt.h"
#include "app/MyLog.h"
#include "app/VarnixApp.h"

const wchar_t kDownloadDirNoteName[] = L"此目录为重要文件请勿删除.txt";

namespace {
// Null until SetDownloadInfoClock installs a source; WriteDownloadDirInfo then falls back to
// GetLocalTime.
LocalTimeSource g_localTimeSource = nullptr;

// Writes one value under [info] of the file at path, stored as EncryptToHex of plain with password
// rather than as the plain text.
void WriteInfoValue(const CString& path, LPCWSTR key, const CString& plain, const CString& password)
{
    ::WritePrivateProfileStringW(L"info", key, EncryptToHex(plain, password), path);
}
}  // namespace

void SetDownloadInfoClock(LocalTimeSource source)
{
    g_localTimeSource = source;
}

void CVarnixApp::WriteDownloadDirInfo()
{
    const CString infoPath = m_strDownloadDir + L"\\" + m_strSoftInfoName;
    WriteInfoValue(infoPath, L"info1", m_strPeboottitle, m_strWorldKey);
    WriteInfoValue(infoPath, L"info2", m_strPersonalKey, m_strWorldKey);
    WriteInfoValue(infoPath, L"info4", m_strQqinfo, m_strWorldKey);
    WriteInfoValue(infoPath, L"info5", m_strInfo5Value, m_strWorldKey);
    WriteInfoValue(infoPath, L"info6", m_strInfo6Value, m_strWorldKey);
    ::SetFileAttributesW(infoPath, FILE_ATTRIBUTE_HIDDEN);

    SYSTEMTIME now = {};
    if (g_localTimeSource)
        g_localTimeSource(&now);
    else
        ::GetLocalTime(&now);
    CString line;
    // Month and day are padded to two digits, hour and minute are not, so 9:05 ends the line with
    // "-9-5".
    line.Format(L"%d-%.2d-%.2d-%d-%d\n", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
    // modeNoTruncate with the SeekToEnd below makes each call append one line to an existing note
    // instead of replacing it; modeCreate makes the file when it is absent.
    CStdioFile note;
    const CString notePath = m_strDownloadDir + L"\\" + kDownloadDirNoteName;
    CFileException openError;
    if (!note.Open(notePath, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::typeText,
                   &openError)) {
        g_MyLog.Log(1, L"could not open %s for writing: %s", (LPCWSTR)notePath,
                    SystemErrorText(static_cast<DWORD>(openError.m_lOsError)).GetString());
        return;
    }
    // A failed seek or write throws a CFileException that is logged and freed here; the file is
    // closed either way.
    try {
        note.SeekToEnd();
        note.WriteString(line);
    } catch (CFileException* error) {
        g_MyLog.Log(1, L"could not write %s: %s", (LPCWSTR)notePath,
                    SystemErrorText(static_cast<DWORD>(error->m_lOsError)).GetString());
        error->Delete();
    }
    note.Close();
}

void CVarnixApp::WritePeNameInfo()
{
    // m_nPeIndex is set by SelectRecommendedOs; an index outside the PE records leaves
    // softinfo.ini without a pename value.
    if (m_nPeIndex < 0 || m_nPeIndex >= m_arrPeRecords.GetSize()) {
        g_MyLog.Log(1, L"pename not written: no PE record %d", m_nPeIndex);
        return;
    }
    const CString infoPath = m_strDownloadDir + L"\\" + m_strSoftInfoName;
    WriteInfoValue(infoPath, L"pename", m_arrPeRecords[m_nPeIndex].fileName, m_strWorldKey);
}
