#pragma once
// A double buffer over a paint DC: drawing goes to a memory bitmap of the target's clip box,
// which starts white and is copied to the target once, when this object dies. A printing DC
// is drawn on directly.
#include "classlib/CBitmap.h"
#include "classlib/CDC.h"

class CMyMemDC : public CDC {
public:
    explicit CMyMemDC(CDC* pDC);
    ~CMyMemDC() override;

    CMyMemDC* operator->() { return this; }
    operator CMyMemDC*() { return this; }

private:
    CBitmap m_bitmap;
    HGDIOBJ m_hOldBitmap = nullptr;
    CDC* m_pDC;
    RECT m_rect = {};
    BOOL m_bMemDC = FALSE;
};
