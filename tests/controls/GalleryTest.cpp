// Every control of the skin in one page-sized dialog, drawn from the program's own resource
// pack. The dialog is kept as controls_gallery.png beside the test program (and the screen,
// with a message box over it, as controls_gallery_screen.png) so that anyone can look at the
// skin; the test checks that each control drew something where it stands.
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "classlib/CWinApp.h"
#include "controls/AdvancedEdit.h"
#include "controls/ColorButton.h"
#include "controls/ColorText_Static.h"
#include "controls/GIFControl.h"
#include "controls/HyperLink.h"
#include "controls/MyMessageBox.h"
#include "controls/MyProgressCtrl.h"
#include "controls/MyRadioButton.h"
#include "controls/PicStaticCtrl.h"
#include "controls/SkinImage.h"
#include "controls/xSkinButton.h"
#include "tests/controls/GuiHost.h"
#include "tests/support/PngFile.h"

namespace {
// Returns the folder of the running program, ending in a backslash. The +1 keeps the separator,
// and if no backslash is found npos + 1 wraps to 0, giving an empty string.
std::wstring TestDir()
{
    wchar_t path[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    return dir.substr(0, dir.rfind(L'\\') + 1);
}

// Z: is the Linux root under Wine.
std::wstring UnixPath(const std::wstring& windowsPath)
{
    // Drops the drive letter and colon and turns backslashes into slashes, so Z:\tmp\a.png becomes
    // /tmp/a.png.
    std::wstring unix = windowsPath.substr(2);
    for (wchar_t& c : unix)
        if (c == L'\\')
            c = L'/';
    return unix;
}

LONGLONG FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    // Joins the high and low 32-bit halves of the size. The result is -1 when the attributes
    // cannot be read, for example before import has created the file.
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// ImageMagick's import (a Linux program, which Wine starts like any other) writes a picture of
// the whole screen. Wine gives no process handle to wait on: the file is watched until it has
// stopped growing.
bool TakeScreenshot(const std::wstring& path)
{
    ::DeleteFileW(path.c_str());
    // The path is quoted so that folders with spaces reach import as one argument.
    std::wstring commandLine = L"/usr/bin/import -window root \"" + UnixPath(path) + L"\"";
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(L"/usr/bin/import", &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return false;
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    // Polls every 100 ms, up to 200 times (about 20 seconds), and succeeds once two reads in a row
    // give the same size above zero. A missing file (-1) or an empty one never counts as finished.
    LONGLONG last = -1;
    for (int i = 0; i < 200; ++i) {
        ::Sleep(100);
        const LONGLONG size = FileSize(path);
        if (size > 0 && size == last)
            return true;
        last = size;
    }
    return false;
}

// Holds every control as a member so that each one lives as long as the gallery. The rectangles
// used in Create are the ones the test samples afterwards.
struct Gallery {
    CPicStaticCtrl header;
    CxSkinButton next, nextDisabled, recheck, modeInstall, modeUsb, modeBackup, folderBox;
    CColorButton colorButton;
    CColorText_Static label, value;
    CAdvancedEdit edit{RGB(255, 255, 255), RGB(1, 1, 1), 1};
    CHyperLink link;
    CMyRadioButton radioGho, radioWim;
    CMyProgressCtrl progress;
    CGIFControl checking;

    void Create(CDialogEx& page)
    {
        header.Create(L"", WS_CHILD | WS_VISIBLE, {0, 0, 920, 120}, &page);
        // The skin bytes are released as soon as SetImage has them; std::free on a null pointer
        // does nothing when the entry is missing.
        int size = 0;
        BYTE* bytes = LoadSkinData(L"res\\header.png", &size);
        if (bytes)
            header.SetImage(bytes, size);
        std::free(bytes);
        header.EnableWindow(FALSE);

        // WS_GROUP on the first mode button starts a radio group that the next two join, so
        // checking modeInstall leaves the other two unchecked.
        Skin(modeInstall, L"一键装机", WS_GROUP | BS_AUTORADIOBUTTON, {10, 39, 136, 115}, 5001, page, L"res/1_Mode1_");
        Skin(modeUsb, L"U盘启动", BS_AUTORADIOBUTTON, {136, 39, 262, 115}, 5002, page, L"res/1_Mode2_");
        Skin(modeBackup, L"备份还原", BS_AUTORADIOBUTTON, {262, 39, 388, 115}, 5003, page, L"res/1_Mode3_");
        modeInstall.SetCheck(BST_CHECKED);

        next.Create(L"下一步", WS_CHILD | WS_VISIBLE | WS_GROUP, {760, 380, 880, 420}, &page, 5010);
        next.SetSkin(L"res/next1.png", L"res/next2.png", L"res/next3.png", L"res/next4.png");
        // The same skin is drawn once enabled and once disabled, side by side, so both states
        // appear in the saved picture.
        nextDisabled.Create(L"下一步", WS_CHILD | WS_VISIBLE, {620, 380, 740, 420}, &page, 5011);
        nextDisabled.SetSkin(L"res/next1.png", L"res/next2.png", L"res/next3.png", L"res/next4.png");
        nextDisabled.EnableWindow(FALSE);
        recheck.Create(L"检测", WS_CHILD | WS_VISIBLE, {800, 200, 880, 226}, &page, 5012);
        recheck.SetSkin(L"res/checkbtn1.png", L"res/checkbtn2.png", L"res/checkbtn2.png", L"");
        folderBox.Create(L"桌面", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, {800, 240, 880, 280}, &page, 5013);
        folderBox.SetSkin(L"res/p1_1.png", L"res/p1_2.png", L"", L"");
        folderBox.SetCheck(BST_CHECKED);

        colorButton.Create(L"确定", WS_CHILD | WS_VISIBLE, {620, 300, 720, 335}, &page, 5020);
        colorButton.SetFontPoint(10, L"微软雅黑");
        colorButton.SetColors(RGB(255, 255, 255), RGB(13, 150, 255), RGB(255, 255, 255), RGB(5, 135, 229));

        LOGFONTW font = {};
        // A negative lfHeight asks GDI for a character height of 13 pixels rather than a cell
        // height.
        font.lfHeight = -13;
        ::lstrcpyW(font.lfFaceName, L"微软雅黑");
        label.Create(L"当前系统:", WS_CHILD | WS_VISIBLE, {240, 180, 340, 200}, &page, 5030);
        label.SetTextColor(0x808080);
        label.SetTransparent(TRUE);
        label.SetFontIndirect(font);
        value.Create(L"Windows 10 专业版 64位", WS_CHILD | WS_VISIBLE, {350, 180, 600, 200}, &page, 5031);
        value.SetTextColor(0x333333);
        value.SetBkColor(RGB(255, 255, 255));
        value.SetFontIndirect(font);

        edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, {240, 220, 600, 246}, &page, 5040);
        edit.SetFontIndirect(font);
        edit.SetWindowText(L"D:\\系统备份目录\\WIN10_64.GHO");

        link.Create(L"V:6.21.10.8", WS_CHILD | WS_VISIBLE, {410, 435, 510, 455}, &page, 5050);
        link.SetFontIndirect(font);
        link.SetURL(L"官方网站", L"https://127.0.0.1/", CHyperLink::kOpenWebAddress);

        radioGho.Create(L"GHO", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, {240, 260, 320, 280}, &page, 5060);
        radioWim.Create(L"WIM", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, {330, 260, 410, 280}, &page, 5061);
        radioGho.SetFontHeight(-13, L"微软雅黑");
        radioWim.SetFontHeight(-13, L"微软雅黑");
        radioGho.SetCheck(BST_CHECKED);

        progress.Create(WS_CHILD | WS_VISIBLE, {320, 135, 880, 150}, &page, 5070);
        progress.SetFillColor(0xFF0078E3);
        progress.SetRange(0, 100);
        progress.SetPos(50);

        checking.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, {230, 300, 290, 360}, &page, 5080);
        checking.Load(L"res/Checking.gif");
        checking.Play();
    }

    // Appends 1.png, 2.png and 3.png to the family prefix, so "res/1_Mode1_" yields
    // "res/1_Mode1_1.png" and so on. The fourth image is left empty.
    static void Skin(CxSkinButton& button, LPCWSTR text, DWORD style, RECT rect, UINT id, CDialogEx& page,
                     const CString& family)
    {
        button.Create(text, WS_CHILD | WS_VISIBLE | style, rect, &page, id);
        button.SetSkin(family + L"1.png", family + L"2.png", family + L"3.png", L"");
    }
};

// The share of pixels in a rectangle that differ from the dialog's background.
double ShareDrawn(HDC dc, const RECT& rect)
{
    // Samples every second pixel in both directions, so a 100×20 rectangle gives 50 × 10 = 500
    // samples. Any sample not equal to the button-face colour counts as drawn, and an empty
    // rectangle returns 0 instead of dividing by zero.
    const COLORREF background = ::GetSysColor(COLOR_BTNFACE);
    int drawn = 0, all = 0;
    for (int y = rect.top; y < rect.bottom; y += 2) {
        for (int x = rect.left; x < rect.right; x += 2) {
            ++all;
            drawn += ::GetPixel(dc, x, y) != background;
        }
    }
    return all ? static_cast<double>(drawn) / all : 0;
}

TEST(GalleryTest, EveryControlDrawsItsSkin)
{
    // The reader is reset before the pack is loaded, so the controls take their images from the
    // program's own pack.
    SetSkinEntryReader(nullptr);   // the program's own pack, not the test skins
    LoadResourcePackAtStartup(theApp);
    Gallery gallery;
    GuiHost host([&](CDialogEx& page) { gallery.Create(page); }, 920, 460, 0, 0);
    ::Sleep(300);   // a few frames of the animation
    host.Settle();

    const std::wstring dir = TestDir();
    // Copies the window's pixels into an off-screen bitmap. The bitmap is taken out of the memory
    // DC while the PNG is written and selected back in before the sampling below, which reads
    // through that DC.
    HDC window = ::GetDC(host.Hwnd());
    HDC memory = ::CreateCompatibleDC(window);
    HBITMAP bitmap = ::CreateCompatibleBitmap(window, 920, 460);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, 920, 460, window, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    EXPECT_TRUE(testpng::SaveBitmapPng(bitmap, dir + L"controls_gallery.png"));

    // Thin text only needs 2% of its samples drawn. The header is checked only along a strip, and
    // the progress rectangle stops 20 pixels short of the bar's right edge.
    struct Place {
        const char* what;
        RECT rect;
        double least;
    } const places[] = {
        {"header picture", {300, 10, 900, 30}, 0.5},
        {"mode buttons", {10, 39, 388, 115}, 0.3},
        {"next button", {760, 380, 880, 420}, 0.5},
        {"disabled next button", {620, 380, 740, 420}, 0.5},
        {"check button", {800, 200, 880, 226}, 0.5},
        {"folder box", {800, 240, 880, 280}, 0.3},
        {"colour button", {620, 300, 720, 335}, 0.8},
        {"value text on white", {350, 180, 600, 200}, 0.8},
        {"edit box", {240, 220, 600, 246}, 0.8},
        {"progress bar", {320, 135, 860, 150}, 0.5},
        {"animation", {230, 300, 290, 360}, 0.3},
        {"label text", {240, 180, 340, 200}, 0.02},
        {"link text", {410, 435, 510, 455}, 0.02},
    };
    ::SelectObject(memory, bitmap);
    for (const Place& place : places)
        EXPECT_GE(ShareDrawn(memory, place.rect), place.least) << place.what;
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(host.Hwnd(), window);

    // The screen as a user sees it, with a question over the page.
    AfxGetApp()->m_pMainWnd = &host.Dialog();
    std::atomic<DWORD> threadId{0};
    // The modal box runs on its own thread so that it cannot block the test. The test spins until
    // that thread has published its id, which WaitForThreadDialog needs.
    std::thread asker([&] {
        threadId = ::GetCurrentThreadId();
        ShowMyMessageBox(L"确定要取消系统重装任务退出程序吗?\r\n下载的文件会保留在下载目录中。", 0x24, TRUE, 30);
    });
    while (!threadId)
        ::Sleep(1);
    // Waits up to 10 seconds for a dialog owned by the asking thread; without one the screenshot
    // step cannot go on.
    HWND box = WaitForThreadDialog(threadId, nullptr, 10000);
    ASSERT_NE(nullptr, box);
    ::Sleep(1300);   // one tick of the countdown
    EXPECT_TRUE(TakeScreenshot(dir + L"controls_gallery_screen.png"));
    ::SendMessageW(::GetDlgItem(box, CMyMessageBox::kSecondButtonId), BM_CLICK, 0, 0);
    asker.join();
    AfxGetApp()->m_pMainWnd = nullptr;
}
}  // namespace
