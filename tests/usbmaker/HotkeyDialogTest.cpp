// The boot-hotkey help as the USB maker page opens it: modal over its owner, three tabs that
// switch the key tables, a close button that ends it with IDOK. Each tab is kept as
// hotkey_tab<n>.png beside the test program.
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "classlib/GdiPlus.h"
#include "controls/SkinImage.h"
#include "tests/controls/GuiHost.h"
#include "tests/controls/MouseInput.h"
#include "tests/support/PngFile.h"
#include "usbmaker/Chotkey.h"

namespace {
// The tab ids in the order the tabs stand, so index i belongs to tab i + 1, which is how
// ExpectShownTab and the step test index it.
const int kTabIds[] = {Chotkey::kTab1Id, Chotkey::kTab2Id, Chotkey::kTab3Id};
// The key table pictures in tab order, spelled with a backslash as the dialog names them;
// SkinPixel renders them to predict what the dialog draws.
const wchar_t* const kTablePictures[] = {L"res\\3_list1.png", L"res\\3_list2.png", L"res\\3_list3.png"};
// The one spot all three table pictures share, in dialog client coordinates: 692 by 273 from
// (14,113), the size SkinPixel stretches the tables to.
const RECT kTableRect = {14, 113, 706, 386};
// The three tabs side by side, each 134 by 40, the size SkinPixel stretches the tab faces to.
const RECT kTabRects[] = {{0, 60, 134, 100}, {134, 60, 268, 100}, {268, 60, 402, 100}};
// Inside each picture's fill, clear of its caption: the key table's heading band, the tab's face.
const POINT kTableProbe = {4, 4};
const POINT kTabProbe = {8, 20};

std::wstring TestDir()
{
    wchar_t path[MAX_PATH] = L"";
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    // Keeps the folder with its trailing backslash so a file name can be appended directly; with
    // no backslash, rfind gives npos, npos + 1 wraps to 0, and the result is empty.
    return dir.substr(0, dir.rfind(L'\\') + 1);
}

// The colour a skin picture has at a point once stretched to a control of the given size.
COLORREF SkinPixel(const wchar_t* name, int width, int height, POINT at)
{
    // The image is owned here and freed on return; a picture the pack cannot give yields
    // CLR_INVALID, which the first program-skins test asserts against.
    std::unique_ptr<Gdiplus::Image> image(LoadSkinImage(name));
    if (!image)
        return CLR_INVALID;
    Gdiplus::Bitmap canvas(width, height, PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(&canvas);
    // The canvas is filled with opaque white before drawing, so the sampled pixel does not depend
    // on the bitmap's starting contents wherever the picture is transparent.
    graphics.Clear(Gdiplus::Color(255, 255, 255, 255));
    graphics.DrawImage(image.get(), 0, 0, width, height);
    Gdiplus::Color color;
    canvas.GetPixel(at.x, at.y, &color);
    // Alpha is dropped so the result compares with the RGB colours read back from the window.
    return RGB(color.GetR(), color.GetG(), color.GetB());
}

std::wstring TabSkin(int tab, int state)
{
    // State 1 is a tab's normal face and 2 its pressed one, as ExpectShownTab uses them; for
    // example tab 3 pressed gives res/3_btn3_2.png.
    return L"res/3_btn" + std::to_wstring(tab) + L"_" + std::to_wstring(state) + L".png";
}

// The help on a thread of its own, as the page's modal call runs it, owned by a stand-in page.
class HotkeyOnWorker {
public:
    explicit HotkeyOnWorker(CDialogEx& owner)
    {
        // The dialog is built and run on the worker thread, so DoModal's blocking loop leaves the
        // test thread free to click and read pixels.
        m_thread = std::thread([this, &owner] {
            Chotkey help(&owner);
            // Published before DoModal so the constructor's wait ends and WaitForThreadDialog
            // knows whose dialog to look for.
            m_threadId = ::GetCurrentThreadId();
            m_result = static_cast<int>(help.DoModal());
        });
        // m_threadId is atomic because the worker writes it while this loop reads it; 0 means the
        // thread has not got that far.
        while (!m_threadId)
            ::Sleep(1);
        // If no dialog shows within 10 seconds this stays null, which SetUp asserts on.
        m_hWnd = WaitForThreadDialog(m_threadId, nullptr, 10000);
    }
    ~HotkeyOnWorker()
    {
        // After Result has joined, the thread is no longer joinable and nothing is done; otherwise
        // IDCANCEL ends the modal loop so the join cannot hang.
        if (m_thread.joinable()) {
            if (m_hWnd && ::IsWindow(m_hWnd))
                ::PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
            m_thread.join();
        }
    }

    HWND Hwnd() const { return m_hWnd; }
    // Blocks until the dialog ends. Call it at most once: a second join on a thread that is no
    // longer joinable throws std::system_error.
    int Result()
    {
        m_thread.join();
        return m_result;
    }

private:
    std::thread m_thread;
    std::atomic<DWORD> m_threadId{0};
    HWND m_hWnd = nullptr;
    // Stays -1 until DoModal returns; it is read only after the join, which orders the write
    // before the read.
    int m_result = -1;
};

// The help is judged as the program draws it: from its own resource pack, not the test skins.
class ProgramSkinsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetSkinEntryReader(nullptr);
        // SetUpTestSuite runs again for the derived HotkeyDialogTest suite; the function-local
        // static limits the pack load to once per process.
        static const bool loaded = (LoadResourcePackAtStartup(theApp), true);
        (void)loaded;
    }
};

class HotkeyDialogTest : public ProgramSkinsTest {
protected:
    // The owner window is built before SetUp runs, so SetUp can assert its handle and hand it to
    // the help.
    HotkeyDialogTest() : owner(nullptr, 300, 200, 40, 40) {}

    void SetUp() override
    {
        ASSERT_NE(nullptr, owner.Hwnd());
        // Away from where the help opens, so that no tab starts under the pointer.
        ASSERT_TRUE(mouse::MoveTo(1200, 1000));
        // The help opens only after the pointer has moved, because the worker shows the dialog as
        // soon as it starts.
        help = std::make_unique<HotkeyOnWorker>(owner.Dialog());
        ASSERT_NE(nullptr, Dialog());
    }

    HWND Dialog() const { return help->Hwnd(); }
    HWND Item(int id) const { return ::GetDlgItem(Dialog(), id); }

    // The children in the order they stand (the order they were made in).
    std::vector<HWND> Children() const
    {
        std::vector<HWND> children;
        for (HWND child = ::GetWindow(Dialog(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            children.push_back(child);
        return children;
    }
    std::vector<HWND> TablePictures() const
    {
        std::vector<HWND> pictures;
        for (HWND child : Children()) {
            RECT rect = RectInDialog(child);
            // The key tables are the id -1 children that fill exactly kTableRect; the full-size
            // background also has id -1 but a different rect, so it is left out.
            if (::GetDlgCtrlID(child) == -1 && ::EqualRect(&rect, &kTableRect))
                pictures.push_back(child);
        }
        return pictures;
    }
    RECT RectInDialog(HWND child) const
    {
        RECT rect;
        ::GetWindowRect(child, &rect);
        ::MapWindowPoints(nullptr, Dialog(), reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }

    // Lets the help's thread handle what reached it, then paints it whole.
    void Settle()
    {
        // Each WM_NULL returns only after the dialog's thread has handled it, so earlier input
        // such as a click has been processed; the 5-second timeout keeps a stuck dialog from
        // hanging the test.
        for (int i = 0; i < 5; ++i) {
            DWORD_PTR ignored = 0;
            ::SendMessageTimeoutW(Dialog(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
            ::Sleep(10);
        }
        ::RedrawWindow(Dialog(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    void ClickOn(HWND control)
    {
        // A real pointer click at the control's centre, in screen coordinates, so the dialog
        // handles it as user input.
        const POINT centre = mouse::CentreOf(control);
        ASSERT_TRUE(mouse::MoveTo(centre.x, centre.y));
        ASSERT_TRUE(mouse::Click());
        Settle();
    }
    COLORREF PixelAt(POINT inDialog, POINT offset = {0, 0}) const
    {
        // The offset lets callers pass a rect corner plus a probe; for example tab 2's corner
        // (134,60) plus kTabProbe (8,20) reads the pixel at (142,80).
        return WindowPixel(Dialog(), inDialog.x + offset.x, inDialog.y + offset.y);
    }
    void SaveScreenshot(const std::wstring& name)
    {
        HDC window = ::GetDC(Dialog());
        HDC memory = ::CreateCompatibleDC(window);
        // Fixed at 720 by 400, the client size the layout test asserts.
        HBITMAP bitmap = ::CreateCompatibleBitmap(window, 720, 400);
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        ::BitBlt(memory, 0, 0, 720, 400, window, 0, 0, SRCCOPY);
        ::SelectObject(memory, old);
        EXPECT_TRUE(testpng::SaveBitmapPng(bitmap, TestDir() + name));
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        ::ReleaseDC(Dialog(), window);
    }

    // Exactly the table of the given tab (1 to 3) shows, its tab is the checked one and shows its
    // pressed face, the others their normal one.
    void ExpectShownTab(int tab)
    {
        const std::vector<HWND> pictures = TablePictures();
        // TablePictures keeps creation order, which the layout test shows is table 1, 2, 3.
        ASSERT_EQ(3u, pictures.size());
        for (int i = 0; i < 3; ++i) {
            const bool shown = i + 1 == tab;
            EXPECT_EQ(shown, ::IsWindowVisible(pictures[i]) != FALSE) << "table " << i + 1 << " with tab " << tab;
            EXPECT_EQ(shown ? BST_CHECKED : BST_UNCHECKED, ::SendMessageW(Item(kTabIds[i]), BM_GETCHECK, 0, 0))
                << "tab " << i + 1;
            const POINT corner = {kTabRects[i].left, kTabRects[i].top};
            // Both the checked state and the drawn face must agree with the tab, with a tolerance
            // of 12 per colour.
            const COLORREF face = SkinPixel(TabSkin(i + 1, shown ? 2 : 1).c_str(), 134, 40, kTabProbe);
            EXPECT_TRUE(SameColor(face, PixelAt(corner, kTabProbe), 12)) << "face of tab " << i + 1;
        }
        const POINT table = {kTableRect.left, kTableRect.top};
        const COLORREF drawn = PixelAt(table, kTableProbe);
        // The drawn pixel must match only the shown tab's table, within 6; this relies on the
        // pictures differing by more than 20 at this probe, which the first test asserts.
        for (int i = 0; i < 3; ++i) {
            const COLORREF picture = SkinPixel(kTablePictures[i], 692, 273, kTableProbe);
            EXPECT_EQ(i + 1 == tab, SameColor(picture, drawn, 6)) << "key table " << i + 1 << " with tab " << tab;
        }
    }

    // Declared before help, so help is destroyed first: the dialog thread ends before the owner
    // window goes away.
    GuiHost owner;
    std::unique_ptr<HotkeyOnWorker> help;
};

// Without this the pixel checks below could not tell one picture from another.
TEST_F(ProgramSkinsTest, TheThreeTablesAndTheTabFacesDifferWhereTheTestLooks)
{
    const COLORREF tables[] = {SkinPixel(kTablePictures[0], 692, 273, kTableProbe),
                               SkinPixel(kTablePictures[1], 692, 273, kTableProbe),
                               SkinPixel(kTablePictures[2], 692, 273, kTableProbe)};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(CLR_INVALID, tables[i]) << "table " << i + 1;
        // Each table is compared with the next one cyclically (1–2, 2–3, 3–1), which covers every
        // pair of the three.
        EXPECT_FALSE(SameColor(tables[i], tables[(i + 1) % 3], 20)) << "tables " << i + 1 << " and " << (i + 1) % 3 + 1;
        EXPECT_FALSE(SameColor(SkinPixel(TabSkin(i + 1, 1).c_str(), 134, 40, kTabProbe),
                               SkinPixel(TabSkin(i + 1, 2).c_str(), 134, 40, kTabProbe), 20))
            << "tab " << i + 1;
    }
}

// The dialog names some pictures with a backslash; the pack must find them as with a slash.
TEST_F(ProgramSkinsTest, BackslashNamesFindTheSameEntriesAsSlashNames)
{
    for (const wchar_t* name : {L"res\\3_bg.png", L"res\\3_list1.png", L"res\\3_list2.png", L"res\\3_list3.png"}) {
        std::wstring slashed(name);
        // Index 3 is the separator after "res", so res\3_bg.png becomes res/3_bg.png.
        slashed[3] = L'/';
        int backslashSize = 0, slashSize = 0;
        BYTE* withBackslash = LoadSkinData(name, &backslashSize);
        BYTE* withSlash = LoadSkinData(slashed.c_str(), &slashSize);
        ASSERT_NE(nullptr, withBackslash) << name;
        ASSERT_NE(nullptr, withSlash) << name;
        // The sizes are checked first, so the memcmp over slashSize bytes compares equal-length
        // buffers.
        EXPECT_EQ(slashSize, backslashSize) << name;
        EXPECT_EQ(0, std::memcmp(withBackslash, withSlash, slashSize)) << name;
        std::free(withBackslash);
        std::free(withSlash);
    }
}

TEST_F(HotkeyDialogTest, OpensModalAt720By400WithItsControlsInOrder)
{
    RECT window, client;
    ::GetWindowRect(Dialog(), &window);
    ::GetClientRect(Dialog(), &client);
    // Window and client sizes are both 720 by 400, so the dialog has no border or caption.
    EXPECT_EQ(720, window.right - window.left);
    EXPECT_EQ(400, window.bottom - window.top);
    EXPECT_EQ(720, client.right);
    EXPECT_EQ(400, client.bottom);
    // While the help runs modally, its owner stays disabled.
    EXPECT_FALSE(::IsWindowEnabled(owner.Hwnd())) << "the page waits for the help";
    EXPECT_EQ(owner.Hwnd(), ::GetWindow(Dialog(), GW_OWNER));

    struct Control {
        const wchar_t* text;
        int id;
        RECT rect;
        bool visible;
        bool enabled;
        // Only the first tab carries WS_GROUP, so the three tabs form one group up to the next
        // WS_GROUP.
        bool group;
    } const expected[] = {
        {L"", -1, {0, 0, 720, 400}, true, false, false},
        {L"关闭", 10107, {687, 0, 720, 30}, true, true, false},
        {L"组装机", 10104, {0, 60, 134, 100}, true, true, true},
        {L"笔记本", 10105, {134, 60, 268, 100}, true, true, false},
        {L"品牌电脑", 10106, {268, 60, 402, 100}, true, true, false},
        {L"", -1, {14, 113, 706, 386}, true, true, false},
        {L"", -1, {14, 113, 706, 386}, false, true, false},
        {L"", -1, {14, 113, 706, 386}, false, true, false},
    };
    const std::vector<HWND> children = Children();
    ASSERT_EQ(std::size(expected), children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        const Control& c = expected[i];
        const RECT rect = RectInDialog(children[i]);
        const LONG style = ::GetWindowLongW(children[i], GWL_STYLE);
        EXPECT_EQ(c.text, WindowText(children[i])) << "control " << i;
        EXPECT_EQ(c.id, ::GetDlgCtrlID(children[i])) << "control " << i;
        EXPECT_TRUE(::EqualRect(&c.rect, &rect)) << "control " << i << " at " << rect.left << "," << rect.top << ","
                                                 << rect.right << "," << rect.bottom;
        EXPECT_EQ(c.visible, ::IsWindowVisible(children[i]) != FALSE) << "control " << i;
        EXPECT_EQ(c.enabled, ::IsWindowEnabled(children[i]) != FALSE) << "control " << i;
        EXPECT_EQ(c.group, (style & WS_GROUP) != 0) << "control " << i;
    }
}

TEST_F(HotkeyDialogTest, OpensOnTheFirstTableUnderItsBackground)
{
    // Settles first so the pixels read are freshly painted.
    Settle();
    ExpectShownTab(1);
    // A background point clear of the close button (x 687 and up), the tabs (y 60–100) and the
    // tables (y from 113).
    const POINT caption = {600, 15};
    EXPECT_TRUE(SameColor(SkinPixel(L"res\\3_bg.png", 720, 400, caption), PixelAt(caption), 6));
}

TEST_F(HotkeyDialogTest, EachTabShowsItsOwnTableAndTheShownTabChangesNothing)
{
    struct Step {
        int press;
        int shown;
    } const steps[] = {{2, 2}, {3, 3}, {3, 3}, {1, 1}, {1, 1}, {3, 3}, {2, 2}};
    // Each tab's screenshot is taken the first time that tab is shown.
    bool saved[3] = {};
    for (const Step& step : steps) {
        SCOPED_TRACE("pressing tab " + std::to_string(step.press));
        ClickOn(Item(kTabIds[step.press - 1]));
        ExpectShownTab(step.shown);
        if (!saved[step.shown - 1]) {
            SaveScreenshot(L"hotkey_tab" + std::to_wstring(step.shown) + L".png");
            saved[step.shown - 1] = true;
        }
    }
}

TEST_F(HotkeyDialogTest, CloseButtonEndsTheHelpWithOk)
{
    // Switches to tab 2 first, so the close is tried away from the opening tab.
    ClickOn(Item(Chotkey::kTab2Id));
    ClickOn(Item(Chotkey::kCloseId));
    // Result joins the worker, so the dialog has ended by the time the next two checks run.
    EXPECT_EQ(IDOK, help->Result());
    EXPECT_FALSE(::IsWindow(Dialog()));
    EXPECT_TRUE(::IsWindowEnabled(owner.Hwnd())) << "the page is usable again";
}
}  // namespace
