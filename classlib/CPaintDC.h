#pragma once
// The DC of a WM_PAINT: BeginPaint on construction, EndPaint on destruction.
#include "classlib/CDC.h"

class CPaintDC : public CDC {
public:
    explicit CPaintDC(HWND hWnd) : m_hWnd(hWnd) { Attach(::BeginPaint(hWnd, &m_ps)); }
    ~CPaintDC() override
    {
        Detach();
        ::EndPaint(m_hWnd, &m_ps);
    }

    PAINTSTRUCT m_ps = {};

private:
    HWND m_hWnd;
};
