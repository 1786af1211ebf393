#pragma once
// A flat owner-drawn popup menu: an icon column, a highlighted row, check marks on a sunken
// cell, embossed icons for grayed entries, etched separators and texts whose part after a tab
// is right-aligned. Every entry is appended with MF_OWNERDRAW and a new CMenuXPText or
// CMenuXPSeparator as its item data; the menu deletes the records with itself.
#include "classlib/CDC.h"
#include "classlib/CFont.h"
#include "classlib/CMenu.h"
#include "classlib/CString.h"

// The record of one entry. The tag tells our records from item data that someone else put on
// an owner-drawn entry.
class CMenuXPItem {
public:
    static constexpr DWORD kTypeTag = 0x0505A0A0;
    enum { kDefaultSize = 20 };

    CMenuXPItem() = default;
    virtual ~CMenuXPItem();
    CMenuXPItem(const CMenuXPItem&) = delete;
    CMenuXPItem& operator=(const CMenuXPItem&) = delete;

    bool IsMenuXPItem() const { return m_dwTypeTag == kTypeTag; }

    DWORD m_dwTypeTag = kTypeTag;
    UINT m_nId = 0;
    BYTE m_bSeparator = FALSE;
    BYTE m_bNoIconColumn = FALSE;
    CString m_strText;
    HICON m_hIcon = nullptr;     // destroyed with the record
    int m_nSize = kDefaultSize;  // the icon column's width
};

// A text entry without icon.
class CMenuXPText : public CMenuXPItem {
public:
    CMenuXPText(UINT id, LPCWSTR text)
    {
        m_nId = id;
        m_strText = text;
    }
};

class CMenuXPSeparator : public CMenuXPItem {
public:
    CMenuXPSeparator() { m_bSeparator = TRUE; }
};

class CMenuXP : public CMenu {
public:
    CMenuXP();
    ~CMenuXP() override;

    void MeasureItem(LPMEASUREITEMSTRUCT item) override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    virtual void DrawBackground(CDC* pDC, const RECT& rect, BOOL selected);
    virtual void DrawButton(CDC* pDC, const RECT& cell, BOOL selected, BOOL grayed, BOOL checked);
    virtual void DrawIcon(CDC* pDC, const RECT& cell, HICON icon, BOOL grayed);
    virtual void DrawText(CDC* pDC, const RECT& rect, const CString& text, BOOL selected, BOOL grayed, BOOL bold);
    virtual void DrawCheckMark(CDC* pDC, const RECT& cell);
    virtual void DrawMenuText(CDC* pDC, const RECT& rect, const CString& text, COLORREF color);

    // Deletes the records of the entries and the CMenuXP objects of the sub-menus.
    void Clear();

    void FillRect(CDC* pDC, const RECT& rect, COLORREF color);
    void DrawEmbossed(CDC* pDC, HICON icon, const RECT& cell);

    CFont m_fontMenu;
    CFont m_fontMenuBold;
    COLORREF m_clrBackground;
    COLORREF m_clrHighlight;
    COLORREF m_clrText;
    COLORREF m_clrHighlightText;
    COLORREF m_clrGrayText;
    CDC m_memDC;   // the embossing's monochrome canvas, made on first use
};

// The record on an owner-drawn entry, or null when its item data is not one of ours.
CMenuXPItem* MenuXPItemOf(ULONG_PTR itemData);
