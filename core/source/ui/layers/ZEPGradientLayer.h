#pragma once

#include "ui/layers/ZEPLayer.h"

#include <QColor>
#include <QGradient>
#include <QList>
#include <QPointF>

/*
    A layer filled with a linear gradient between two points given in unit
    coordinates of its bounds (y-up: (0.5, 0) is the middle of the bottom
    edge). `locations` place the colours (ascending); when they are missing
    or their count differs from the colours', the colours are spread evenly.
    Two colours at one location make a hard step; locations beyond 0-1 are
    cut off at the ends of the line, and beyond the ends the end colours
    continue. Main thread only.
*/
class ZEPGradientLayer : public ZEPLayer
{
public:
    ZEPGradientLayer();

    const QList<QColor> &colors() const noexcept { return colors_; }
    void setColors(const QList<QColor> &colors) { setDisplayedValue(colors_, colors); }
    const QList<qreal> &locations() const noexcept { return locations_; }
    void setLocations(const QList<qreal> &locations) { setDisplayedValue(locations_, locations); }
    // (0.5, 0) and (0.5, 1) by default: bottom to top.
    QPointF startPoint() const noexcept { return startPoint_; }
    QPointF endPoint() const noexcept { return endPoint_; }
    void setStartPoint(QPointF point) { setDisplayedValue(startPoint_, point); }
    void setEndPoint(QPointF point) { setDisplayedValue(endPoint_, point); }

    // The stops a QGradient needs for these colours and locations: inside
    // 0-1, strictly ascending. Empty without colours.
    static QGradientStops gradientStops(const QList<QColor> &colors, const QList<qreal> &locations);

protected:
    void draw(QPainter &painter) override;

private:
    QPointF pointInBounds(QPointF unitPoint) const noexcept;

    QList<QColor> colors_;
    QList<qreal> locations_;
    QPointF startPoint_{0.5, 0};
    QPointF endPoint_{0.5, 1};
};
