// Helpers of the boot-entry operations.
#include "disk/BootEntryTools.h"
#include "app/util/ProcessUtil.h"
#include "app/VarnixApp.h"

const wchar_t kMainLoaderId[] = L"{0DB61BC1-4B2F-4C2E-B2C2-282841C096B4}";
const wchar_t kMainOptionsId[] = L"{97F54654-9745-4B9C-AEAB-907558FE1510}";
const wchar_t kBackupLoaderId[] = L"{0DB61BC1-4B2F-4C2E-B2C2-282841C088B4}";
const wchar_t kBackupOptionsId[] = L"{97F54654-9745-4B9C-AEAC-907558FE1510}";

namespace {
LocalTimeSource g_localTimeSource = nullptr;
}

int RunBcdEdit(const CString& arguments)
{
    // The tool run's own log line names the call and its code; a second one would only repeat it.
    return RunProcessAndWait(ToolPath(L"bcdedit.exe"), arguments);
}

CString QuoteIfBlank(const CString& text)
{
    if (text.FindOneOf(L" \t") < 0)
        return text;
    return L"\"" + text + L"\"";
}

void SetBootEntryClock(LocalTimeSource source)
{
    g_localTimeSource = source;
}

void GetBootEntryTime(SYSTEMTIME* time)
{
    if (g_localTimeSource)
        g_localTimeSource(time);
    else
        ::GetLocalTime(time);
}

CString StoreCopyStamp()
{
    SYSTEMTIME now = {};
    GetBootEntryTime(&now);
    // Padded throughout: unpadded, 1 Nov 11:05 and 11 Oct 1:15 would name the same copy.
    CString stamp;
    stamp.Format(L"_%.2d%.2d%.2d%.2d", now.wMonth, now.wDay, now.wHour, now.wMinute);
    return stamp;
}

CString ToolPath(LPCWSTR name)
{
    return theApp.m_strWorkDir + L"\\tools\\" + name;
}

CString JoinDriveFolder(const CString& drive, const CString& folder)
{
    return folder.IsEmpty() ? drive : drive + L"\\" + folder;
}
