/*
 * Owns one GDI bitmap handle and deletes it on destruction or before a new one is created; copying
 * is disabled so that two objects never delete the same handle.
 */
#pragma once
// A GDI bitmap owned by this object.
#include <windows.h>

class CBitmap {
public:
    CBitmap() = default;
    ~CBitmap() { DeleteObject(); }
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    BOOL CreateCompatibleBitmap(HDC hDC, int width, int height)
    {
        DeleteObject();
        m_hObject = ::CreateCompatibleBitmap(hDC, width, height);
        return m_hObject != nullptr;
    }
    // Returns FALSE when no bitmap is held, and clears the handle even when the deletion fails.
    BOOL DeleteObject()
    {
        if (!m_hObject)
            return FALSE;
        const BOOL deleted = ::DeleteObject(m_hObject);
        m_hObject = nullptr;
        return deleted;
    }
    HBITMAP GetSafeHandle() const { return m_hObject; }
    operator HBITMAP() const { return m_hObject; }

    HBITMAP m_hObject = nullptr;
};
