#include "tests/controls/MouseInput.h"
#include <string>
#include "tests/support/Waiting.h"

namespace mouse {
namespace {
// Wine gives a Linux program no process handle worth waiting on, and no exit code: the effect
// on the pointer is what tells that it ran.
bool StartXdotool(const std::wstring& arguments)
{
    std::wstring commandLine = L"/usr/bin/xdotool " + arguments;
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(L"/usr/bin/xdotool", &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return false;
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return true;
}

// Starting xdotool takes Wine a moment, and on a loaded machine several seconds.
bool WaitFor(const std::function<bool()>& done, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    return waiting::WaitFor(done, 15000, "xdotool's effect on the pointer", 10, file, line);
}

bool LeftButtonDown()
{
    return (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
}

// Let Wine turn the X events into window messages.
bool Settled(bool done)
{
    ::Sleep(50);
    return done;
}
}  // namespace

bool MoveTo(int x, int y)
{
    if (!StartXdotool(L"mousemove " + std::to_wstring(x) + L" " + std::to_wstring(y)))
        return false;
    return Settled(WaitFor([&] {
        POINT cursor;
        return ::GetCursorPos(&cursor) && cursor.x == x && cursor.y == y;
    }));
}

bool Press()
{
    return StartXdotool(L"mousedown 1") && Settled(WaitFor([] { return LeftButtonDown(); }));
}

bool Release()
{
    return StartXdotool(L"mouseup 1") && Settled(WaitFor([] { return !LeftButtonDown(); }));
}

bool Click()
{
    return Press() && Release();
}

bool DoubleClick()
{
    if (!StartXdotool(L"click --repeat 2 --delay 60 1"))
        return false;
    ::Sleep(250);
    return Settled(WaitFor([] { return !LeftButtonDown(); }));
}

bool Wheel(int notches)
{
    // X reports the wheel as buttons 4 (up) and 5 (down); there is no state to wait for.
    const int count = notches < 0 ? -notches : notches;
    const std::wstring button = notches < 0 ? L"5" : L"4";
    if (count == 0)
        return true;
    if (!StartXdotool(L"click --repeat " + std::to_wstring(count) + L" --delay 30 " + button))
        return false;
    ::Sleep(150 + 30 * count);
    return true;
}

POINT CentreOf(HWND hWnd)
{
    RECT client;
    ::GetClientRect(hWnd, &client);
    POINT centre = {client.right / 2, client.bottom / 2};
    ::ClientToScreen(hWnd, &centre);
    return centre;
}
}  // namespace mouse
