#pragma once
// The window classes of the writer's controls: superclasses of the system's combo box, button
// and static text under the names its class library gives them, so a driver finds them by class.
#include <windows.h>

extern const wchar_t kComboBoxClass[];     // "TComboBox"
extern const wchar_t kButtonClass[];       // "TButton"
extern const wchar_t kStaticTextClass[];   // "TStaticText"

// A TButton takes BM_CLICK itself: the window may be hidden or inactive, where the system button's
// pressed-and-released path may not reach its parent. A disabled button ignores it.
bool RegisterToolClasses(HINSTANCE instance);

// A window's font for its dialog texts: the system's message font.
HFONT MessageFont();
