/*
 * Owns one solid GDI brush and deletes it on destruction or before a replacement is created.
 * Copying is disabled, and a failed creation leaves the handle null.
 */
#pragma once
// A GDI brush owned by this object.
#include <windows.h>

class CBrush {
public:
    CBrush() = default;
    // A failed creation is not reported here; check GetSafeHandle for null.
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    ~CBrush() { DeleteObject(); }
    CBrush(const CBrush&) = delete;
    CBrush& operator=(const CBrush&) = delete;

    BOOL CreateSolidBrush(COLORREF color)
    {
        DeleteObject();
        m_hObject = ::CreateSolidBrush(color);
        return m_hObject != nullptr;
    }
    // Returns FALSE when nothing is held, and always clears the handle afterwards.
    BOOL DeleteObject()
    {
        if (!m_hObject)
            return FALSE;
        const BOOL deleted = ::DeleteObject(m_hObject);
        m_hObject = nullptr;
        return deleted;
    }
    HBRUSH GetSafeHandle() const { return m_hObject; }
    operator HBRUSH() const { return m_hObject; }

    HBRUSH m_hObject = nullptr;
};
