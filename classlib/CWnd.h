#pragma once
// A window: one HWND plus the few pieces of state that the platform does not keep.
// Every window class answers messages in one place, OnMessage, and passes what it does not
// handle to its base class; what no class handles gets the window's own handling.
//
// Notifications that a control sends to its parent (WM_COMMAND, WM_CTLCOLOR*, WM_DRAWITEM,
// WM_MEASUREITEM) are first offered to the control's object as WM_REFLECT_BASE + the message,
// with the parent's wParam and lParam; when the control handles it, the parent never sees it.
#include <windows.h>
#include "classlib/CString.h"

constexpr UINT WM_REFLECT_BASE = 0xBC00;

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The object behind a window created or subclassed by this library, else null.
    static CWnd* FromHandlePermanent(HWND hWnd);

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // Creates the window; PreCreateWindow may change the creation values first, and the object
    // is tied to the window (PreSubclassWindow, then the window procedure) before the window
    // receives its first message.
    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, LPVOID param = nullptr);
    // Ties the object to an existing window (a control of a dialog template).
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();

    virtual BOOL PreCreateWindow(CREATESTRUCTW& cs) { return TRUE; }
    virtual void PreSubclassWindow() {}
    // Called after the window is gone and the object is no longer tied to it.
    virtual void PostNcDestroy() {}

    // Called by the modal loop for the target window and each of its parents, up to the
    // dialog; TRUE swallows the message.
    virtual BOOL PreTranslateMessage(MSG* pMsg) { return FALSE; }
    // Returns true when the message was handled; result is then its answer.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) { return false; }
    // The handling the window had before this library took it over (its class's procedure).
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // True when the window draws into a device context it is given with WM_PRINTCLIENT the same
    // picture it paints on the screen, so that its parent may draw it as part of its own picture.
    virtual bool PrintsLikeItPaints() const { return false; }

    virtual BOOL DestroyWindow();
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    void SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    void MoveWindow(int x, int y, int width, int height, BOOL bRepaint = TRUE)
    {
        ::MoveWindow(m_hWnd, x, y, width, height, bRepaint);
    }
    void MoveWindow(const RECT& rect, BOOL bRepaint = TRUE)
    {
        ::MoveWindow(m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, bRepaint);
    }
    BOOL SetWindowPos(HWND hInsertAfter, int x, int y, int cx, int cy, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, hInsertAfter, x, y, cx, cy, flags);
    }
    void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
    void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
    void ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
    void ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
    void CenterWindow(HWND hAlternateOwner = nullptr);

    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND GetDlgItem(int nID) const { return ::GetDlgItem(m_hWnd, nID); }
    HFONT GetFont() const { return reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)); }
    void SetFont(HFONT font, BOOL bRedraw = TRUE)
    {
        ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), bRedraw);
    }

    void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
    void InvalidateRect(const RECT* rect, BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, rect, bErase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    BOOL RedrawWindow(const RECT* rect = nullptr, HRGN region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE)
    {
        return ::RedrawWindow(m_hWnd, rect, region, flags);
    }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse) { return ::SetTimer(m_hWnd, id, elapse, nullptr); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

    HWND m_hWnd = nullptr;

    // While it lives, the next window made on this thread with this parent and id (or menu)
    // is tied to wnd before its first message: PreSubclassWindow, then our window procedure.
    struct CreationScope {
        CreationScope(CWnd* wnd, HWND parent, HMENU menu, LPCWSTR className);
        ~CreationScope();
        CreationScope(const CreationScope&) = delete;
        CreationScope& operator=(const CreationScope&) = delete;
        CWnd* wnd;
        HWND parent;
        HMENU menu;
        LPCWSTR className;
        CreationScope* outer;
    };

protected:
    // Ties the object to its window (and back).
    void Attach(HWND hWnd);
    HWND Detach();

    // Ties the object to a window that was made without its CreationScope taking effect.
    void TakeOver(HWND hWnd);

    // Reflection to the control, then OnMessage: the order every window procedure follows.
    bool Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT DispatchToWindow(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK CreationHookProc(int code, WPARAM wParam, LPARAM lParam);
    bool ReflectToControl(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    WNDPROC m_pfnSuper = nullptr;   // the window's own procedure, which ours passes on to
};
