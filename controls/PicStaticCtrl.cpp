#include "controls/PicStaticCtrl.h"
#include "classlib/GdiPlus.h"

CPicStaticCtrl::~CPicStaticCtrl()
{
    ReleaseStream();
}

void CPicStaticCtrl::ReleaseStream()
{
    if (m_pStream)
        m_pStream->Release();
    m_pStream = nullptr;
}

BOOL CPicStaticCtrl::SetImage(const BYTE* buffer, int size)
{
    ::SetLastError(0);
    ReleaseStream();
    m_bHasImage = FALSE;
    HRESULT hr = ::CreateStreamOnHGlobal(nullptr, TRUE, &m_pStream);
    if (SUCCEEDED(hr)) {
        ULONG written = 0;
        hr = m_pStream->Write(buffer, size > 0 ? size : 0, &written);
    }
    if (FAILED(hr)) {
        ::SetLastError(static_cast<DWORD>(hr));
        ReleaseStream();
        return FALSE;
    }
    m_bHasImage = TRUE;
    if (m_hWnd) {
        Invalidate(TRUE);
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return TRUE;
}

void CPicStaticCtrl::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
    ModifyStyle(0, SS_OWNERDRAW);
}

void CPicStaticCtrl::DrawItem(LPDRAWITEMSTRUCT item)
{
    if (!m_bHasImage || !m_pStream)
        return;
    const LARGE_INTEGER start = {};
    m_pStream->Seek(start, STREAM_SEEK_SET, nullptr);
    RECT client;
    GetClientRect(&client);
    Gdiplus::Graphics graphics(item->hDC);
    Gdiplus::Image image(m_pStream);
    graphics.DrawImage(&image, 0, 0, client.right - client.left, client.bottom - client.top);
}
