#pragma once
// Waiting for what a program under test does, and saying what the screen showed when it did not
// come. A wait that times out notes what it waited for, how long, where, and what was on screen
// at that moment: the top-level windows of this process and of the programs it started
// (RunningProgram), with their titles and the texts of their visible controls (a message box's
// among them), and a picture of them. The test's next failure prints the note and saves the
// picture to a PNG whose path it names; a test that passes (some expect a wait to end empty)
// prints and saves nothing. Outside a test (scripts/run's drivers) the note prints at once.
#include <windows.h>
#include <functional>
#include <string>

namespace waiting {

// Polls condition every pollMs until it holds; false after timeoutMs, with a note of awaited
// (the call's place names it when awaited is empty).
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs, const std::string& awaited = "",
             DWORD pollMs = 50, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// For a wait of its own shape that has just ended without what it waited for.
void NoteTimeout(const std::string& awaited, DWORD waitedMs, const char* file = __builtin_FILE(),
                 int line = __builtin_LINE());

// The windows whose screen a note shows: a started program's, from its start to its end.
void WatchProcess(DWORD processId);
void ForgetProcess(DWORD processId);

// The text of a window, asked of the window itself (which crosses threads and processes); empty
// when it does not answer within timeoutMs.
std::wstring WindowText(HWND window, DWORD timeoutMs = 2000);
// The texts a window shows in its visible controls, "[text] " each, for a failure message.
std::string VisibleTexts(HWND window);
// What the screen shows in the rectangle (screen coordinates); the caller deletes the bitmap.
HBITMAP ScreenBitmap(const RECT& rect);

}  // namespace waiting
