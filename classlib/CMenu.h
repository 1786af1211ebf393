#pragma once
// A menu handle. Owner-drawn entries are measured and drawn by the CMenu object that owns the
// handle: the window that receives WM_MEASUREITEM / WM_DRAWITEM for a menu passes it on.
#include <windows.h>

class CMenu {
public:
    CMenu() = default;
    virtual ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // The object that owns a menu handle (created or attached here), else null.
    static CMenu* FromHandlePermanent(HMENU hMenu);
    // The object of the menu (or sub-menu) holding an entry with this id: first among the
    // menus that TrackPopupMenu is showing on this thread, then in the window's menu bar.
    static CMenu* FindMenuOfItem(HWND hOwner, UINT itemID);

    BOOL CreateMenu() { return Attach(::CreateMenu()); }
    BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
    BOOL Attach(HMENU hMenu);
    HMENU Detach();
    BOOL DestroyMenu();
    HMENU GetSafeHmenu() const { return m_hMenu; }
    operator HMENU() const { return m_hMenu; }

    BOOL AppendMenu(UINT flags, UINT_PTR idNewItem = 0, LPCWSTR text = nullptr)
    {
        return ::AppendMenuW(m_hMenu, flags, idNewItem, text);
    }
    // An owner-drawn entry: the item data comes back in MEASUREITEMSTRUCT / DRAWITEMSTRUCT.
    BOOL AppendMenu(UINT flags, UINT_PTR idNewItem, const void* itemData)
    {
        return ::AppendMenuW(m_hMenu, flags, idNewItem, static_cast<LPCWSTR>(itemData));
    }
    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
    UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
    HMENU GetSubMenu(int position) const { return ::GetSubMenu(m_hMenu, position); }
    BOOL GetMenuItemInfo(UINT item, LPMENUITEMINFOW info, BOOL byPosition = FALSE) const
    {
        return ::GetMenuItemInfoW(m_hMenu, item, byPosition, info);
    }
    UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
    // With TPM_RETURNCMD the chosen command id (0 for none), else whether the menu was shown.
    BOOL TrackPopupMenu(UINT flags, int x, int y, HWND hOwner, LPCRECT ignored = nullptr);

    virtual void MeasureItem(LPMEASUREITEMSTRUCT item) {}
    virtual void DrawItem(LPDRAWITEMSTRUCT item) {}

    HMENU m_hMenu = nullptr;
};
