#pragma once
// The byte forms of ISO 9660 fields: numbers in both byte orders, dates, padded texts.
#include <windows.h>
#include <cstdint>
#include <string>

namespace iso {

const uint32_t kSectorSize = 2048;

inline void PutLittle16(BYTE* p, uint16_t v) { p[0] = BYTE(v); p[1] = BYTE(v >> 8); }
inline void PutBig16(BYTE* p, uint16_t v) { p[0] = BYTE(v >> 8); p[1] = BYTE(v); }
inline void PutLittle32(BYTE* p, uint32_t v) { PutLittle16(p, uint16_t(v)); PutLittle16(p + 2, uint16_t(v >> 16)); }
inline void PutBig32(BYTE* p, uint32_t v) { PutBig16(p, uint16_t(v >> 16)); PutBig16(p + 2, uint16_t(v)); }
inline void PutBoth16(BYTE* p, uint16_t v) { PutLittle16(p, v); PutBig16(p + 2, v); }
inline void PutBoth32(BYTE* p, uint32_t v) { PutLittle32(p, v); PutBig32(p + 4, v); }

inline uint32_t SectorsFor(uint64_t bytes) { return uint32_t((bytes + kSectorSize - 1) / kSectorSize); }

// A directory record's 7-byte date, in UTC.
inline void PutRecordDate(BYTE* p, const SYSTEMTIME& t)
{
    p[0] = BYTE(t.wYear - 1900);
    p[1] = BYTE(t.wMonth);
    p[2] = BYTE(t.wDay);
    p[3] = BYTE(t.wHour);
    p[4] = BYTE(t.wMinute);
    p[5] = BYTE(t.wSecond);
    p[6] = 0;
}

// A volume descriptor's 17-byte date, in UTC.
inline void PutVolumeDate(BYTE* p, const SYSTEMTIME& t)
{
    char text[32];
    _snprintf(text, sizeof(text), "%04u%02u%02u%02u%02u%02u00", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
              t.wSecond);
    memcpy(p, text, 16);
    p[16] = 0;
}

// An ASCII text padded with blanks to width bytes.
inline void PutAsciiField(BYTE* p, size_t width, const std::string& text)
{
    for (size_t i = 0; i < width; ++i)
        p[i] = i < text.size() ? BYTE(text[i]) : ' ';
}

// A UCS-2 big-endian text padded with blanks to width bytes (Joliet's fields).
inline void PutUcs2Field(BYTE* p, size_t width, const std::wstring& text)
{
    for (size_t i = 0; i + 1 < width; i += 2) {
        const wchar_t c = i / 2 < text.size() ? text[i / 2] : L' ';
        PutBig16(p + i, uint16_t(c));
    }
}

}  // namespace iso
