/*
 * Draws a progress bar itself with GDI+, while the position and range stay in the common control.
 * Position and range messages go to the default procedure first; then ReadStateFromControl copies
 * the range and position into m_nMin, m_nMax and m_nPos, so a paint always uses what the control
 * holds. On WM_PAINT, DrawBar renders everything into an off-screen bitmap: the track capsule, the
 * filled capsule over it, and the percentage. The percentage uses a font derived from the parent's
 * font and cached between paints. Background erasing and non-client painting are swallowed, so the
 * bitmap copy is all that appears.
 */
#include "controls/MyProgressCtrl.h"
#include <cstdlib>
#include <cwchar>
#include "classlib/CPaintDC.h"

namespace {
Gdiplus::ARGB OpaqueSystemColor(int index)
{
    // GetSysColor returns a COLORREF with no alpha; the colour is rebuilt with alpha 255 so GDI+
    // does not treat it as fully transparent.
    const COLORREF color = ::GetSysColor(index);
    return Gdiplus::Color::MakeARGB(255, GetRValue(color), GetGValue(color), GetBValue(color));
}

// The end face: the same colour darkened to 70 % per channel, alpha kept.
Gdiplus::ARGB Darkened(Gdiplus::ARGB color)
{
    const Gdiplus::Color base(color);
    // Each channel is truncated by the cast: 200 becomes 140, and 255 becomes 178 rather than
    // 178.5.
    return Gdiplus::Color::MakeARGB(base.GetA(), static_cast<BYTE>(base.GetR() * 0.7),
                                    static_cast<BYTE>(base.GetG() * 0.7), static_cast<BYTE>(base.GetB() * 0.7));
}
}  // namespace

// Defaults are a blue fill, a light blue track and a grey outline; the background and text follow
// the system button colours as they are at construction.
CMyProgressCtrl::CMyProgressCtrl()
    : m_crFill(Gdiplus::Color::MakeARGB(255, 0, 0, 255)),
      m_crTrack(Gdiplus::Color::MakeARGB(255, 173, 216, 230)),
      m_crOutline(Gdiplus::Color::MakeARGB(255, 128, 128, 128)),
      m_crBackground(OpaqueSystemColor(COLOR_BTNFACE)),
      m_crText(OpaqueSystemColor(COLOR_BTNTEXT))
{
}

int CMyProgressCtrl::SetPos(int position)
{
    // Out-of-range positions are clamped, not rejected: with the range 0..100, SetPos(150) keeps
    // 100 and SetPos(-5) keeps 0.
    if (position < m_nMin)
        position = m_nMin;
    if (position > m_nMax)
        position = m_nMax;
    m_nPos = position;
    return CProgressCtrl::SetPos(position);
}

void CMyProgressCtrl::SetRange(int minimum, int maximum)
{
    // Only the control's range is set here; the cached m_nMin and m_nMax change when
    // ReadStateFromControl runs.
    SetRange32(minimum, maximum);
}

void CMyProgressCtrl::ReadStateFromControl()
{
    GetRange(m_nMin, m_nMax);
    m_nPos = GetPos();
}

void CMyProgressCtrl::SetToolTipText(LPCWSTR text)
{
    m_tooltip.SetTextOnFirstUse(this, text);
}

BOOL CMyProgressCtrl::PreTranslateMessage(MSG* pMsg)
{
    // The tooltip sees each message before the base class handles it.
    m_tooltip.Relay(this, pMsg);
    return CProgressCtrl::PreTranslateMessage(pMsg);
}

void CMyProgressCtrl::DrawBackground(Gdiplus::Graphics& graphics)
{
    graphics.Clear(Gdiplus::Color(m_crBackground));
}

// Each end of the capsule is half of an ellipse 10 pixels deep along the bar. The face ellipse
// sits at the left end of a horizontal bar and at the bottom end of a vertical one.
void CMyProgressCtrl::FillCapsule(Gdiplus::Graphics& graphics, const ProgressPart& part, bool vertical,
                                  Gdiplus::ARGB color, bool endFace)
{
    const Gdiplus::REAL x = static_cast<Gdiplus::REAL>(part.x);
    const Gdiplus::REAL y = static_cast<Gdiplus::REAL>(part.y);
    const Gdiplus::REAL w = static_cast<Gdiplus::REAL>(part.width);
    const Gdiplus::REAL h = static_cast<Gdiplus::REAL>(part.height);
    Gdiplus::GraphicsPath path;
    Gdiplus::RectF face;
    if (!vertical) {
        path.AddArc(x + w, y, 10.0f, h, 90.0f, -180.0f);
        path.AddArc(x, y, 10.0f, h, 270.0f, -180.0f);
        face = Gdiplus::RectF(x, y, 10.0f, h);
    } else {
        path.AddArc(x, y - 10.0f, w, 10.0f, 0.0f, 180.0f);
        path.AddArc(x, y + h - 10.0f, w, 10.0f, 180.0f, -180.0f);
        face = Gdiplus::RectF(x, y + h - 10.0f, w, 10.0f);
    }
    // Closing the figure joins the two arcs with straight sides, so FillPath fills a single shape.
    path.CloseFigure();
    Gdiplus::SolidBrush brush{Gdiplus::Color(color)};
    Gdiplus::Pen outline(Gdiplus::Color(m_crOutline), 1.0f);
    graphics.FillPath(&brush, &path);
    if (m_bDrawOutline)
        graphics.DrawPath(&outline, &path);
    // DrawBar asks for the darker end face only on the empty track at 0 %, when no filled capsule
    // covers that end.
    if (endFace) {
        Gdiplus::SolidBrush faceBrush{Gdiplus::Color(Darkened(color))};
        graphics.FillEllipse(&faceBrush, face);
        if (m_bDrawOutline)
            graphics.DrawEllipse(&outline, face);
    }
}

const Gdiplus::Font* CMyProgressCtrl::PercentFont(Gdiplus::Graphics& graphics)
{
    // When the parent answers WM_GETFONT with null, it uses the system font; no text is drawn
    // then.
    HFONT parentFont = reinterpret_cast<HFONT>(::SendMessageW(GetParent(), WM_GETFONT, 0, 0));
    LOGFONTW logFont = {};
    if (!parentFont || !::GetObjectW(parentFont, sizeof(logFont), &logFont))
        return nullptr;
    // Converts the pixel height to points: lfHeight -16 at 96 dpi gives 16 * 72 / 96 = 12 points.
    // A positive cell height and a negative character height of the same size count alike.
    const Gdiplus::REAL points = std::abs(logFont.lfHeight) * 72.0f / graphics.GetDpiY();
    // Looking a family up by name costs GDI+ a walk through the installed fonts: done once for
    // each font the parent has.
    if (!m_pTextFont || points != m_textFontPoints || std::wcscmp(logFont.lfFaceName, m_textFontFace) != 0) {
        Gdiplus::FontFamily family(logFont.lfFaceName);
        // A face that GDI+ does not know by that name still gets its text, in the sans-serif face.
        m_pTextFont.reset(new Gdiplus::Font(family.IsAvailable() ? &family : Gdiplus::FontFamily::GenericSansSerif(),
                                            points, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint));
        m_textFontPoints = points;
        ::lstrcpynW(m_textFontFace, logFont.lfFaceName, LF_FACESIZE);
    }
    return m_pTextFont.get();
}

void CMyProgressCtrl::DrawPercentText(Gdiplus::Graphics& graphics, int percent)
{
    if (!m_bShowText)
        return;
    const Gdiplus::Font* font = PercentFont(graphics);
    if (!font)
        return;
    RECT client;
    GetClientRect(&client);
    // The text is centred both ways over the whole client area.
    const Gdiplus::RectF area(0.0f, 0.0f, static_cast<Gdiplus::REAL>(client.right),
                              static_cast<Gdiplus::REAL>(client.bottom));
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::SolidBrush brush{Gdiplus::Color(m_crText)};
    wchar_t text[16];
    // Writes the percentage with a percent sign, for example "42%".
    swprintf(text, 16, L"%d%%", percent);
    graphics.DrawString(text, -1, font, area, &format, &brush);
}

void CMyProgressCtrl::DrawBar(Gdiplus::Graphics& graphics)
{
    RECT client;
    GetClientRect(&client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    // A window with no area, for example one not yet laid out, draws nothing.
    if (width <= 0 || height <= 0)
        return;
    const bool vertical = (GetStyle() & PBS_VERTICAL) != 0;
    // Drawn off-screen and copied once: nothing is erased first, so the bar does not flicker.
    Gdiplus::Bitmap offscreen(width, height, PixelFormat32bppARGB);
    Gdiplus::Graphics canvas(&offscreen);
    canvas.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);

    const int percent = CalcProgressPercent(m_nMin, m_nMax, m_nPos);
    const ProgressGeometry geometry = CalcProgressGeometry(width, height, vertical, percent);
    // The track goes first and the filled part is drawn over it.
    FillCapsule(canvas, geometry.empty, vertical, m_crTrack, percent == 0);
    if (percent != 0)
        FillCapsule(canvas, geometry.filled, vertical, m_crFill, false);
    DrawPercentText(canvas, percent);
    // The finished bitmap is copied to the window in one call.
    graphics.DrawImage(&offscreen, 0, 0);
}

bool CMyProgressCtrl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_PAINT: {
        CPaintDC dc(m_hWnd);
        Gdiplus::Graphics graphics(dc.GetSafeHdc());
        DrawBar(graphics);
        result = 0;
        return true;
    }
    case WM_ERASEBKGND:
        // The background is not erased, because the bitmap copy covers the whole client area.
        result = FALSE;
        return true;
    case WM_NCPAINT:
        // The non-client area is not painted by the default procedure.
        result = 0;
        return true;
    case WM_REFLECT_BASE + WM_CTLCOLORSTATIC:
    case WM_REFLECT_BASE + WM_CTLCOLORBTN:
        // A null brush keeps the parent from painting a background behind the control.
        result = reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
        return true;
    // Whoever moves the bar, the drawing shows where the control says it is.
    case PBM_SETPOS: case PBM_DELTAPOS: case PBM_STEPIT: case PBM_SETRANGE: case PBM_SETRANGE32:
        // The default procedure stores the new state first, so ReadStateFromControl reads the
        // values this message set.
        result = DefWindowProc(message, wParam, lParam);
        ReadStateFromControl();
        Invalidate(FALSE);
        return true;
    }
    return CProgressCtrl::OnMessage(message, wParam, lParam, result);
}
