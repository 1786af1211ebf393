#pragma once
// Resources of the control test programs.
#define IDD_TEST_HOST   300
#define IDR_TEST_GIF    400
