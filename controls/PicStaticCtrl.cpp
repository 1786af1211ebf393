/*
 * Shows a picture held as encoded bytes in a memory stream. SetImage copies the bytes into a fresh
 * stream and repaints. Each DrawItem call decodes the bytes again and stretches the result over
 * the client area, trying the skins' own decoder on the stream's memory block first. When that
 * decoder returns null, GDI+ reads the stream from its start. PreSubclassWindow makes the control
 * owner-drawn so that its painting goes through DrawItem.
 */
#include "controls/PicStaticCtrl.h"
#include <memory>
#include "classlib/GdiPlus.h"
#include "controls/SkinImage.h"

namespace {
// The stream's bytes as a picture, when the skins' own decoder reads them; else null and GDI+
// decodes the stream.
Gdiplus::Image* DecodeStreamBytes(IStream* stream)
{
    HGLOBAL block = nullptr;
    STATSTG stat = {};
    // The byte count comes from Stat, which gives the length written, and sizes above the bound
    // are refused before the cast to int.
    if (::GetHGlobalFromStream(stream, &block) != S_OK || stream->Stat(&stat, STATFLAG_NONAME) != S_OK ||
        stat.cbSize.QuadPart > 0x7FFFFFF0)
        return nullptr;
    const BYTE* bytes = static_cast<const BYTE*>(::GlobalLock(block));
    Gdiplus::Image* image = bytes ? DecodeSimplePngImage(bytes, static_cast<int>(stat.cbSize.QuadPart)) : nullptr;
    ::GlobalUnlock(block);
    return image;
}
}  // namespace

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
    // The stream allocates its own memory block and frees it when it is released.
    HRESULT hr = ::CreateStreamOnHGlobal(nullptr, TRUE, &m_pStream);
    if (SUCCEEDED(hr)) {
        ULONG written = 0;
        // A negative size writes nothing, and the empty stream is still marked as an image.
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
        // Paints at once instead of waiting for the next WM_PAINT.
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
    RECT client;
    GetClientRect(&client);
    Gdiplus::Graphics graphics(item->hDC);
    std::unique_ptr<Gdiplus::Image> image(DecodeStreamBytes(m_pStream));
    if (image) {
        graphics.DrawImage(image.get(), 0, 0, client.right - client.left, client.bottom - client.top);
        return;
    }
    const LARGE_INTEGER start = {};
    // The write and any earlier read leave the stream's position past its start, so it is moved
    // back so that GDI+ sees the bytes from the first one.
    m_pStream->Seek(start, STREAM_SEEK_SET, nullptr);
    Gdiplus::Image decoded(m_pStream);
    graphics.DrawImage(&decoded, 0, 0, client.right - client.left, client.bottom - client.top);
}
