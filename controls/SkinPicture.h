#pragma once
// One skin picture of a control, read from the pack and decoded only when it is first needed.
// A window shows few of its pictures at first (a button its normal face; a list its icons only
// once it is filled), and decoding the others would hold its first paint back.
#include "classlib/CString.h"
#include "classlib/GdiPlus.h"

class CSkinPicture {
public:
    CSkinPicture() = default;
    ~CSkinPicture();
    CSkinPicture(const CSkinPicture&) = delete;
    CSkinPicture& operator=(const CSkinPicture&) = delete;

    // The entry this picture shows from now on; an empty name: no picture.
    void SetName(const CString& name);
    // Whether the pack has the entry (read, not decoded, on the first question).
    bool Exists();
    // The decoded image, owned by this object; null when there is no picture.
    Gdiplus::Image* Get();

private:
    void Read();
    void Release();

    CString m_strName;
    bool m_bRead = false;
    BYTE* m_pBytes = nullptr;
    int m_nSize = 0;
    Gdiplus::Image* m_pImage = nullptr;
};
