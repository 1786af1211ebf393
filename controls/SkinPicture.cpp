/*
 * Holds one picture's entry name and reads the entry's bytes at most once per name. The first call
 * to Exists or Get reads them. Get then hands the bytes to CreateImageFromBuffer, which frees
 * them. SetName releases everything, so the next call reads the new entry.
 */
#include "controls/SkinPicture.h"
#include <cstdlib>
#include "controls/SkinImage.h"

CSkinPicture::~CSkinPicture()
{
    Release();
}

void CSkinPicture::Release()
{
    std::free(m_pBytes);
    m_pBytes = nullptr;
    m_nSize = 0;
    delete m_pImage;
    m_pImage = nullptr;
    m_bRead = false;
}

void CSkinPicture::SetName(const CString& name)
{
    Release();
    m_strName = name;
}

void CSkinPicture::Read()
{
    if (m_bRead)
        return;
    // Marked before loading, so a missing entry is not looked up again on every call.
    m_bRead = true;
    if (!m_strName.IsEmpty())
        m_pBytes = LoadSkinData(m_strName, &m_nSize);
}

bool CSkinPicture::Exists()
{
    Read();
    // After Get, the bytes are gone but the image still counts as the picture existing.
    return m_pBytes || m_pImage;
}

Gdiplus::Image* CSkinPicture::Get()
{
    Read();
    if (m_pBytes) {
        m_pImage = CreateImageFromBuffer(m_pBytes, m_nSize);   // takes the bytes
        m_pBytes = nullptr;
        m_nSize = 0;
    }
    return m_pImage;
}
