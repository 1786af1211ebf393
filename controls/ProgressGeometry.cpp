#include "controls/ProgressGeometry.h"

// Measured from the minimum, so that a positive minimum starts at 0 %; an empty or reversed
// range has no way to go.
int CalcProgressPercent(int minimum, int maximum, int position)
{
    const double range = static_cast<double>(maximum) - minimum;
    if (range <= 0)
        return 0;
    const int percent = static_cast<int>((static_cast<double>(position) - minimum) * (100.0 / range));
    return percent < 0 ? 0 : (percent > 100 ? 100 : percent);
}

// The ends of the capsule are ellipses 10 pixels across the bar, which stand out of the track.
ProgressGeometry CalcProgressGeometry(int width, int height, bool vertical, int percent)
{
    ProgressGeometry geometry = {};
    if (!vertical) {
        geometry.track = {0, 0, width - 11, height - 1};
        const int filled = static_cast<int>(geometry.track.width * percent / 100.0);
        geometry.filled = {0, 0, filled, geometry.track.height};
        geometry.empty = {filled, 0, geometry.track.width - filled, geometry.track.height};
    } else {
        geometry.track = {0, 10, width - 1, height - 11};
        const int empty = geometry.track.height - static_cast<int>(geometry.track.height * percent / 100.0);
        geometry.empty = {0, geometry.track.y, geometry.track.width, empty};
        geometry.filled = {0, geometry.track.y + empty, geometry.track.width, geometry.track.height - empty};
    }
    return geometry;
}
