#pragma once
// Dialog templates of the window-class tests.
#define IDD_HIDDEN_POPUP   210
#define IDD_VISIBLE_POPUP  211
#define IDD_CHILD_PAGE     212
