/*
 * Formats the coherence axis for the ruler and the crosshairs, both readouts going through
 * coherenceForPosition().
 */
#include "meters/transfer/CoherenceMeterViewController.h"

#include "meters/layers/frequency/AmplitudeRulerLayer.h"
#include "meters/layers/frequency/FrequencyGridLayer.h"
#include "ui/layers/ZEPLayerView.h"

#include <cmath>

REGISTER_METER_VIEW_CONTROLLER(CoherenceMeterViewController)

void CoherenceMeterViewController::prepareValueAxis(FrequencyGridLayer &grid, AmplitudeRulerLayer &ruler)
{
    grid.setRowDivisions(4);
    // The label position is already the coherence, so it is printed unscaled: position 0.25 reads
    // "0.25".
    ruler.setLabels(4, [](double position) { return QString::asprintf("%.2f", position); });
}

QString CoherenceMeterViewController::stringForYPosition(double y) const
{
    return QString::asprintf("%.2f", double(coherenceForPosition(y)));
}

QString CoherenceMeterViewController::stringForDeltaY1Position(double y1, double y2) const
{
    // The order of the two points does not matter: 0.80 and 0.55 read 0.25 either way.
    return QStringLiteral("\u0394 ")
           + QString::asprintf("%.2f", double(std::abs(coherenceForPosition(y1) - coherenceForPosition(y2))));
}
