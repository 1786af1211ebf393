#include "classlib/CDialogEx.h"
#include "classlib/CWinApp.h"

namespace {
// The style word of a dialog template (DLGTEMPLATE or DLGTEMPLATEEX).
DWORD TemplateStyle(UINT nIDTemplate)
{
    HINSTANCE instance = AfxGetInstanceHandle();
    HRSRC found = ::FindResourceW(instance, MAKEINTRESOURCEW(nIDTemplate), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    HGLOBAL loaded = found ? ::LoadResource(instance, found) : nullptr;
    const auto* words = loaded ? static_cast<const WORD*>(::LockResource(loaded)) : nullptr;
    if (!words)
        return 0;
    if (words[0] == 1 && words[1] == 0xFFFF)   // extended: version, signature, help id, ex style, style
        return *reinterpret_cast<const DWORD*>(words + 6);
    return *reinterpret_cast<const DWORD*>(words);
}
}  // namespace

CDialogEx::CDialogEx(UINT nIDTemplate, CWnd* pParent) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParent)
{
}

// Every message reaches the dialog through its window procedure (CWnd::WindowProc), which passes
// what no class handled to the dialog manager; the manager then asks this procedure, which has
// nothing left to do.
INT_PTR CALLBACK CDialogEx::DialogProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

HWND CDialogEx::CreateFromTemplate(HWND hOwner)
{
    // The system makes a template's visible dialog hidden and shows it after WM_INITDIALOG.
    m_bTemplateVisible = (TemplateStyle(m_nIDTemplate) & WS_VISIBLE) != 0;
    CreationScope scope(this, hOwner, nullptr, WC_DIALOG);
    return ::CreateDialogParamW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(m_nIDTemplate), hOwner, DialogProc, 0);
}

// MFC's rule: a popup dialog that OnInitDialog neither showed nor moved, and whose owner is
// disabled (a modal dialog) or missing, is centred over its owner.
LRESULT CDialogEx::HandleInitDialog()
{
    RECT before;
    ::GetWindowRect(m_hWnd, &before);
    const BOOL focusDefault = OnInitDialog();
    RECT after;
    ::GetWindowRect(m_hWnd, &after);
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (!m_bTemplateVisible && !(GetStyle() & (WS_VISIBLE | WS_CHILD)) && before.left == after.left &&
        before.top == after.top && (!owner || !::IsWindowEnabled(owner)))
        CenterWindow();
    return focusDefault;
}

bool CDialogEx::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_INITDIALOG:
        result = HandleInitDialog();
        return true;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            break;
        if (LOWORD(wParam) == IDOK) {
            OnOK();
            return true;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return true;
        }
        break;
    }
    return CWnd::OnMessage(message, wParam, lParam, result);
}

HWND CDialogEx::FindModalOwner() const
{
    HWND owner = nullptr;
    if (m_pParentWnd) {
        owner = m_pParentWnd->m_hWnd;
    } else {
        CWinApp* app = AfxGetApp();
        if (app && app->m_pMainWnd && app->m_pMainWnd != this)
            owner = app->m_pMainWnd->m_hWnd;
    }
    // A modal dialog disables its owner, which must be a top-level window, never a page.
    if (owner && ::IsWindow(owner))
        return ::GetAncestor(owner, GA_ROOT);
    return nullptr;
}

INT_PTR CDialogEx::DoModal()
{
    HWND owner = FindModalOwner();
    const bool disableOwner = owner && ::IsWindowEnabled(owner);
    if (disableOwner)
        ::EnableWindow(owner, FALSE);
    m_bModal = true;
    m_bEnded = false;
    m_nModalResult = -1;
    HWND hWnd = CreateFromTemplate(owner);
    if (hWnd) {
        if (!m_bEnded && !::IsWindowVisible(hWnd))
            ::ShowWindow(hWnd, SW_SHOWNORMAL);
        RunModalLoop();
    }
    // Enable the owner before the dialog goes, so that activation returns to it.
    if (disableOwner)
        ::EnableWindow(owner, TRUE);
    if (hWnd && ::IsWindow(hWnd))
        ::DestroyWindow(hWnd);
    m_bModal = false;
    return m_nModalResult;
}

void CDialogEx::RunModalLoop()
{
    MSG msg;
    while (!m_bEnded && m_hWnd) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0)
                ::PostQuitMessage(static_cast<int>(msg.wParam));   // leave it for the outer loop
            break;
        }
        if (PreTranslateChain(&msg))
            continue;
        if (m_hWnd && ::IsDialogMessageW(m_hWnd, &msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

bool CDialogEx::PreTranslateChain(MSG* pMsg)
{
    for (HWND hWnd = pMsg->hwnd; hWnd; hWnd = ::GetParent(hWnd)) {
        CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
        if (wnd && wnd->PreTranslateMessage(pMsg))
            return true;
        if (hWnd == m_hWnd)
            break;
    }
    return false;
}

BOOL CDialogEx::Create(UINT nIDTemplate, CWnd* pParent)
{
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParent;
    return CreateFromTemplate(pParent ? pParent->m_hWnd : nullptr) != nullptr;
}

void CDialogEx::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    if (m_bModal) {
        m_bEnded = true;
        if (m_hWnd)
            ::PostMessageW(m_hWnd, WM_NULL, 0, 0);   // wake the loop
    } else if (m_hWnd) {
        ::ShowWindow(m_hWnd, SW_HIDE);
    }
}
