// The USB-disk list on described machines: which disks it lists, the description of each row,
// its height and colours, and the check picture following a click.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "controls/MyusbListbox.h"
#include "controls/SkinImage.h"
#include "disk/UsbDiskManager.h"
#include "tests/controls/GuiHost.h"
#include "tests/controls/TestSkins.h"
#include "tests/controls/WindowPicture.h"
#include "tests/disk/DiskTestSupport.h"

namespace {

// A SATA disk holding C:; in every case here it gives no row, whatever allDisks is.
const wchar_t kInternalDisk[] = LR"(
[disk 0]
vendor=ATA
product=SIM HDD 120G
bus=sata
sizeMB=122880
style=MBR
[disk 0 partition 1]
type=0x07
offsetMB=1
sizeMB=122879
letter=C:
)";

// 16,008,609,792 bytes, as a "16 GB" stick reports them, with one FAT32 volume or with two.
const wchar_t kStick[] = LR"(
[disk 1]
path=\\?\usbstor#disk&ven_simusb&prod_flash#stick1#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}
vendor="SimUSB  "
product="Flash Disk 16G  "
bus=usb
removable=1
size=16008609792
style=MBR
)";
// The stick with one FAT32 volume, E:; its row's item text is kStickPath.
const std::wstring kStickOneVolume = std::wstring(kStick) + LR"(
[disk 1 partition 1]
type=0x0C
offsetMB=1
sizeMB=15266
fs=FAT32
letter=E:
)";
// The same stick split into E: and F:; its description lists both letters run together, as "E:F:".
const std::wstring kStickTwoVolumes = std::wstring(kStick) + LR"(
[disk 1 partition 1]
type=0x0C
offsetMB=1
sizeMB=8000
letter=E:
[disk 1 partition 2]
type=0x07
offsetMB=8001
sizeMB=7265
letter=F:
)";

// A USB disk with removable=0: listed only when Refresh is given TRUE.
const wchar_t kUsbHardDisk[] = LR"(
[disk 2]
path=\\?\usbstor#disk&ven_generic&prod_usb_hdd#hdd2#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}
vendor="Generic "
product="USB HDD 500G"
bus=usb
removable=0
size=500107862016
style=MBR
[disk 2 partition 1]
type=0x07
offsetMB=1
sizeMB=476000
letter=G:
)";

// A USB reader with no medium (size 0, no partitions): not listed even with all disks.
const wchar_t kEmptyCardReader[] = LR"(
[disk 3]
path=\\?\usbstor#disk&ven_generic&prod_card_reader#reader3#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}
vendor=Generic
product="Card Reader"
bus=usb
removable=1
size=0
style=RAW
)";

// A second stick, disk 4 with H:, for tests that need two stick rows.
const wchar_t kSecondStick[] = LR"(
[disk 4]
path=\\?\usbstor#disk&ven_kingmax&prod_pendrive#stick4#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}
vendor="KingMax "
product="PenDrive 8G     "
bus=usb
removable=1
size=8004304896
style=MBR
[disk 4 partition 1]
type=0x0C
offsetMB=1
sizeMB=7600
fs=FAT32
letter=H:
)";

// Each row's item text is the disk's device path; FormatItemText turns it into the shown
// description.
const wchar_t kStickPath[] = L"\\\\?\\usbstor#disk&ven_simusb&prod_flash#stick1#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
const wchar_t kHardDiskPath[] =
    L"\\\\?\\usbstor#disk&ven_generic&prod_usb_hdd#hdd2#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

// The page's place and style for its list.
const RECT kListRect = {30, 58, 478, 244};
// LBS_OWNERDRAWVARIABLE lets the list set each row's height, LBS_HASSTRINGS keeps the path as the
// item text, and LBS_NOINTEGRALHEIGHT keeps the rectangle's height as given.
const DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS |
                         LBS_NOINTEGRALHEIGHT;

// Solid check pictures, so that a pixel tells which one a row drew.
const COLORREF kSelectedPicture = RGB(0, 160, 60);
// Far enough from kSelectedPicture that a tolerance of 8 still tells the two apart.
const COLORREF kUnselectedPicture = RGB(200, 40, 160);

// Answers only the two check-picture names, ignoring case, with a malloc'd copy; every other name
// gets null and leaves size alone. The PNGs are built on the first call, so GDI+ must be running
// by then.
BYTE* ReadCheckPictures(LPCWSTR name, int* size)
{
    static const std::string selected = testskins::MakeSolidPng(13, 13, kSelectedPicture);
    static const std::string unselected = testskins::MakeSolidPng(13, 13, kUnselectedPicture);
    const std::string* bytes = nullptr;
    if (_wcsicmp(name, L"res/pselected.png") == 0)
        bytes = &selected;
    else if (_wcsicmp(name, L"res/pUnselected.png") == 0)
        bytes = &unselected;
    if (!bytes)
        return nullptr;
    BYTE* copy = static_cast<BYTE*>(std::malloc(bytes->size()));
    std::memcpy(copy, bytes->data(), bytes->size());
    *size = static_cast<int>(bytes->size());
    return copy;
}

// Keeps ASCII and turns every other character into '?', enough for gtest failure messages.
std::string Narrow(const CString& text)
{
    std::string narrow;
    for (const wchar_t* p = text; *p; ++p)
        narrow.push_back(*p < 128 ? static_cast<char>(*p) : '?');
    return narrow;
}

// A list box on a host like the page's, over a described machine.
class UsbDiskListTest : public ::testing::Test {
protected:
    // The previous reader is saved here and put back in TearDown, also after a test that sets a
    // reader of its own.
    void SetUp() override { m_oldReader = SetSkinEntryReader(ReadCheckPictures); }
    void TearDown() override { SetSkinEntryReader(m_oldReader); }

    void Load(const std::wstring& description)
    {
        std::wstring error;
        ASSERT_TRUE(SimulatedStorage().LoadText(description, &error)) << Narrow(error.c_str());
    }
    // Refreshes the list as the page does: its setting for USB hard disks, then row 0.
    void Show(GuiHost& host, BOOL allDisks)
    {
        host.Run([&] {
            m_list.Refresh(allDisks);
            // Selecting row 0 is what puts the selected fill and check picture on the first row in
            // the tests.
            m_list.SetCurSel(0);
        });
        host.Repaint();
    }
    std::vector<std::wstring> Rows(GuiHost& host)
    {
        std::vector<std::wstring> rows;
        host.Run([&] {
            for (int i = 0; i < m_list.GetCount(); ++i) {
                CString text;
                m_list.GetText(i, text);
                rows.push_back(static_cast<LPCWSTR>(text));
            }
        });
        return rows;
    }
    std::unique_ptr<GuiHost> MakeHost()
    {
        return std::make_unique<GuiHost>(
            [this](CDialogEx& page) {
                // The list gets its inventory before its window is created.
                m_list.m_pUsbDiskManager = &m_inventory;
                m_list.Create(kListStyle, kListRect, &page, 10608);
            },
            920, 460, 0, 0);
    }
    RECT RowRect(GuiHost& host, int row)
    {
        RECT rect = {};
        host.Run([&] { ::SendMessageW(m_list.m_hWnd, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect)); });
        return rect;
    }

    // Members are built in order and destroyed in reverse, so the list goes before the inventory
    // and m_machine last.
    disktest::MachineScope m_machine;
    CUsbDiskManager m_inventory;
    CMyusbListbox m_list;
    SkinEntryReader m_oldReader = nullptr;
};

TEST_F(UsbDiskListTest, ListsDisksWithAMediumAndHardDisksOnlyWhenAsked)
{
    struct Case {
        const char* machine;
        std::wstring description;
        BOOL allDisks;
        std::vector<std::wstring> rows;
    } const cases[] = {
        {"no USB disk", kInternalDisk, TRUE, {}},
        {"one stick", std::wstring(kInternalDisk) + kStickOneVolume, FALSE, {kStickPath}},
        {"stick and USB hard disk", kStickOneVolume + kUsbHardDisk, FALSE, {kStickPath}},
        {"stick and USB hard disk, all disks", kStickOneVolume + kUsbHardDisk, TRUE,
         {kStickPath, kHardDiskPath}},
        {"empty card reader", std::wstring(kInternalDisk) + kEmptyCardReader, FALSE, {}},
        {"empty card reader, all disks", std::wstring(kInternalDisk) + kEmptyCardReader, TRUE, {}},
    };
    // One host serves every case, so each Refresh must replace the previous case's rows; the empty
    // card reader cases check that rows disappear.
    auto host = MakeHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        Load(c.description);
        Show(*host, c.allDisks);
        EXPECT_EQ(c.rows, Rows(*host));
    }
}

TEST_F(UsbDiskListTest, DescribesEachDiskByLettersNumberModelAndSize)
{
    // Expected text: the letters, "(hdN)" with the disk number, vendor and product with their
    // padding spaces kept, then the size in parentheses. The size is one more than the whole
    // decimal gigabytes: 16,008,609,792 bytes give 17GB, 500,107,862,016 give 501GB.
    struct Case {
        const char* machine;
        std::wstring description;
        std::vector<std::wstring> texts;
    } const cases[] = {
        {"16 GB stick, one volume", std::wstring(kInternalDisk) + kStickOneVolume,
         {L"E: (hd1)SimUSB  Flash Disk 16G   (17GB)"}},
        {"16 GB stick, two volumes", std::wstring(kInternalDisk) + kStickTwoVolumes,
         {L"E:F: (hd1)SimUSB  Flash Disk 16G   (17GB)"}},
        {"stick and USB hard disk", kStickOneVolume + kUsbHardDisk,
         {L"E: (hd1)SimUSB  Flash Disk 16G   (17GB)", L"G: (hd2)Generic USB HDD 500G (501GB)"}},
    };
    auto host = MakeHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        Load(c.description);
        Show(*host, TRUE);
        std::vector<std::wstring> texts;
        host->Run([&] {
            for (int i = 0; i < m_list.GetCount(); ++i) {
                CString text;
                m_list.GetText(i, text);
                m_list.FormatItemText(text);
                texts.push_back(static_cast<LPCWSTR>(text));
            }
        });
        EXPECT_EQ(c.texts, texts);
    }
    // A path the inventory does not have stays as it is.
    CString unknown = L"\\\\?\\usbstor#gone";
    host->Run([&] { m_list.FormatItemText(unknown); });
    EXPECT_EQ(CString(L"\\\\?\\usbstor#gone"), unknown);
}

// The darkest pixel of a box: where a glyph covers the pixel fully, the text colour itself.
COLORREF DarkestPixel(HWND hWnd, const RECT& box)
{
    // Reads what is on screen through the window's DC, so the list must be visible and uncovered;
    // pixels are ranked by the sum of their channels, starting from the top-left one.
    HDC dc = ::GetDC(hWnd);
    COLORREF darkest = ::GetPixel(dc, box.left, box.top);
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            const COLORREF pixel = ::GetPixel(dc, x, y);
            if (GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel) <
                GetRValue(darkest) + GetGValue(darkest) + GetBValue(darkest))
                darkest = pixel;
        }
    }
    ::ReleaseDC(hWnd, dc);
    return darkest;
}

TEST_F(UsbDiskListTest, RowsAreThirtyPixelsWithTheSelectedFillAndGreyText)
{
    Load(kStickOneVolume + kSecondStick);
    auto host = MakeHost();
    Show(*host, FALSE);
    const RECT first = RowRect(*host, 0);
    const RECT second = RowRect(*host, 1);
    EXPECT_EQ(30, first.bottom - first.top);
    EXPECT_EQ(30, second.bottom - second.top);
    // Rows are 30 pixels high and stacked with no gap, the first at the top.
    EXPECT_EQ(30, second.top);

    HWND list = m_list.m_hWnd;
    // Between the check picture and the text.
    EXPECT_EQ(RGB(238, 242, 245), WindowPixel(list, first.left + 45, first.top + 15));
    EXPECT_EQ(RGB(238, 242, 245), WindowPixel(list, first.right - 5, first.bottom - 1));
    // The unselected row keeps the window colour.
    EXPECT_EQ(::GetSysColor(COLOR_WINDOW), WindowPixel(list, second.left + 45, second.top + 15));
    const RECT text = {first.left + 55, first.top, first.left + 200, first.bottom};
    // Anti-aliasing only lightens glyph edges, so the darkest pixel of the text box is the text
    // colour, grey 103, within 4.
    EXPECT_TRUE(SameColor(RGB(103, 103, 103), DarkestPixel(list, text), 4))
        << std::hex << DarkestPixel(list, text);
    // Nothing is drawn left of where the text begins but the picture.
    const RECT gap = {first.left + 34, first.top, first.left + 54, first.bottom};
    // Between x+34 and x+54 only the fill may appear, so the darkest pixel is the fill itself.
    EXPECT_EQ(RGB(238, 242, 245), DarkestPixel(list, gap));
}

TEST_F(UsbDiskListTest, AClickMovesTheOnlySelectedCheckPictureToTheClickedRow)
{
    Load(kStickOneVolume + kUsbHardDisk + kSecondStick);
    auto host = MakeHost();
    Show(*host, TRUE);
    auto pictureRows = [&] {
        std::vector<int> selected;
        for (int row = 0; row < 3; ++row) {
            const RECT rect = RowRect(*host, row);
            // Each row must show one of the two check pictures at (26, 14); rows with the selected
            // one are collected.
            const COLORREF picture = WindowPixel(m_list.m_hWnd, rect.left + 26, rect.top + 14);
            if (SameColor(picture, kSelectedPicture, 8))
                selected.push_back(row);
            else
                EXPECT_TRUE(SameColor(picture, kUnselectedPicture, 8)) << "row " << row << std::hex << " " << picture;
        }
        return selected;
    };
    // Show selected row 0, so only its picture is the selected one.
    EXPECT_EQ(std::vector<int>{0}, pictureRows());

    const RECT third = RowRect(*host, 2);
    // x=200 and 10 pixels below the third row's top lie inside that row.
    const LPARAM point = MAKELPARAM(200, third.top + 10);
    host->Run([&] {
        ::SendMessageW(m_list.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, point);
        ::SendMessageW(m_list.m_hWnd, WM_LBUTTONUP, 0, point);
    });
    // Only what the list itself asked to be drawn again: no repaint from here.
    host->Settle();
    // With no repaint from the test, row 0 losing the picture and row 2 gaining it shows the list
    // redrew both rows itself.
    EXPECT_EQ(std::vector<int>{2}, pictureRows());
    EXPECT_EQ(RGB(238, 242, 245), WindowPixel(m_list.m_hWnd, third.left + 45, third.top + 15));
    host->Run([&] { EXPECT_EQ(2, m_list.GetCurSel()); });
}

// The list as a user sees it, with the program's own pictures, kept as usb_disk_list_none.png,
// usb_disk_list_one.png and usb_disk_list_two.png.
TEST_F(UsbDiskListTest, PicturesWithNoOneAndTwoSticks)
{
    // With no reader the skins come from the program's own resource pack, loaded as at startup;
    // TearDown restores the previous reader.
    SetSkinEntryReader(nullptr);
    LoadResourcePackAtStartup(theApp);
    struct Case {
        const wchar_t* file;
        std::wstring description;
        int rows;
    } const cases[] = {
        {L"usb_disk_list_none.png", kInternalDisk, 0},
        {L"usb_disk_list_one.png", std::wstring(kInternalDisk) + kStickOneVolume, 1},
        {L"usb_disk_list_two.png", kStickTwoVolumes + kSecondStick + kEmptyCardReader, 2},
    };
    auto host = MakeHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.file));
        Load(c.description);
        Show(*host, FALSE);
        // The two-stick case also holds the empty card reader, which adds no row.
        EXPECT_EQ(c.rows, static_cast<int>(Rows(*host).size()));
        // Each case's picture is saved under its own name beside the test program.
        EXPECT_TRUE(SaveWindowPng(m_list.m_hWnd, TestDir() + c.file));
    }
}

}  // namespace
