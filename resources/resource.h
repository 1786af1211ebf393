#pragma once
// Resource identifiers shared by the .rc file and the code.
#define IDD_VARNIX_DIALOG   102
#define IDD_AUTO_RESTORE    155
#define IDD_MY_MESSAGE_BOX  148
