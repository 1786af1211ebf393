#pragma once
// Where the progress capsule's parts lie for a percentage, and the percentage itself: the
// parts of the bar that need no window.

struct ProgressPart {
    int x;
    int y;
    int width;
    int height;
};

struct ProgressGeometry {
    ProgressPart track;
    ProgressPart empty;    // drawn first, with its end face when the percentage is 0
    ProgressPart filled;   // drawn only when the percentage is not 0
};

// Whole percent of the way from minimum to maximum, 0 to 100; 0 for an empty range.
int CalcProgressPercent(int minimum, int maximum, int position);
ProgressGeometry CalcProgressGeometry(int width, int height, bool vertical, int percent);
