/*
 * Gives GUI tests the test program's folder and saves a window's client area there as a PNG, by
 * copying its on-screen pixels into a compatible bitmap and passing that to
 * testpng::SaveBitmapPng.
 */
#include "tests/controls/WindowPicture.h"
#include "tests/support/PngFile.h"

std::wstring TestDir()
{
    wchar_t path[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    // rfind + 1 keeps the trailing backslash; with no backslash, npos + 1 wraps to 0 and the
    // result is empty.
    return dir.substr(0, dir.rfind(L'\\') + 1);
}

bool SaveWindowPng(HWND hWnd, const std::wstring& path)
{
    RECT client;
    ::GetClientRect(hWnd, &client);
    HDC window = ::GetDC(hWnd);
    HDC memory = ::CreateCompatibleDC(window);
    HBITMAP bitmap = ::CreateCompatibleBitmap(window, client.right, client.bottom);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, client.right, client.bottom, window, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::ReleaseDC(hWnd, window);

    const bool saved = testpng::SaveBitmapPng(bitmap, path);
    ::DeleteObject(bitmap);
    return saved;
}
