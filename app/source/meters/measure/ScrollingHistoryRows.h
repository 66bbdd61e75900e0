#pragma once

#include "meters/window/SettingRow.h"

/*
    The meter rows every scrolling history popover has besides the name:
    the label and ruler sizes ("labelsPopup", "rulersPopup"), the grid
    ("showGridButton") and the speed ("speedSlider", in tenths over the
    range given), bound over any ScrollingHistoryMeter. Main thread only.
*/
namespace ScrollingHistoryRows {

// The speed slider's steps per unit of speed.
constexpr double speedSteps = 10;

SettingRow labels();
SettingRow rulers();
SettingRow showGrid();
SettingRow speed(double slowest, double fastest);

} // namespace ScrollingHistoryRows
