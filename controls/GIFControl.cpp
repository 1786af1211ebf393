/*
 * Loads an animated GIF through GDI+, optionally decoded ahead on a worker thread, and plays it by
 * stepping the image's active frame on a one-shot timer. Decode returns a Decoded bundle of image,
 * dimension ids and frame delays, owned by whoever holds it. Load moves either the prefetched
 * bundle or a fresh one into the members, and Unload and Release free them. Play selects frame 0;
 * each WM_TIMER selects the next frame, rearms the timer with that frame's delay and repaints, and
 * DrawItem stretches the active frame over the client area.
 */
#include "controls/GIFControl.h"
#include <cstdlib>
#include <system_error>
#include "controls/SkinImage.h"

CGIFControl::~CGIFControl()
{
    Unload();
    // A pending prefetch is waited for and its result freed, since no Load will take it over.
    if (m_prefetch.valid()) {
        Decoded unused = m_prefetch.get();
        Release(unused);
    }
}

void CGIFControl::Release(Decoded& decoded)
{
    // Each pointer is freed the way Decode allocated it, and the reset leaves nulls, so a second
    // Release does nothing.
    delete decoded.image;
    delete[] decoded.dimensionIds;
    std::free(decoded.frameDelays);
    decoded = Decoded();
}

void CGIFControl::Unload()
{
    Decoded current = {m_pImage, m_pDimensionIds, m_nFrameCount, m_pFrameDelays};
    Release(current);
    m_pImage = nullptr;
    m_pDimensionIds = nullptr;
    m_pFrameDelays = nullptr;
    m_nFrameCount = 0;
}

CGIFControl::Decoded CGIFControl::Decode(const CString& name)
{
    Decoded decoded;
    decoded.image = LoadSkinImage(name);
    Gdiplus::Image* image = decoded.image;
    // A missing or broken image gives an empty bundle, which Load reports as FALSE.
    if (!image || image->GetLastStatus() != Gdiplus::Ok) {
        Release(decoded);
        return decoded;
    }
    const UINT dimensions = image->GetFrameDimensionsCount();
    if (dimensions > 0) {
        decoded.dimensionIds = new GUID[dimensions];
        // The frame count comes from the first dimension; if the list cannot be read, the count
        // stays 0 and the GIF will not play.
        if (image->GetFrameDimensionsList(decoded.dimensionIds, dimensions) == Gdiplus::Ok)
            decoded.frameCount = static_cast<int>(image->GetFrameCount(&decoded.dimensionIds[0]));
    }
    // The delay property is copied into a malloc'd block, which Release frees; a failed read
    // leaves no delays, so every frame gets 70 ms.
    const UINT delaySize = image->GetPropertyItemSize(PropertyTagFrameDelay);
    if (delaySize > 0) {
        decoded.frameDelays = static_cast<Gdiplus::PropertyItem*>(std::malloc(delaySize));
        if (decoded.frameDelays && image->GetPropertyItem(PropertyTagFrameDelay, delaySize, decoded.frameDelays) != Gdiplus::Ok) {
            std::free(decoded.frameDelays);
            decoded.frameDelays = nullptr;
        }
    }
    return decoded;
}

void CGIFControl::Prefetch(const CString& name)
{
    // Only one prefetch runs at a time; one for another name stays pending until a Load of that
    // name or the destructor takes it.
    if (m_prefetch.valid())
        return;
    try {
        m_prefetch = std::async(std::launch::async, [name] { return Decode(name); });
        m_strPrefetched = name;
    } catch (const std::system_error&) {
        // No thread: Load decodes it itself.
    }
}

BOOL CGIFControl::Load(const CString& name)
{
    Unload();
    Decoded decoded;
    // The prefetched result is used only when the names match; otherwise the GIF is decoded here,
    // on the calling thread.
    if (m_prefetch.valid() && name == m_strPrefetched)
        decoded = m_prefetch.get();
    else
        decoded = Decode(name);
    m_pImage = decoded.image;
    m_pDimensionIds = decoded.dimensionIds;
    m_nFrameCount = decoded.frameCount;
    m_pFrameDelays = decoded.frameDelays;
    if (!m_pImage)
        return FALSE;
    if (m_hWnd)
        Invalidate(FALSE);
    return TRUE;
}

// Delays are hundredths of a second; a GIF may list fewer of them than it has frames.
UINT CGIFControl::GetFrameDelayMs(int frame) const
{
    // The block holds length / sizeof(LONG) delays: a 12-byte property covers frames 0 to 2, so
    // frame 3 gets 70 ms, and a delay of 5 gives 50 ms.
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
    // The timer is armed with frame 0's delay, and the next tick shows frame 1, or frame 0 again
    // for a one-frame GIF.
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
    // Stopping always rewinds to frame 0, even if nothing was playing.
    m_nCurrentFrame = 0;
    SelectFrame(0);
    if (m_hWnd)
        Invalidate(FALSE);
}

void CGIFControl::OnTimer(UINT_PTR id)
{
    // Each timer fires once: it is killed here and rearmed with the delay of the frame now shown,
    // so frames can last different times. With 3 frames the ticks show 1, 2, 0, 1 and so on.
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
        // Every WM_TIMER is taken as a frame tick and is not passed on.
        OnTimer(wParam);
        result = 0;
        return true;
    }
    return CStatic::OnMessage(message, wParam, lParam, result);
}
