/*
 * Polls a condition until it holds and, when a wait times out, records what was on screen then.
 * The record lists the visible top-level windows of this process and of the watched processes,
 * with their visible non-empty controls, any watched process that has ended, and a bitmap of those
 * windows' area. Inside a test the note is queued in g_pending, and a GoogleTest listener prints
 * it (saving the bitmap as a PNG under waits) at the test's next failed result, or drops it when
 * the test starts or ends. Outside a test the note prints at once. g_lock guards the watched ids,
 * the queue and the picture counter.
 */
#include "tests/support/Waiting.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>
#include "tests/support/FolderLink.h"
#include "tests/support/PngFile.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/Utf8Text.h"

namespace waiting {
namespace {

// A timed-out wait as the screen showed it; the picture is saved only when a failure prints it.
struct Note {
    // The heading from NoteTimeout followed by the window listing; it already ends in a newline,
    // so Print appends the picture line directly.
    std::string text;
    // Owned GDI bitmap, freed by Print, by Drop, or by NoteTimeout once the note falls out of the
    // newest kPicturesKept; set to null after each of these.
    HBITMAP picture = nullptr;
};

// Kept pictures are whole screens: the older notes of a test that waits often keep only their text.
const size_t kPicturesKept = 3;

// A plain std::mutex that cannot be locked twice by one thread, so Shown, PictureName and
// TakePending must never be reached while it is already held.
std::mutex g_lock;
std::set<DWORD> g_watched;
std::vector<Note> g_pending;
// Numbers the saved PNGs for the whole run, so a test's first and second pictures become -wait1
// and -wait2.
unsigned g_picturesSaved = 0;

// The own process is answered without the lock; any other id counts only while it sits between
// WatchProcess and ForgetProcess.
bool Shown(DWORD processId)
{
    if (processId == ::GetCurrentProcessId())
        return true;
    std::lock_guard<std::mutex> guard(g_lock);
    return g_watched.count(processId) != 0;
}

// answering is shared by a top-level window and all its controls, so after one 500 ms timeout the
// rest of that window are reported as not answering without being asked.
std::string Quoted(HWND window, bool& answering)
{
    if (!answering)
        return "(not answering)";
    DWORD_PTR copied = 0;
    wchar_t text[1024] = L"";
    // WM_GETTEXT with room for 1024 characters; copied receives the count without the terminator,
    // and it is clamped to 1023 below so the wstring never reads past the buffer.
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 500,
                               &copied)) {
        answering = false;   // a window that hangs is asked nothing more
        return "(not answering)";
    }
    // A title "Open" with copied 4 gives "\"Open\"", and an empty text gives "\"\"", which
    // ListControl skips.
    return "\"" + testtext::Utf8(std::wstring(text, copied < 1024 ? copied : 1023)) + "\"";
}

// A class name longer than 63 characters is cut; if the call fails, the empty buffer yields "".
std::string ClassOf(HWND window)
{
    wchar_t name[64] = L"";
    ::GetClassNameW(window, name, 64);
    return testtext::Utf8(name);
}

struct Listing {
    std::string text;
    RECT shown = {};   // the windows listed, together
    // The first window replaces shown instead of being united with the empty starting rectangle.
    bool any = false;
};

BOOL CALLBACK ListControl(HWND control, LPARAM value)
{
    // value points to the pair built in ListTopLevel: the listing text and that window's answering
    // flag.
    auto* state = reinterpret_cast<std::pair<std::string*, bool*>*>(value);
    if (!::IsWindowVisible(control))
        return TRUE;
    const std::string text = Quoted(control, *state->second);
    // Controls with empty text are left out, but one that did not answer is still listed as "(not
    // answering)".
    if (text == "\"\"")
        return TRUE;
    *state->first += "      #" + std::to_string(::GetDlgCtrlID(control)) + " " + ClassOf(control) + " " + text +
                     (::IsWindowEnabled(control) ? "" : " (disabled)") + "\n";
    return TRUE;
}

BOOL CALLBACK ListTopLevel(HWND window, LPARAM value)
{
    auto* listing = reinterpret_cast<Listing*>(value);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    // Hidden windows and windows of processes that are not Shown are skipped, and they add nothing
    // to the picture area.
    if (!::IsWindowVisible(window) || !Shown(processId))
        return TRUE;
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    bool answering = true;
    listing->text += "    window " + Quoted(window, answering) + " " + ClassOf(window) + " of process " +
                     std::to_string(processId) + " at " + std::to_string(rect.left) + "," +
                     std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left) + "x" +
                     std::to_string(rect.bottom - rect.top) + (::IsWindowEnabled(window) ? "" : " (disabled)") + "\n";
    // Lives on this frame only until EnumChildWindows returns, which is as long as ListControl
    // uses it.
    std::pair<std::string*, bool*> state(&listing->text, &answering);
    ::EnumChildWindows(window, ListControl, reinterpret_cast<LPARAM>(&state));
    if (listing->any)
        ::UnionRect(&listing->shown, &listing->shown, &rect);
    else
        listing->shown = rect;
    listing->any = true;
    return TRUE;
}

// The programs watched that have ended, said so: their windows are gone with them.
std::string EndedPrograms()
{
    // The ids are copied so that OpenProcess and GetExitCodeProcess run without holding g_lock.
    std::set<DWORD> watched;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        watched = g_watched;
    }
    std::string said;
    for (DWORD processId : watched) {
        const HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
        // A process that cannot be opened, or that still reports STILL_ACTIVE, adds no line.
        DWORD code = STILL_ACTIVE;
        if (process && ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE)
            said += "    process " + std::to_string(processId) + " has ended with exit code " + std::to_string(code) + "\n";
        if (process)
            ::CloseHandle(process);
    }
    return said;
}

Note ScreenNow(const std::string& heading)
{
    Listing listing;
    ::EnumWindows(ListTopLevel, reinterpret_cast<LPARAM>(&listing));
    const RECT screen = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    RECT picture = screen;
    // The picture is the listed windows' union clipped to the primary screen. A union of
    // {-100,0,500,400} on 1920x1080 gives {0,0,500,400}; when nothing overlaps, IntersectRect
    // empties picture and the whole screen is taken instead.
    if (listing.any && !::IntersectRect(&picture, &listing.shown, &screen))
        picture = screen;
    Note note;
    note.text = heading + "  on screen then:\n" +
                (listing.any ? listing.text : "    no window of the program under test\n") + EndedPrograms();
    note.picture = ScreenBitmap(picture);
    return note;
}

std::string PlaceOf(const char* file, int line)
{
    std::string name = file ? file : "";
    const size_t slash = name.find_last_of("/\\");
    return name.substr(slash == std::string::npos ? 0 : slash + 1) + ":" + std::to_string(line);
}

// The test running now ("Suite.Name"), empty outside a test.
std::string CurrentTest()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
}

std::wstring PictureName(std::string owner)
{
    // Outside a test, the executable's name without its extension serves as owner.
    if (owner.empty()) {
        wchar_t path[MAX_PATH] = L"";
        ::GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring program = path;
        program = program.substr(program.find_last_of(L'\\') + 1);
        owner = testtext::Utf8(program.substr(0, program.rfind(L'.')));
    }
    for (char& c : owner)
        c = isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' ? c : '-';
    std::lock_guard<std::mutex> guard(g_lock);
    // The counter is bumped under the lock, so two notes saved at once still get different
    // numbers.
    return testtext::FromUtf8(owner) + L"-wait" + std::to_wstring(++g_picturesSaved) + L".png";
}

// Prints a note, its picture saved beside the test program (waits\).
void Print(Note& note)
{
    std::string saved = "    (no picture)\n";
    if (note.picture) {
        const std::wstring folder = testsupport::TestProgramDir() + L"waits";
        ::CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring path = folder + L"\\" + PictureName(CurrentTest());
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        // GDI+ is started only around this save and shut down right after it.
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
        const bool written = testpng::SaveBitmapPng(note.picture, path);
        Gdiplus::GdiplusShutdown(token);
        const std::wstring host = folderlink::HostPath(path);
        saved = std::string(written ? "  picture: " : "  picture could not be saved to ") +
                testtext::Utf8(host.empty() ? path : host) + "\n";
        ::DeleteObject(note.picture);
        note.picture = nullptr;
    }
    std::printf("%s%s", note.text.c_str(), saved.c_str());
    std::fflush(stdout);
}

std::vector<Note> TakePending()
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<Note> notes;
    // The queue is emptied under the lock, and the caller then prints outside it, which matters
    // because PictureName takes the same lock.
    notes.swap(g_pending);
    return notes;
}

// A failure prints the notes of the waits that timed out before it; the end of a test drops them.
class NotesListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { Drop(); }
    // Only failed results print. After a failure the queue is empty, so a second failure in the
    // same test prints only the waits that timed out since the first.
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.failed())
            return;
        for (Note& note : TakePending())
            Print(note);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { Drop(); }

private:
    static void Drop()
    {
        for (Note& note : TakePending()) {
            if (note.picture)
                ::DeleteObject(note.picture);
        }
    }
};

// GoogleTest owns the listener; appended once, before any test runs.
const bool g_listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new NotesListener);
    return true;
}();

}  // namespace

// Returns empty for a null window or when no answer comes within timeoutMs; the text is cut to
// 1023 characters as in Quoted.
std::wstring WindowText(HWND window, DWORD timeoutMs)
{
    wchar_t text[1024] = L"";
    DWORD_PTR copied = 0;
    if (!window || !::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                                          SMTO_ABORTIFHUNG, timeoutMs, &copied))
        return std::wstring();
    return std::wstring(text, copied < 1024 ? copied : 1023);
}

std::string VisibleTexts(HWND window)
{
    std::string texts;
    // Walks the direct children only, not their descendants as the timeout listing does; each text
    // is cut to 511 characters.
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t text[512] = {};
        if (::IsWindowVisible(child) && ::GetWindowTextW(child, text, 512) > 0)
            texts += "[" + testtext::Utf8(text) + "] ";
    }
    return texts;
}

HBITMAP ScreenBitmap(const RECT& rect)
{
    // The caller must pass a rectangle with positive width and height, since these feed straight
    // into CreateCompatibleBitmap and BitBlt.
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    // The old object is put back before DeleteDC, so the returned bitmap is no longer selected
    // into any DC and the caller can delete it.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return bitmap;
}

void WatchProcess(DWORD processId)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_watched.insert(processId);
}

void ForgetProcess(DWORD processId)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_watched.erase(processId);
}

void NoteTimeout(const std::string& awaited, DWORD waitedMs, const char* file, int line)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", waitedMs / 1000.0);
    // The screen is listed before g_lock is taken, because listing calls Shown, which locks. For
    // example, waitedMs 1234 prints "1.2 s".
    Note note = ScreenNow("[ WAITED   ] " + std::string(seconds) + " s in vain for " +
                          (awaited.empty() ? "the condition" : awaited) + " (" + PlaceOf(file, line) + ")\n");
    // Outside a test no listener will ever print the note, so it is printed now.
    if (CurrentTest().empty()) {
        Print(note);
        return;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    g_pending.push_back(note);
    // With kPicturesKept at 3, the fourth note pushed frees the bitmap of the first, so only the
    // newest three notes keep a picture.
    if (g_pending.size() > kPicturesKept) {
        Note& older = g_pending[g_pending.size() - kPicturesKept - 1];
        if (older.picture)
            ::DeleteObject(older.picture);
        older.picture = nullptr;
    }
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs, const std::string& awaited, DWORD pollMs,
             const char* file, int line)
{
    // GetTickCount differences are unsigned, so the elapsed time stays right across the counter's
    // wraparound.
    const DWORD start = ::GetTickCount();
    // The condition is checked before any timeout test, so a condition that already holds returns
    // true even with timeoutMs 0.
    while (!condition()) {
        if (::GetTickCount() - start >= timeoutMs) {
            // The reported time is measured again here, so it can exceed timeoutMs by up to one
            // poll; with 1000 and 50, about 20 polls run first.
            NoteTimeout(awaited, ::GetTickCount() - start, file, line);
            return false;
        }
        ::Sleep(pollMs);
    }
    return true;
}

}  // namespace waiting
