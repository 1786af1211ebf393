/*
 * The constructor takes the target's clip box. For any device other than a raster printer, it
 * builds a compatible memory DC and bitmap whose window origin is the clip box's corner, so
 * callers draw in the target's coordinates. The destructor copies the bitmap back.
 */
#include "controls/MyMemDC.h"

CMyMemDC::CMyMemDC(CDC* pDC) : m_pDC(pDC)
{
    pDC->GetClipBox(&m_rect);
    m_bMemDC = pDC->GetDeviceCaps(TECHNOLOGY) != DT_RASPRINTER;
    if (m_bMemDC) {
        CreateCompatibleDC(pDC->GetSafeHdc());
        const int width = m_rect.right - m_rect.left;
        const int height = m_rect.bottom - m_rect.top;
        // An empty clip box or a failed bitmap leaves nothing selected, and then the destructor
        // copies nothing back.
        if (width > 0 && height > 0 && m_bitmap.CreateCompatibleBitmap(pDC->GetSafeHdc(), width, height))
            m_hOldBitmap = SelectObject(m_bitmap);
        ::SetMapMode(m_hDC, ::GetMapMode(pDC->GetSafeHdc()));
        ::SetWindowOrgEx(m_hDC, m_rect.left, m_rect.top, nullptr);
    } else {
        // A printer is drawn on directly: borrow its handle.
        Attach(pDC->GetSafeHdc());
    }
    // Both paths start from white, the printer's attached DC included.
    FillSolidRect(m_rect, RGB(255, 255, 255));
}

CMyMemDC::~CMyMemDC()
{
    if (m_bMemDC) {
        if (m_hOldBitmap) {
            m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, m_hDC,
                          m_rect.left, m_rect.top, SRCCOPY);
            SelectObject(m_hOldBitmap);
        }
    } else {
        // Detaching keeps the borrowed printer handle from being deleted with this object.
        Detach();
    }
}
