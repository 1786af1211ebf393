#pragma once
// Resource identifiers shared by the .rc file and the code.
#define IDD_VARNIX_DIALOG   102
#define IDI_VARNIX          128
// The pages of the main window: empty child templates, their controls are made in code.
#define IDD_OSINFO_PAGE     130
#define IDD_USBMAKER_PAGE   131
#define IDD_GHOST_PAGE      132
#define IDD_MANUAL_PAGE     133
#define IDD_BACKUP_PAGE     134
#define IDD_OSSELECT_PAGE   135
#define IDD_OSDOWNLOAD_PAGE 136
#define IDD_REBOOT_PAGE     137
#define IDD_AUTO_RESTORE    155
#define IDD_MY_MESSAGE_BOX  148
// The boot-hotkey help, opened from the USB maker page.
#define IDD_HOTKEY_DIALOG   149
