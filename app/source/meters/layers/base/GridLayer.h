#pragma once

#include "foundation/observation/ZEPUserDefaults.h"
#include "ui/layers/ZEPLayer.h"

#include <QColor>

/*
    The base of the meters' grid layers: it follows the user default
    "gridBrightness" (redrawing on each change) and the window's backing
    scale, and gives the grid's colour and line width from them: a white of
    the brightness level (plus the grid's own lift), divided by 1.4 on a
    screen of scale 1, in lines one device pixel wide. Main thread only.
*/
class GridLayer : public ZEPLayer
{
public:
    ~GridLayer() override;

    // Device pixels per point of the window's screen (1 unless set).
    qreal backingScale() const noexcept { return backingScale_; }
    void setBackingScale(qreal scale);

    // The grid colour for a brightness and a scale.
    static QColor gridColor(double brightness, qreal backingScale) noexcept;

protected:
    // `lift` is added to the brightness before the scale's division.
    explicit GridLayer(double lift = 0);

    // The current grid colour and one device pixel in points.
    QColor color() const noexcept;
    qreal lineWidth() const noexcept { return 1.0 / backingScale_; }

private:
    double lift_;
    qreal backingScale_ = 1;
    ZEPUserDefaults::ObserverToken brightnessObserver_{};
};
