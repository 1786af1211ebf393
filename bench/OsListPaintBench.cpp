// Paint time per frame of the OS category list with 500 images open under their headers,
// scrolled a wheel step per frame, against the same list with nothing in it: how much a long
// catalogue costs a frame, drawn from the program's own skins. A ratio, not a limit.
//   OsListPaintBench [--frames N]
#include <windows.h>
#include <cstdio>
#include <cwchar>
#include <deque>
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "bench/BenchSupport.h"
#include "classlib/GdiPlus.h"
#include "controls/MyOsCatListbox.h"

using bench::Option;
using bench::SecondsNow;

namespace {
// SecondsPerFrame runs this many rounds and keeps the fastest one.
const int kRounds = 3;
const int kImages = 500;
// Both lists get this rectangle, so they are painted at the same size.
const RECT kListRect = {0, 0, 630, 350};   // the OS choice page's list

// Deques keep their elements' addresses as they grow; Fill stores &categories[i] and &images[i] in
// the items' pData, so the catalog must outlive the list.
struct Catalog {
    std::deque<COsCatInfo> categories;
    std::deque<COnlinefileinfo> images;
};

void MakeCatalog(Catalog& catalog)
{
    static const LPCWSTR kIds[] = {L"mwin1064", L"mwin764", L"mwin864", L"mwin732", L"mxp"};
    // The images are dealt out round-robin over these five ids, 100 to each.
    for (int i = 0; i < 5; ++i) {
        catalog.categories.emplace_back(kIds[i], i == 0 ? 1 : 0);
        catalog.categories.back().title = L"Windows 系统分类";
        catalog.categories.back().reference = L"适合大多数电脑安装使用,性能稳定。";
    }
    for (int i = 0; i < kImages; ++i) {
        catalog.images.emplace_back();
        COnlinefileinfo& image = catalog.images.back();
        image.categoryId = kIds[i % 5];
        image.ComputeOsKindMask();
        wchar_t title[64];
        swprintf(title, 64, L"Windows 系统镜像 第%d号", i + 1);
        image.title = title;
        image.sizeText = L"4.52GB";
        image.date = L"2021-10-08";
        image.reference = L"微软原版镜像,集成最新补丁,自动激活,适合大多数新电脑安装使用。";
    }
}

void Fill(CMyOsCatListbox& list, Catalog& catalog)
{
    // Fill writes the item array and header count directly, so the list is emptied first; Rebuild
    // is called only once every item is in.
    list.RemoveAllItems();
    for (size_t i = 0; i < catalog.categories.size(); ++i) {
        auto* header = new OSCATLIST_ITEM;
        header->nHeight = OSCATLIST_HEADER_HEIGHT;
        header->nKind = OSCATLIST_KIND_HEADER;
        header->bCollapsed = 0;
        // Header ids start at OSCATLIST_HEADER_ID_BASE, while the image rows use 0 to 499.
        header->nId = static_cast<int>(i) + OSCATLIST_HEADER_ID_BASE;
        header->pData = &catalog.categories[i];
        list.m_arrAllItems.Add(header);
        // The count is kept in step by hand because the headers go into the array directly.
        ++list.m_nHeaderCount;
    }
    for (size_t i = 0; i < catalog.images.size(); ++i) {
        auto* row = new OSCATLIST_ITEM;
        row->nHeight = OSCATLIST_IMAGE_HEIGHT;
        row->nId = static_cast<int>(i);
        row->pData = &catalog.images[i];
        list.m_arrAllItems.Add(row);
    }
    // 0 is the id of the first image row.
    list.m_nSelectedId = 0;
    list.Rebuild();
}

// The best time of one frame: the list moved on by a wheel step (the empty list cannot move),
// then repainted whole, at once.
double SecondsPerFrame(CMyOsCatListbox& list, int frames)
{
    SCROLLINFO info = {sizeof(info), SIF_RANGE | SIF_PAGE};
    ::GetScrollInfo(list.m_hWnd, SB_VERT, &info);
    // The number of positions the top of the page can take: a range of 0 to 9999 with a page of
    // 350 gives 9651 positions (0 to 9650).
    const int limit = info.nMax - static_cast<int>(info.nPage) + 1;
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double start = SecondsNow();
        for (int frame = 0; frame < frames; ++frame) {
            ::SetScrollPos(list.m_hWnd, SB_VERT, limit > 0 ? (frame * 40) % limit : 0, TRUE);
            list.Invalidate(FALSE);
            // UpdateWindow paints at once, so the drawing falls inside the timed loop rather than
            // in some later message processing.
            list.UpdateWindow();
        }
        ::GdiFlush();
        // The round's time is averaged over its frames.
        const double seconds = (SecondsNow() - start) / frames;
        if (round == 0 || seconds < best)
            best = seconds;
    }
    return best;
}
}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* framesText = Option(argc, argv, L"--frames");
    const int frames = framesText ? _wtoi(framesText) : 300;
    if (frames <= 0) {
        fwprintf(stderr, L"usage: OsListPaintBench [--frames N]\n");
        return 2;
    }
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    // GDI+ is started before the resource pack is loaded and before anything is painted; it is
    // shut down only after the block below has destroyed the windows.
    LoadResourcePackAtStartup(theApp);

    int status = 0;
    {
        CWnd frame;
        // A shown, topmost frame gives its children a visible area to paint in; its size matches
        // kListRect.
        if (!frame.CreateEx(WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_VISIBLE, {0, 0, 630, 350}, nullptr, 0)) {
            fwprintf(stderr, L"os list paint: no window (is there a display?)\n");
            return 1;
        }
        Catalog catalog;
        MakeCatalog(catalog);
        CMyOsCatListbox empty, full;
        empty.Create(kListRect, &frame, 500);
        full.Create(kListRect, &frame, 501);
        Fill(full, catalog);
        // Only the list being timed is shown, so the hidden one neither paints nor covers it.
        empty.ShowWindow(SW_SHOW);
        full.ShowWindow(SW_HIDE);
        const double emptySeconds = SecondsPerFrame(empty, frames);
        empty.ShowWindow(SW_HIDE);
        full.ShowWindow(SW_SHOW);
        const double fullSeconds = SecondsPerFrame(full, frames);
        // 505 rows means every image row plus the five headers, none of them collapsed; any other
        // count means the list did not show what Fill put in, so no figure is printed.
        if (full.m_nVisibleCount != kImages + 5) {
            fwprintf(stderr, L"os list paint: %d rows listed, not %d\n", full.m_nVisibleCount, kImages + 5);
            status = 1;
        } else {
            // The ratio is the cost of the full list per frame over the cost of the bare list.
            wprintf(L"os list paint: %d images %.3f ms/frame, empty list %.3f ms/frame, ratio %.2fx\n", kImages,
                    fullSeconds * 1000, emptySeconds * 1000, fullSeconds / emptySeconds);
        }
    }
    Gdiplus::GdiplusShutdown(token);
    return status;
}
