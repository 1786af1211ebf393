#include "controls/MyOsCatListbox.h"

CMyOsCatListbox::CMyOsCatListbox() {}
CMyOsCatListbox::~CMyOsCatListbox() {}
BOOL CMyOsCatListbox::Create(const RECT&, CWnd*, UINT) { return FALSE; }
void CMyOsCatListbox::RemoveAllItems() {}
void CMyOsCatListbox::Rebuild() {}
void CMyOsCatListbox::ClearVisible() {}
void CMyOsCatListbox::Relayout() {}
void CMyOsCatListbox::DrawItem(CDC*, const RECT&, OSCATLIST_ITEM*, BOOL) {}
bool CMyOsCatListbox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    return CWnd::OnMessage(message, wParam, lParam, result);
}
