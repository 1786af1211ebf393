/*
 * Serves generated pictures in place of the resource pack. Install fills a name-to-bytes map with
 * solid PNGs, plus one GIF taken from the program's resources, and then registers ReadTestSkin
 * with SetSkinEntryReader. ReadTestSkin logs each name it is given and returns a malloc'd copy of
 * the first entry whose name ends with that name, ignoring case; RequestedNames lets tests read
 * the log. One mutex guards both the map and the log. Install needs GDI+ already started, since
 * MakeSolidPng encodes through it.
 */
#include "tests/controls/TestSkins.h"
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include "classlib/GdiPlus.h"
#include "controls/SkinImage.h"
#include "tests/controls/ControlsTestIds.h"
#include "tests/support/PngFile.h"

namespace testskins {
namespace {
std::mutex g_lock;
std::map<std::wstring, std::string> g_entries;
std::vector<std::wstring> g_requested;

bool EndsWithNoCase(const std::wstring& text, const std::wstring& end)
{
    // The size check keeps the pointer inside text: for "res/t_pic.png" and "T_PIC.png" the last 9
    // characters are compared.
    return text.size() >= end.size() && _wcsicmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

// Like the pack: the name matches the end of an entry name, without regard to case.
BYTE* ReadTestSkin(LPCWSTR name, int* size)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Logged before the search, so names that match nothing are recorded too.
    g_requested.push_back(name);
    for (const auto& entry : g_entries) {
        if (!EndsWithNoCase(entry.first, name))
            continue;
        BYTE* bytes = static_cast<BYTE*>(std::malloc(entry.second.size()));
        std::memcpy(bytes, entry.second.data(), entry.second.size());
        *size = static_cast<int>(entry.second.size());
        return bytes;
    }
    return nullptr;
}

std::string ResourceBytes(int id)
{
    HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_RCDATA));
    if (!found)
        return std::string();
    const void* data = ::LockResource(::LoadResource(nullptr, found));
    return std::string(static_cast<const char*>(data), ::SizeofResource(nullptr, found));
}
}  // namespace

std::string MakeSolidPng(int width, int height, COLORREF color)
{
    Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
    {
        // The Graphics lives in its own block so it is destroyed before the bitmap is saved.
        Gdiplus::Graphics graphics(&bitmap);
        graphics.Clear(Gdiplus::Color(255, GetRValue(color), GetGValue(color), GetBValue(color)));
    }
    CLSID png;
    IStream* stream = nullptr;
    if (!testpng::PngEncoder(&png) || ::CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK)
        return std::string();
    bitmap.Save(stream, &png, nullptr);
    HGLOBAL block = nullptr;
    ::GetHGlobalFromStream(stream, &block);
    STATSTG stat = {};
    stream->Stat(&stat, STATFLAG_NONAME);
    // The HGLOBAL can be larger than what was written, so the length comes from the stream's size,
    // not the block's.
    std::string bytes(static_cast<const char*>(::GlobalLock(block)), static_cast<size_t>(stat.cbSize.QuadPart));
    ::GlobalUnlock(block);
    // The stream was created to free its HGLOBAL on release, so the bytes are copied out first.
    stream->Release();
    return bytes;
}

void Install()
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_entries[L"res/t_btn1.png"] = MakeSolidPng(40, 30, kNormal);
        g_entries[L"res/t_btn2.png"] = MakeSolidPng(40, 30, kPressed);
        g_entries[L"res/t_btn3.png"] = MakeSolidPng(40, 30, kHover);
        g_entries[L"res/t_btn4.png"] = MakeSolidPng(40, 30, kDisabled);
        g_entries[L"res/t_pic.png"] = MakeSolidPng(20, 20, kPicture);
        for (const wchar_t* icon : {L"res/error.png", L"res/question.png", L"res/exclamation.png", L"res/information.png"})
            g_entries[icon] = MakeSolidPng(46, 45, kIcon);
        g_entries[L"res/t_anim.gif"] = ResourceBytes(IDR_TEST_GIF);
    }
    SetSkinEntryReader(&ReadTestSkin);
}

std::vector<std::wstring> RequestedNames()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_requested;
}

}  // namespace testskins
