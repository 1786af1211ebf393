#pragma once
// A static control that plays an animated GIF of the resource pack. A GIF that is missing or
// has no frames leaves the control blank, and playing it then does nothing.
#include <future>
#include "classlib/CStatic.h"
#include "classlib/CString.h"
#include "classlib/GdiPlus.h"

class CGIFControl : public CStatic {
public:
    CGIFControl() = default;
    ~CGIFControl() override;

    // Starts decoding the GIF on a worker thread, for a Load of the same name to take over:
    // GDI+'s first GIF of a run costs tens of milliseconds, which a window's start can spend
    // on its other work meanwhile.
    void Prefetch(const CString& name);
    // TRUE when the GIF was found and decoded.
    BOOL Load(const CString& name);
    void Play();
    void Stop();

    int GetFrameCount() const { return m_nFrameCount; }
    int GetCurrentFrame() const { return m_nCurrentFrame; }   // the frame the next tick shows
    BOOL IsPlaying() const { return m_bPlaying; }
    // How long a frame stays: its delay, or 70 ms when the GIF gives none.
    UINT GetFrameDelayMs(int frame) const;

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

protected:
    void DrawItem(LPDRAWITEMSTRUCT item) override;

private:
    static constexpr UINT_PTR kFrameTimer = 1;

    // A decoded GIF and what playing it needs to know.
    struct Decoded {
        Gdiplus::Image* image = nullptr;
        GUID* dimensionIds = nullptr;
        int frameCount = 0;
        Gdiplus::PropertyItem* frameDelays = nullptr;
    };
    static Decoded Decode(const CString& name);
    static void Release(Decoded& decoded);

    void Unload();
    void SelectFrame(int frame);
    void OnTimer(UINT_PTR id);

    CString m_strPrefetched;
    std::future<Decoded> m_prefetch;
    Gdiplus::Image* m_pImage = nullptr;
    GUID* m_pDimensionIds = nullptr;
    int m_nFrameCount = 0;
    Gdiplus::PropertyItem* m_pFrameDelays = nullptr;
    int m_nCurrentFrame = 0;
    BOOL m_bPlaying = FALSE;
};
