/*
 * Maps the vertical axis of the phase view to its three scales: radians for the traces, a position
 * from 0 to 1 for the ruler labels and degrees for the crosshairs.
 */
#include "meters/transfer/ComparePhaseMeterViewController.h"

#include "meters/layers/frequency/AmplitudeRulerLayer.h"
#include "ui/layers/ZEPLayerView.h"

#include <cmath>
#include <numbers>

REGISTER_METER_VIEW_CONTROLLER(ComparePhaseMeterViewController)

std::optional<std::pair<double, double>> ComparePhaseMeterViewController::traceAxis() const
{
    // Has to span the same angles as amplitudeRange() does in degrees, or the crosshairs would
    // disagree with the curve.
    return std::pair{-std::numbers::pi, std::numbers::pi};
}

void ComparePhaseMeterViewController::prepareValueAxis(FrequencyGridLayer &grid, AmplitudeRulerLayer &ruler)
{
    (void)grid;
    // Position 0.25 gives 180 x (0.5 - 1) = -90 degrees.
    ruler.setLabels(8, [](double position) { return QString::asprintf("%.0f\u00b0", 180 * (2 * position - 1)); });
}

QString ComparePhaseMeterViewController::stringForYPosition(double y) const
{
    return QString::asprintf("%.0f", double(std::abs(amplitudeForPosition(y))));
}

QString ComparePhaseMeterViewController::stringForDeltaY1Position(double y1, double y2) const
{
    return QStringLiteral("\u0394 ")
           + QString::asprintf("%.0f", double(std::abs(amplitudeForPosition(y1) - amplitudeForPosition(y2))));
}
