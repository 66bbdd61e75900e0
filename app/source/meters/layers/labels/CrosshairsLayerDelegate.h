#pragma once

#include <QString>

/*
    Supplies the readouts of a CrosshairsLayer: what the positions under
    the pointer mean (time, frequency, level ...) belongs to the meter
    family's view controller. Positions are in the crosshairs layer's
    coordinates, in points. Main thread.
*/
class CrosshairsLayerDelegate
{
public:
    virtual ~CrosshairsLayerDelegate() = default;

    // Unit texts of the first (x) and second (y) readout lines.
    virtual QString stringForXUnits() const = 0;
    virtual QString stringForYUnits() const = 0;
    // Value texts for a position.
    virtual QString stringForXPosition(double x) const = 0;
    virtual QString stringForYPosition(double y) const = 0;
    // Difference texts; the first position is the pointer's, the second
    // the base point's.
    virtual QString stringForDeltaX1Position(double x1, double x2) const = 0;
    virtual QString stringForDeltaY1Position(double y1, double y2) const = 0;
};
