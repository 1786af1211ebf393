#include "controls/GIFControl.h"
#include <cstdlib>
#include "controls/SkinImage.h"

CGIFControl::~CGIFControl()
{
    Unload();
}

void CGIFControl::Unload()
{
    delete m_pImage;
    m_pImage = nullptr;
    delete[] m_pDimensionIds;
    m_pDimensionIds = nullptr;
    std::free(m_pFrameDelays);
    m_pFrameDelays = nullptr;
    m_nFrameCount = 0;
}

BOOL CGIFControl::Load(const CString& name)
{
    Unload();
    m_pImage = LoadSkinImage(name);
    if (!m_pImage || m_pImage->GetLastStatus() != Gdiplus::Ok) {
        delete m_pImage;
        m_pImage = nullptr;
        return FALSE;
    }
    const UINT dimensions = m_pImage->GetFrameDimensionsCount();
    if (dimensions > 0) {
        m_pDimensionIds = new GUID[dimensions];
        if (m_pImage->GetFrameDimensionsList(m_pDimensionIds, dimensions) == Gdiplus::Ok)
            m_nFrameCount = static_cast<int>(m_pImage->GetFrameCount(&m_pDimensionIds[0]));
    }
    const UINT delaySize = m_pImage->GetPropertyItemSize(PropertyTagFrameDelay);
    if (delaySize > 0) {
        m_pFrameDelays = static_cast<Gdiplus::PropertyItem*>(std::malloc(delaySize));
        if (m_pFrameDelays && m_pImage->GetPropertyItem(PropertyTagFrameDelay, delaySize, m_pFrameDelays) != Gdiplus::Ok) {
            std::free(m_pFrameDelays);
            m_pFrameDelays = nullptr;
        }
    }
    if (m_hWnd)
        Invalidate(FALSE);
    return TRUE;
}

// Delays are hundredths of a second; a GIF may list fewer of them than it has frames.
UINT CGIFControl::GetFrameDelayMs(int frame) const
{
    if (!m_pFrameDelays || frame < 0 || static_cast<ULONG>(frame) >= m_pFrameDelays->length / sizeof(LONG))
        return 70;
    const LONG delay = static_cast<const LONG*>(m_pFrameDelays->value)[frame];
    return delay > 0 ? static_cast<UINT>(delay) * 10 : 70;
}

void CGIFControl::SelectFrame(int frame)
{
    if (m_pImage)
        m_pImage->SelectActiveFrame(&Gdiplus::FrameDimensionTime, static_cast<UINT>(frame));
}

void CGIFControl::Play()
{
    if (m_bPlaying || m_nFrameCount <= 0)
        return;
    m_nCurrentFrame = 0;
    SelectFrame(0);
    SetTimer(kFrameTimer, GetFrameDelayMs(0));
    m_nCurrentFrame = 1 % m_nFrameCount;
    Invalidate(FALSE);
    m_bPlaying = TRUE;
}

void CGIFControl::Stop()
{
    if (m_bPlaying) {
        KillTimer(kFrameTimer);
        m_bPlaying = FALSE;
    }
    m_nCurrentFrame = 0;
    SelectFrame(0);
    if (m_hWnd)
        Invalidate(FALSE);
}

void CGIFControl::OnTimer(UINT_PTR id)
{
    KillTimer(id);
    if (!m_bPlaying || m_nFrameCount <= 0)
        return;
    SelectFrame(m_nCurrentFrame);
    SetTimer(kFrameTimer, GetFrameDelayMs(m_nCurrentFrame));
    m_nCurrentFrame = (m_nCurrentFrame + 1) % m_nFrameCount;
    Invalidate(FALSE);
}

void CGIFControl::DrawItem(LPDRAWITEMSTRUCT item)
{
    if (!m_pImage)
        return;
    RECT client;
    GetClientRect(&client);
    Gdiplus::Graphics graphics(item->hDC);
    graphics.DrawImage(m_pImage, 0, 0, client.right - client.left, client.bottom - client.top);
}

bool CGIFControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_TIMER) {
        OnTimer(wParam);
        result = 0;
        return true;
    }
    return CStatic::OnMessage(message, wParam, lParam, result);
}
