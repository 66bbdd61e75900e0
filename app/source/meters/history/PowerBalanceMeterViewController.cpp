/*
 * Converts balances to heights and pointer heights back to decibels, for one lane or several.
 * `positionForEntry` and `balanceForLaneHeight` are inverses and must use the same magnification,
 * or the crosshairs would disagree with the bars. The grid, the layer frames and the pointer
 * reading all take their split from `laneCount`.
 */
#include "meters/history/PowerBalanceMeterViewController.h"

#include "foundation/text/ZEPFormat.h"
#include "meters/history/PowerBalanceMeter.h"
#include "meters/history/PowerBalanceMeterTrace.h"
#include "meters/history/PowerBalanceMeterTraceLayer.h"

#include <cmath>

REGISTER_METER_VIEW_CONTROLLER(PowerBalanceMeterViewController)

const PowerBalanceMeter *PowerBalanceMeterViewController::balanceMeter() const
{
    return dynamic_cast<const PowerBalanceMeter *>(meter());
}

std::size_t PowerBalanceMeterViewController::laneCount() const
{
    const PowerBalanceMeter *balance = balanceMeter();
    // This is 0 when the lanes are separate and there are no traces; the grid then has no centre
    // lines, and the other callers treat it like a single lane.
    return balance && balance->isDisplaySeparate() ? std::size_t(balance->countOfTraces()) : 1;
}

double PowerBalanceMeterViewController::positionForEntry(float entry) const
{
    const PowerBalanceMeter *balance = balanceMeter();
    const float magnification = balance ? balance->magnification() : 1.0f;
    // With a magnification of 2 an entry of 0.25 stands at 0.5 + 0.5 x 0.5 = 0.75. Large products
    // leave the range 0 to 1, and the trace layer cuts them.
    return 0.5 + 0.5 * double(entry * magnification);
}

std::vector<double> PowerBalanceMeterViewController::gridPositions() const
{
    const std::size_t lanes = laneCount();
    std::vector<double> centres;
    for (std::size_t lane = 0; lane < lanes; ++lane)
        centres.push_back(1 - (double(lane) + 0.5) / double(lanes));
    return centres;
}

QRectF PowerBalanceMeterViewController::traceLayerFrame(std::size_t index, const QRectF &area) const
{
    const std::size_t lanes = laneCount();
    if (lanes <= 1)
        return area;
    const double height = area.height() / double(lanes);
    // y grows upwards, so index 0 gets the highest strip: in an area 200 high with two lanes it
    // starts at 100.
    return {0, area.height() - double(index + 1) * height, area.width(), height};
}

float PowerBalanceMeterViewController::balanceForLaneHeight(double height) const
{
    const PowerBalanceMeter *balance = balanceMeter();
    const float magnification = balance ? balance->magnification() : 1.0f;
    return float(2 * height - 1) / magnification;
}

float PowerBalanceMeterViewController::levelForPosition(double y) const
{
    const double height = meterLayer() ? meterLayer()->bounds().height() : 0.0;
    // Also catches a missing layer, before the division by the height.
    if (!(height > 0))
        return 0.0f;
    double inLane = y / height;
    const std::size_t lanes = laneCount();
    // Keeps the share within the lane under the pointer: 0.6 of the height with two lanes is 1.2,
    // so 0.2 of the upper lane. At magnification 1 that is a balance of -0.6, or -6.02 dB.
    if (lanes > 1)
        inLane = inLane * double(lanes) - std::floor(inLane * double(lanes));
    return float(PowerBalanceMeterTrace::decibelsForBalance(double(balanceForLaneHeight(inLane))));
}

QString PowerBalanceMeterViewController::stringForYPosition(double y) const
{
    return ZEPStringWithFormat(QStringLiteral("%+.2f"), double(levelForPosition(y)));
}

QStringList PowerBalanceMeterViewController::displayKeys() const
{
    return LevelHistoryMeterViewController::displayKeys() << PowerBalanceMeter::Key::displaySeparate;
}

std::shared_ptr<HistoryTraceLayer> PowerBalanceMeterViewController::makeTraceLayer()
{
    // The controller is itself the axis the layer asks for positions while drawing, so it has to
    // outlive the layer.
    return std::make_shared<PowerBalanceMeterTraceLayer>(*this);
}
