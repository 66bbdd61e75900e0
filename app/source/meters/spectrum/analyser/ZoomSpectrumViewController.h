#pragma once

#include "meters/window/SpectrumViewController.h"

class ZoomSpectrumMeter;

/*
    The view of the high-end and low-end zoom meters: the spectrum view
    with the zoom meter's amplitude range and ruler size, and its grid
    shown while "showGrid" is on. Main thread only.
*/
class ZoomSpectrumViewController : public SpectrumViewController
{
    Q_OBJECT

protected:
    ZoomSpectrumMeter *zoomMeter() const noexcept;
    // The range keys of the member's axis beyond "showGrid" and the
    // amplitude bounds.
    virtual QStringList frequencyKeys() const = 0;

    QStringList axisKeys() const override;
    QStringList layoutKeys() const override;
    double rulerSize() const override;
    std::pair<double, double> amplitudeRange() const override;
    bool showsGrid() const override;
};
