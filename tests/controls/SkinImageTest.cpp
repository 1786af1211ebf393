/*
 * Checks the skin loading functions and the picture control against the test skins, which must
 * already be installed as the skin reader. LoadSkinImage turns backslashes into slashes before
 * asking the reader. LoadSkinData hands back malloc'd bytes with their size, or null and a size of
 * 0. CreateImageFromBuffer returns an image object even for bytes that do not decode.
 * CPicStaticCtrl makes itself owner drawn and stretches its picture.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "controls/PicStaticCtrl.h"
#include "controls/SkinImage.h"
#include "tests/controls/GuiHost.h"
#include "tests/controls/TestSkins.h"

namespace {
// RequestedNames keeps every name the reader ever received and is never cleared, so this also sees
// requests made by earlier tests.
bool WasAskedFor(const std::wstring& name)
{
    const std::vector<std::wstring> names = testskins::RequestedNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(SkinImageTest, BackslashesBecomeSlashesBeforeTheLookup)
{
    std::unique_ptr<Gdiplus::Image> image(LoadSkinImage(L"res\\t_pic.png"));
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(Gdiplus::Ok, image->GetLastStatus());
    EXPECT_EQ(20u, image->GetWidth());
    EXPECT_TRUE(WasAskedFor(L"res/t_pic.png"));
    EXPECT_FALSE(WasAskedFor(L"res\\t_pic.png"));
}

TEST(SkinImageTest, DataComesWithItsSizeAndMissingEntriesGiveNothing)
{
    int size = -1;
    // The upper-case short name still finds "res/t_pic.png", because the reader matches the end of
    // an entry name without regard to case.
    BYTE* bytes = LoadSkinData(L"T_PIC.png", &size);
    ASSERT_NE(nullptr, bytes);
    EXPECT_GT(size, 8);
    EXPECT_EQ(0, std::memcmp(bytes, "\x89PNG", 4));
    std::free(bytes);

    size = -1;
    EXPECT_EQ(nullptr, LoadSkinData(L"res/missing.png", &size));
    // size was reset to -1 first, so 0 here shows LoadSkinData wrote it; ReadTestSkin itself
    // leaves size alone on a miss.
    EXPECT_EQ(0, size);
    EXPECT_EQ(nullptr, LoadSkinImage(L"res/missing.png"));
}

TEST(SkinImageTest, UndecodableBytesGiveAnImageThatDrawsNothing)
{
    BYTE* junk = static_cast<BYTE*>(std::malloc(16));
    std::memset(junk, 0x5A, 16);
    std::unique_ptr<Gdiplus::Image> image(CreateImageFromBuffer(junk, 16));
    ASSERT_NE(nullptr, image);
    EXPECT_NE(Gdiplus::Ok, image->GetLastStatus());
    Gdiplus::Bitmap canvas(10, 10, PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(&canvas);
    graphics.DrawImage(image.get(), 0, 0, 10, 10);   // must not crash
    Gdiplus::Color pixel;
    canvas.GetPixel(5, 5, &pixel);
    EXPECT_EQ(0, pixel.GetA());
}

TEST(PicStaticCtrlTest, ShowsThePictureStretchedAndBecomesOwnerDrawn)
{
    CPicStaticCtrl picture;
    CPicStaticCtrl empty;
    GuiHost host([&](CDialogEx& dialog) {
        picture.Create(L"", WS_CHILD | WS_VISIBLE, {10, 10, 110, 60}, &dialog);
        empty.Create(L"", WS_CHILD | WS_VISIBLE, {120, 10, 220, 60}, &dialog);
    });
    EXPECT_EQ(static_cast<DWORD>(SS_OWNERDRAW), ::GetWindowLongW(picture.m_hWnd, GWL_STYLE) & SS_TYPEMASK);
    host.Run([&] {
        int size = 0;
        BYTE* bytes = LoadSkinData(L"res/t_pic.png", &size);
        EXPECT_TRUE(picture.SetImage(bytes, size));
        std::free(bytes);
    });
    EXPECT_TRUE(picture.HasImage());
    host.Repaint();
    // The control is 100 by 50 and the picture 20 by 20, so the picture's colour at (95, 45) only
    // appears if the picture was stretched.
    EXPECT_TRUE(SameColor(testskins::kPicture, WindowPixel(picture.m_hWnd, 95, 45)));
    EXPECT_FALSE(empty.HasImage());
    EXPECT_FALSE(SameColor(testskins::kPicture, WindowPixel(empty.m_hWnd, 50, 25)));
}
}  // namespace
