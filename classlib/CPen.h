/*
 * Owns one GDI pen handle, freed by the destructor or when a new pen replaces it; copying is
 * deleted, so an object's handle is not duplicated by copy.
 */
#pragma once
// A GDI pen owned by this object.
#include <windows.h>

class CPen {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    ~CPen() { DeleteObject(); }
    CPen(const CPen&) = delete;
    CPen& operator=(const CPen&) = delete;

    BOOL CreatePen(int style, int width, COLORREF color)
    {
        // The old pen is deleted first, so a failed CreatePen leaves the object empty and returns
        // FALSE.
        DeleteObject();
        m_hObject = ::CreatePen(style, width, color);
        return m_hObject != nullptr;
    }
    BOOL DeleteObject()
    {
        // Returns FALSE when there is no pen; the handle is cleared whether or not GDI reports
        // success.
        if (!m_hObject)
            return FALSE;
        const BOOL deleted = ::DeleteObject(m_hObject);
        m_hObject = nullptr;
        return deleted;
    }
    HPEN GetSafeHandle() const { return m_hObject; }
    operator HPEN() const { return m_hObject; }

    HPEN m_hObject = nullptr;
};
