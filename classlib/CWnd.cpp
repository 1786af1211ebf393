#include "classlib/CWnd.h"
#include "classlib/UncaughtException.h"
#include "classlib/CMenu.h"
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace {
// What leads from an HWND back to its object. Every message looks its window up (and the
// modal loop every window's parents), so the table is kept in memory: a window property costs
// a trip to the window server each time, which under Wine made most of a window's paint.
class WindowObjects {
public:
    void Set(HWND hWnd, CWnd* wnd)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_objects[hWnd] = wnd;
    }
    // Only the object's own entry: another may have taken the handle over since.
    void Remove(HWND hWnd, CWnd* wnd)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_objects.find(hWnd);
        if (found != m_objects.end() && found->second == wnd)
            m_objects.erase(found);
    }
    CWnd* Find(HWND hWnd)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_objects.find(hWnd);
        return found == m_objects.end() ? nullptr : found->second;
    }

private:
    std::mutex m_lock;
    std::unordered_map<HWND, CWnd*> m_objects;
};

// Made on first use and never destroyed: windows may go after the static objects do.
WindowObjects& Objects()
{
    static WindowObjects* objects = new WindowObjects;
    return *objects;
}

// The window that a CreationScope waits for on this thread. A CBT hook ties it to its object
// when the system has made the window but not yet sent it a message, which is the only moment
// a standard control's first messages (WM_NCCREATE, WM_CREATE) can still reach our procedure.
thread_local CWnd::CreationScope* t_creation = nullptr;
thread_local HHOOK t_creationHook = nullptr;

// A class given as an atom (the dialog class) may reach the hook as "#32770".
bool SameClass(LPCWSTR wanted, LPCWSTR actual)
{
    if (!wanted || !actual)
        return true;
    if (IS_INTRESOURCE(wanted)) {
        if (IS_INTRESOURCE(actual))
            return wanted == actual;
        return actual[0] == L'#' && static_cast<UINT_PTR>(::_wtoi(actual + 1)) == reinterpret_cast<UINT_PTR>(wanted);
    }
    return IS_INTRESOURCE(actual) || ::lstrcmpiW(wanted, actual) == 0;
}

bool IsAwaitedWindow(const CWnd::CreationScope& scope, const CREATESTRUCTW& cs)
{
    // The system may make a window of its own on the way (an input-method window). A dialog's
    // menu field is the template's business.
    const bool dialog = scope.className == WC_DIALOG;
    return cs.hwndParent == scope.parent && (dialog || cs.hMenu == scope.menu) && SameClass(scope.className, cs.lpszClass);
}
}  // namespace

CWnd::~CWnd()
{
    // A window must not outlive the object that its procedure leads to. Only its own thread can
    // destroy it; from another thread it gets its own procedure back instead.
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        if (::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId())
            ::DestroyWindow(m_hWnd);
        else
            UnsubclassWindow();
    }
    if (m_hWnd)
        Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    return hWnd ? Objects().Find(hWnd) : nullptr;
}

void CWnd::Attach(HWND hWnd)
{
    m_hWnd = hWnd;
    Objects().Set(hWnd, this);
}

HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd)
        Objects().Remove(hWnd, this);
    m_hWnd = nullptr;
    return hWnd;
}

void CWnd::TakeOver(HWND hWnd)
{
    Attach(hWnd);
    PreSubclassWindow();
    const auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::WindowProc)));
    m_pfnSuper = previous == &CWnd::WindowProc ? ::DefWindowProcW : previous;
}

CWnd::CreationScope::CreationScope(CWnd* wnd, HWND parent, HMENU menu, LPCWSTR className)
    : wnd(wnd), parent(parent), menu(menu), className(className), outer(t_creation)
{
    // Set once for the thread and kept (the system takes it away with the thread): setting and
    // removing it around each window cost a window's start as much as making the window.
    if (!t_creationHook)
        t_creationHook = ::SetWindowsHookExW(WH_CBT, &CWnd::CreationHookProc, nullptr, ::GetCurrentThreadId());
    t_creation = this;
}

CWnd::CreationScope::~CreationScope()
{
    t_creation = outer;
}

LRESULT CALLBACK CWnd::CreationHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    CreationScope* scope = t_creation;
    if (code == HCBT_CREATEWND && scope && scope->wnd) {
        const CREATESTRUCTW* cs = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        if (IsAwaitedWindow(*scope, *cs)) {
            CWnd* wnd = scope->wnd;
            scope->wnd = nullptr;
            wnd->TakeOver(reinterpret_cast<HWND>(wParam));
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID param)
{
    if (m_hWnd)
        return FALSE;
    CREATESTRUCTW cs = {};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = style;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.hwndParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    cs.hMenu = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)) : nullptr;
    cs.hInstance = ::GetModuleHandleW(nullptr);
    cs.lpCreateParams = param;
    if (!PreCreateWindow(cs))
        return FALSE;

    HWND hWnd;
    {
        CreationScope scope(this, cs.hwndParent, cs.hMenu, cs.lpszClass);
        hWnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                 cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    }
    if (hWnd && !m_hWnd)
        TakeOver(hWnd);   // no hook on this thread: tie it now, late but whole
    return hWnd != nullptr;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (m_hWnd || !::IsWindow(hWnd) || FromHandlePermanent(hWnd))
        return FALSE;
    TakeOver(hWnd);
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    return pParent ? SubclassWindow(::GetDlgItem(pParent->m_hWnd, nID)) : FALSE;
}

HWND CWnd::UnsubclassWindow()
{
    if (m_hWnd && m_pfnSuper)
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

namespace {
// A window whose frame is its client area has nothing to draw outside it.
bool HasNonClientArea(HWND hWnd)
{
    RECT window, client;
    if (!::GetWindowRect(hWnd, &window) || !::GetClientRect(hWnd, &client))
        return true;
    return window.right - window.left != client.right || window.bottom - window.top != client.bottom;
}
}  // namespace

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The default frame painting takes a window DC of its own even when there is no frame,
    // which under Wine made a third of every borderless control's paint.
    if (message == WM_NCPAINT && !HasNonClientArea(m_hWnd))
        return 0;
    if (m_pfnSuper)
        return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// No exception may unwind into the system's frames: it is reported and the message gets 0.
LRESULT CALLBACK CWnd::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        return DispatchToWindow(hWnd, message, wParam, lParam);
    } catch (...) {
        AfxReportCurrentException(L"a window procedure");
        return 0;
    }
}

LRESULT CWnd::DispatchToWindow(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = FromHandlePermanent(hWnd);
    if (!wnd)
        return ::DefWindowProcW(hWnd, message, wParam, lParam);
    LRESULT result = 0;
    if (message == WM_NCDESTROY) {
        if (!wnd->Dispatch(message, wParam, lParam, result))
            result = wnd->DefWindowProc(message, wParam, lParam);
        // Hand the window back to its own procedure for whatever the system still sends.
        if (wnd->m_pfnSuper &&
            reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC)) == &CWnd::WindowProc)
            ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(wnd->m_pfnSuper));
        wnd->m_pfnSuper = nullptr;
        wnd->Detach();
        wnd->PostNcDestroy();
        return result;
    }
    if (wnd->Dispatch(message, wParam, lParam, result))
        return result;
    return wnd->DefWindowProc(message, wParam, lParam);
}

bool CWnd::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (ReflectToControl(message, wParam, lParam, result))
        return true;
    return OnMessage(message, wParam, lParam, result);
}

bool CWnd::ReflectToControl(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    HWND control = nullptr;
    switch (message) {
    case WM_COMMAND:
        control = reinterpret_cast<HWND>(lParam);   // null for menus and accelerators
        break;
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
        control = reinterpret_cast<HWND>(lParam);
        break;
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType == ODT_MENU) {
            CMenu* menu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(item->hwndItem));
            if (!menu)
                return false;
            menu->DrawItem(item);
            result = TRUE;
            return true;
        }
        control = item->hwndItem;
        break;
    }
    case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item->CtlType == ODT_MENU) {
            CMenu* menu = CMenu::FindMenuOfItem(m_hWnd, item->itemID);
            if (!menu)
                return false;
            menu->MeasureItem(item);
            result = TRUE;
            return true;
        }
        control = ::GetDlgItem(m_hWnd, static_cast<int>(item->CtlID));
        break;
    }
    default:
        return false;
    }
    CWnd* target = FromHandlePermanent(control);
    if (!target || target == this)
        return false;
    return target->OnMessage(WM_REFLECT_BASE + message, wParam, lParam, result);
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags)
{
    const DWORD style = GetStyle();
    const DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return FALSE;
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
    if (swpFlags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return TRUE;
}

void CWnd::GetWindowText(CString& text) const
{
    const int length = ::GetWindowTextLengthW(m_hWnd);
    wchar_t* buffer = text.GetBuffer(length + 1);
    ::GetWindowTextW(m_hWnd, buffer, length + 1);
    text.ReleaseBuffer();
}

void CWnd::CenterWindow(HWND hAlternateOwner)
{
    RECT area;
    HWND owner = hAlternateOwner ? hAlternateOwner : ::GetWindow(m_hWnd, GW_OWNER);
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner))
        ::GetWindowRect(owner, &area);
    else
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT own;
    ::GetWindowRect(m_hWnd, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
