/*
 * Implements the parts of CDC that depend on ownership, plus two drawing helpers.
 */
#include "classlib/CDC.h"

CDC::~CDC()
{
    DeleteDC();
}

BOOL CDC::CreateCompatibleDC(HDC hDC)
{
    DeleteDC();
    m_hDC = ::CreateCompatibleDC(hDC);
    m_bOwned = m_hDC != nullptr;
    return m_bOwned;
}

BOOL CDC::DeleteDC()
{
    // A borrowed or empty DC is left alone and FALSE is returned.
    if (!m_bOwned || !m_hDC)
        return FALSE;
    m_bOwned = false;
    return ::DeleteDC(Detach());
}

HDC CDC::Detach()
{
    HDC hDC = m_hDC;
    m_hDC = nullptr;
    m_bOwned = false;
    return hDC;
}

void CDC::FillSolidRect(const RECT& rect, COLORREF color)
{
    // ExtTextOut with ETO_OPAQUE and no text fills the rectangle with the background colour, which
    // is restored afterwards.
    const COLORREF old = ::SetBkColor(m_hDC, color);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

SIZE CDC::GetTextExtent(const CString& text) const
{
    SIZE size = {0, 0};
    ::GetTextExtentPoint32W(m_hDC, text, text.GetLength(), &size);
    return size;
}
