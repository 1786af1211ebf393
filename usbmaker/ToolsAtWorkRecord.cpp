#include "usbmaker/ToolsAtWorkRecord.h"
#include <shlwapi.h>
#include <cerrno>
#include <cstdlib>
#include <string>
#include "app/MyLog.h"
#include "classlib/SystemErrorText.h"

namespace {
// A record holds a handful of lines; anything much larger is no record of ours.
const DWORD kLargestRecord = 64 * 1024;
// Another run holds the record only for a read or a write.
const DWORD kLockWaitMs = 3000;

ULONGLONG NumberOf(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool CreationTimeOf(HANDLE process, ULONGLONG& creationTime)
{
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
        return false;
    creationTime = NumberOf(created);
    return true;
}

// The process under that id is still the tool written down, and has not ended.
bool StillRuns(const RecordedTool& tool)
{
    const HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, tool.processId);
    if (!process)
        return false;
    ULONGLONG creationTime = 0;
    const bool runs = CreationTimeOf(process, creationTime) && creationTime == tool.creationTime &&
                      ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return runs;
}

// Two runs of the program may reach for the record at the same moment (one closing, the next
// starting): one at a time reads, changes and replaces it. Named after the record's path.
class RecordLock {
public:
    explicit RecordLock(const CString& recordPath)
    {
        CString name = L"Varnix-record-lock:" + recordPath;
        name.Replace(L'\\', L'/');   // a backslash would name a namespace
        if (name.GetLength() > MAX_PATH - 1)
            name = name.Right(MAX_PATH - 1);
        m_mutex = ::CreateMutexW(nullptr, FALSE, name);
        if (!m_mutex) {
            g_MyLog.Log(1, L"Tools at work: no lock for the record: %s", SystemErrorText(::GetLastError()).GetString());
            return;
        }
        const DWORD waited = ::WaitForSingleObject(m_mutex, kLockWaitMs);
        // An abandoned lock belonged to a run that ended in the middle: the record is replaced
        // whole, so what it left is either the old file or the new one.
        m_bHeld = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        if (!m_bHeld)
            g_MyLog.Log(1, L"Tools at work: the record stayed locked for %lu ms; used without the lock", kLockWaitMs);
    }
    ~RecordLock()
    {
        if (m_bHeld)
            ::ReleaseMutex(m_mutex);
        if (m_mutex)
            ::CloseHandle(m_mutex);
    }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

private:
    HANDLE m_mutex = nullptr;
    bool m_bHeld = false;
};

bool ParseNumber(const std::string& text, ULONGLONG& number)
{
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    number = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

// The lines of a record; false when one of them is not "pid creation-time".
bool ParseRecord(const std::string& text, std::vector<RecordedTool>& tools)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const size_t blank = line.find(' ');
        ULONGLONG processId = 0, creationTime = 0;
        if (blank == std::string::npos || !ParseNumber(line.substr(0, blank), processId) ||
            !ParseNumber(line.substr(blank + 1), creationTime) || processId == 0 || processId > 0xFFFFFFFFull)
            return false;
        RecordedTool tool;
        tool.processId = static_cast<DWORD>(processId);
        tool.creationTime = creationTime;
        tools.push_back(tool);
    }
    return true;
}

enum RecordState { kNoRecord, kRecordRead, kRecordUnusable };

// The tools the file names. A file that is there but cannot be read or is no record is logged,
// and counts as none.
RecordState ReadRecord(const CString& path, std::vector<RecordedTool>& tools)
{
    tools.clear();
    const HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return kNoRecord;
        g_MyLog.Log(1, L"Tools at work: %s cannot be read (%s); taken as no record", path.GetString(),
                    SystemErrorText(error).GetString());
        return kRecordUnusable;
    }
    std::string text;
    const DWORD size = ::GetFileSize(file, nullptr);
    bool read = size != INVALID_FILE_SIZE && size <= kLargestRecord;
    if (read && size > 0) {
        text.resize(size);
        DWORD got = 0;
        read = ::ReadFile(file, &text[0], size, &got, nullptr) && got == size;
    }
    ::CloseHandle(file);
    if (!read || !ParseRecord(text, tools)) {
        g_MyLog.Log(1, L"Tools at work: %s is no record of tools (%lu bytes); taken as none", path.GetString(),
                    static_cast<unsigned long>(size));
        tools.clear();
        return kRecordUnusable;
    }
    return kRecordRead;
}

// Replaces the record whole (a new file moved over the old one), so that a reader never finds it
// half written; no tools: no file.
bool WriteRecord(const CString& path, const std::vector<RecordedTool>& tools)
{
    if (tools.empty()) {
        if (::DeleteFileW(path) || ::GetLastError() == ERROR_FILE_NOT_FOUND)
            return true;
        g_MyLog.Log(1, L"Tools at work: %s cannot be removed: %s", path.GetString(),
                    SystemErrorText(::GetLastError()).GetString());
        return false;
    }
    std::string text;
    for (const RecordedTool& tool : tools)
        text += std::to_string(tool.processId) + " " + std::to_string(tool.creationTime) + "\r\n";
    CString fresh;
    fresh.Format(L"%s.%lu.%lu.new", path.GetString(), ::GetCurrentProcessId(), ::GetCurrentThreadId());
    const HANDLE file =
        ::CreateFileW(fresh, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool written = file != INVALID_HANDLE_VALUE;
    DWORD error = written ? ERROR_SUCCESS : ::GetLastError();
    if (written) {
        DWORD put = 0;
        written = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) && put == text.size();
        if (!written)
            error = ::GetLastError();
        ::CloseHandle(file);
        written = written && ::MoveFileExW(fresh, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!written) {
            if (error == ERROR_SUCCESS)
                error = ::GetLastError();
            ::DeleteFileW(fresh);
        }
    }
    if (!written)
        g_MyLog.Log(1, L"Tools at work: %s cannot be written: %s", path.GetString(), SystemErrorText(error).GetString());
    return written;
}

bool SameTool(const RecordedTool& a, const RecordedTool& b)
{
    return a.processId == b.processId && a.creationTime == b.creationTime;
}

// The tools of the record that still run; the record loses the others. Called with the lock held.
std::vector<RecordedTool> LiveTools(const CString& path)
{
    std::vector<RecordedTool> recorded;
    const RecordState state = ReadRecord(path, recorded);
    std::vector<RecordedTool> live;
    for (const RecordedTool& tool : recorded) {
        if (StillRuns(tool))
            live.push_back(tool);
    }
    // A file that names no running tool goes, one that makes no sense too: it would be taken
    // as none at every look.
    if (state != kNoRecord && (live.empty() || live.size() != recorded.size()))
        WriteRecord(path, live);
    return live;
}
}  // namespace

CString ToolsAtWorkRecordPath()
{
    wchar_t program[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    const CString name = CString(::PathFindFileNameW(program)).Left(
        static_cast<int>(::PathFindExtensionW(program) - ::PathFindFileNameW(program)));
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    const bool haveTemp = length > 0 && length <= MAX_PATH;
    // Without a temporary folder, the program's own folder.
    if (!haveTemp)
        ::PathRemoveFileSpecW(program);
    CString path = haveTemp ? temp : program;
    if (!path.IsEmpty() && path[path.GetLength() - 1] != L'\\')
        path += L"\\";
    return path + name + L"-disk-tools-at-work.txt";
}

bool RecordToolAtWork(HANDLE process)
{
    RecordedTool tool;
    tool.processId = ::GetProcessId(process);
    if (tool.processId == 0 || !CreationTimeOf(process, tool.creationTime)) {
        g_MyLog.Log(1, L"Tools at work: a tool left at work is no process that can be recorded: %s",
                    SystemErrorText(::GetLastError()).GetString());
        return false;
    }
    const CString path = ToolsAtWorkRecordPath();
    RecordLock lock(path);
    std::vector<RecordedTool> tools = LiveTools(path);
    for (const RecordedTool& known : tools) {
        if (SameTool(known, tool))
            return true;
    }
    tools.push_back(tool);
    const bool written = WriteRecord(path, tools);
    if (written)
        g_MyLog.Log(1, L"Tools at work: process %lu recorded in %s", tool.processId, path.GetString());
    return written;
}

std::vector<RecordedTool> RecordedToolsAtWork()
{
    const CString path = ToolsAtWorkRecordPath();
    // The stick's guard asks before every write: without a record there is nothing to lock for.
    if (::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
        return {};
    RecordLock lock(path);
    return LiveTools(path);
}
