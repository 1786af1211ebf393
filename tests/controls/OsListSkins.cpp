/*
 * Serves an 8 by 8 solid PNG of a fixed colour for each list skin entry name, kept in a map and
 * handed out through a reader installed with SetSkinEntryReader. Names not in the map go on to the
 * reader that was installed before, or yield nullptr when there was none.
 */
#include "tests/controls/OsListSkins.h"
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include "controls/SkinImage.h"
#include "tests/controls/TestSkins.h"

namespace oslistskins {
namespace {
std::map<std::wstring, std::string> g_pictures;
SkinEntryReader g_next = nullptr;

BYTE* ReadListSkin(LPCWSTR name, int* size)
{
    const auto found = g_pictures.find(name);
    if (found == g_pictures.end())
        return g_next ? g_next(name, size) : nullptr;
    BYTE* bytes = static_cast<BYTE*>(std::malloc(found->second.size()));
    std::memcpy(bytes, found->second.data(), found->second.size());
    *size = static_cast<int>(found->second.size());
    return bytes;
}
}  // namespace

void Install()
{
    const struct {
        LPCWSTR name;
        COLORREF color;
    } pictures[] = {
        {L"res/mswin10.png", kWin10},      {L"res/mswin8.png", kWin8},      {L"res/mswin7.png", kWin7},
        {L"res/msxp.png", kXp},            {L"res/suggest.png", kSuggest},  {L"res/baned.png", kBarred},
        {L"res/downmenu.png", kCollapsed}, {L"res/upmenu.png", kExpanded},  {L"res/choosing.png", kHoverPick},
        {L"res/choosed.png", kChosen},     {L"res/usbos_selected.png", kUsbSelected},
        {L"res/usbos_unselected.png", kUsbUnselected},
    };
    for (const auto& picture : pictures)
        g_pictures[picture.name] = testskins::MakeSolidPng(8, 8, picture.color);
    SkinEntryReader previous = SetSkinEntryReader(&ReadListSkin);
    // Install runs for several test suites; this check keeps ReadListSkin from becoming its own
    // fallback, where an unknown name would recurse without end.
    if (previous != &ReadListSkin)
        g_next = previous;
}
}  // namespace oslistskins
