/*
 * Builds a wizard page's five-step progress column from skin pictures and paints the page's
 * two-tone background and frame. CreateWizardStepBar compares each step number with the page's own
 * step to choose green or grey images, then stacks them 70 pixels apart in the 200-pixel grey
 * column that PaintWizardPageBackground fills.
 */
#include "workflow/WizardStepBar.h"
#include <cstdio>
#include <cstdlib>
#include "classlib/CDialogEx.h"
#include "controls/SkinImage.h"

namespace {
void CreatePicture(CPicStaticCtrl& picture, CDialogEx& page, const RECT& rect, const CString& name)
{
    picture.Create(L"", WS_CHILD | WS_VISIBLE, rect, &page, static_cast<UINT>(-1));
    int size = 0;
    BYTE* bytes = LoadSkinData(name, &size);
    if (bytes)
        picture.SetImage(bytes, size);
    // std::free does nothing on a null result, so this one call covers both outcomes of
    // LoadSkinData.
    std::free(bytes);
}
}  // namespace

void CreateWizardStepBar(CDialogEx& page, WizardStepBar& bar, int step)
{
    for (int i = 1; i <= 5; ++i) {
        // b is the bottom edge of step i's name picture: 100 for step 1, then 170, 240 and so on
        // down to 380 for step 5.
        const int b = 100 + 70 * (i - 1);
        const bool reached = i <= step;
        CString name;
        name.Format(L"sub%d_%d.png", i, reached ? 2 : 1);
        CreatePicture(bar.steps[i - 1], page, {65, b - 30, 185, b}, name);
        CreatePicture(bar.points[i - 1], page, {30, b - 20, 39, b - 11}, reached ? L"Point-green.png" : L"Point-gray.png");
        // A connector turns green only when the step below it is also reached; at step 3, points 1
        // to 3 and connectors 1 and 2 are green.
        if (i < 5)
            CreatePicture(bar.links[i - 1], page, {30, b, 39, b + 45},
                          i < step ? L"Pointm-green.png" : L"Pointm-gray.png");
    }
}

void PaintWizardPageBackground(HDC dc, const RECT& client)
{
    const RECT white = {200, 0, client.right, client.bottom};
    const RECT grey = {0, 0, 200, client.bottom};
    HBRUSH whiteBrush = ::CreateSolidBrush(RGB(255, 255, 255));
    HBRUSH greyBrush = ::CreateSolidBrush(RGB(245, 245, 245));
    ::FillRect(dc, &white, whiteBrush);
    ::FillRect(dc, &grey, greyBrush);
    ::DeleteObject(whiteBrush);
    ::DeleteObject(greyBrush);

    // One-pixel blue lines along the left, bottom and right edges.
    HBRUSH blue = ::CreateSolidBrush(RGB(0, 0, 255));
    // PatBlt with PATCOPY paints with the selected brush, so blue is selected first and the old
    // brush is restored before blue is deleted.
    HGDIOBJ old = ::SelectObject(dc, blue);
    ::PatBlt(dc, 0, 0, 1, client.bottom, PATCOPY);
    ::PatBlt(dc, 0, client.bottom - 1, client.right, 1, PATCOPY);
    ::PatBlt(dc, client.right - 1, 0, 1, client.bottom, PATCOPY);
    ::SelectObject(dc, old);
    ::DeleteObject(blue);
}
