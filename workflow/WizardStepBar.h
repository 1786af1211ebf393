#pragma once
// The wizard's step bar in the grey column of its pages: five step names, a point before each
// and a connector between them, green up to the page's own step and grey after it.
#include "controls/PicStaticCtrl.h"

class CDialogEx;

struct WizardStepBar {
    CPicStaticCtrl steps[5];
    CPicStaticCtrl points[5];
    CPicStaticCtrl links[4];
};

// Creates the pictures of the bar for this step (1 to 5) on the page.
void CreateWizardStepBar(CDialogEx& page, WizardStepBar& bar, int step);

// The grey step column, the white work area and the blue frame that every wizard page paints.
void PaintWizardPageBackground(HDC dc, const RECT& client);
