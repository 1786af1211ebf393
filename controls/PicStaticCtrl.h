#pragma once
// A static control that shows one picture stretched to its size. It keeps only the compressed
// bytes and decodes them on every paint.
#include <objidl.h>
#include "classlib/CStatic.h"

class CPicStaticCtrl : public CStatic {
public:
    CPicStaticCtrl() = default;
    ~CPicStaticCtrl() override;

    // FALSE with the system's error code as the last error, leaving the control without image.
    BOOL SetImage(const BYTE* buffer, int size);
    BOOL HasImage() const { return m_bHasImage; }
    bool PrintsLikeItPaints() const override { return true; }

protected:
    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;

private:
    void ReleaseStream();

    IStream* m_pStream = nullptr;
    BOOL m_bHasImage = FALSE;
};
