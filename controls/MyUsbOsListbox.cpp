#include "controls/MyUsbOsListbox.h"

CMyUsbOsListbox::CMyUsbOsListbox() {}
CMyUsbOsListbox::~CMyUsbOsListbox() {}
BOOL CMyUsbOsListbox::Create(const RECT&, CWnd*, UINT) { return FALSE; }
void CMyUsbOsListbox::RemoveAllItems() {}
void CMyUsbOsListbox::Rebuild() {}
void CMyUsbOsListbox::ClearVisible() {}
void CMyUsbOsListbox::Relayout() {}
void CMyUsbOsListbox::DrawItem(CDC*, const RECT&, USBOSLIST_ITEM*, BOOL) {}
bool CMyUsbOsListbox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    return CWnd::OnMessage(message, wParam, lParam, result);
}
