#include "classlib/CMenu.h"
#include <map>

namespace {
// Menus live on the user-interface thread only, so the handle map needs no lock.
std::map<HMENU, CMenu*>& MenuObjects()
{
    static std::map<HMENU, CMenu*> objects;
    return objects;
}

// The popup menu that TrackPopupMenu is showing on this thread: WM_MEASUREITEM names only the
// entry's id, so its owner is found from here.
thread_local HMENU t_trackedMenu = nullptr;

HMENU FindContainingMenu(HMENU hMenu, UINT itemID)
{
    const int count = ::GetMenuItemCount(hMenu);
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = ::GetSubMenu(hMenu, i)) {
            if (HMENU found = FindContainingMenu(sub, itemID))
                return found;
        } else if (::GetMenuItemID(hMenu, i) == itemID) {
            return hMenu;
        }
    }
    return nullptr;
}
}  // namespace

CMenu::~CMenu()
{
    DestroyMenu();
}

CMenu* CMenu::FromHandlePermanent(HMENU hMenu)
{
    const auto found = MenuObjects().find(hMenu);
    return found == MenuObjects().end() ? nullptr : found->second;
}

CMenu* CMenu::FindMenuOfItem(HWND hOwner, UINT itemID)
{
    HMENU container = t_trackedMenu ? FindContainingMenu(t_trackedMenu, itemID) : nullptr;
    if (!container && hOwner && ::GetMenu(hOwner))
        container = FindContainingMenu(::GetMenu(hOwner), itemID);
    return container ? FromHandlePermanent(container) : nullptr;
}

BOOL CMenu::Attach(HMENU hMenu)
{
    if (!hMenu || m_hMenu)
        return FALSE;
    m_hMenu = hMenu;
    MenuObjects()[hMenu] = this;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU hMenu = m_hMenu;
    if (hMenu)
        MenuObjects().erase(hMenu);
    m_hMenu = nullptr;
    return hMenu;
}

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu)
        return FALSE;
    return ::DestroyMenu(Detach());
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, HWND hOwner, LPCRECT)
{
    HMENU outer = t_trackedMenu;
    t_trackedMenu = m_hMenu;
    const BOOL result = ::TrackPopupMenu(m_hMenu, flags, x, y, 0, hOwner, nullptr);
    t_trackedMenu = outer;
    return result;
}
