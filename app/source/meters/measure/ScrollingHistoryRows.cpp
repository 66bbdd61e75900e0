/*
 * Declares the rows for label size, ruler size, grid and speed, bound to accessors of the base
 * ScrollingHistoryMeter so that one declaration serves its subclasses.
 */
#include "meters/measure/ScrollingHistoryRows.h"

#include "meters/measure/ScrollingHistoryMeter.h"

namespace {

using M = ScrollingHistoryMeter;

} // namespace

SettingRow ScrollingHistoryRows::labels()
{
    return SettingRow::names("labels", QStringLiteral("labelsPopup"), "size_", M::Names::sizes, M::Key::labelSize,
                             ZEPSettingBinding::property(&M::labelSize, &M::setLabelSize));
}

SettingRow ScrollingHistoryRows::rulers()
{
    return SettingRow::names("rulers", QStringLiteral("rulersPopup"), "size_", M::Names::sizes, M::Key::rulerSize,
                             ZEPSettingBinding::property(&M::rulerSize, &M::setRulerSize));
}

SettingRow ScrollingHistoryRows::showGrid()
{
    return SettingRow::checkBox("showGrid", QStringLiteral("showGridButton"), M::Key::showGrid,
                                ZEPSettingBinding::property(&M::showGrid, &M::setShowGrid));
}

// The caller passes the range because a meter may override slowestSpeed and fastestSpeed; a slider
// range that differs would offer speeds that setSpeed then clamps.
SettingRow ScrollingHistoryRows::speed(double slowest, double fastest)
{
    return SettingRow::slider("speed", QStringLiteral("speedSlider"), slowest, fastest, speedSteps, M::Key::speed,
                              ZEPSettingBinding::property(&M::speed, &M::setSpeed));
}
