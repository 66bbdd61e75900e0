#pragma once

#include "ui/layers/ZEPLayer.h"

#include <QColor>
#include <QList>
#include <QPainterPath>

/*
    A layer that fills and strokes a path given in its own y-up
    coordinates. The path's own fill rule applies. Dash lengths are in
    bounds units (not multiples of the line width). Main thread only.
*/
class ZEPShapeLayer : public ZEPLayer
{
public:
    ZEPShapeLayer();

    const QPainterPath &path() const noexcept { return path_; }
    void setPath(const QPainterPath &path) { setDisplayedValue(path_, path); }
    // Black by default; transparent fills nothing.
    const QColor &fillColor() const noexcept { return fillColor_; }
    void setFillColor(const QColor &color) { setDisplayedValue(fillColor_, color); }
    // Transparent (no stroke) by default.
    const QColor &strokeColor() const noexcept { return strokeColor_; }
    void setStrokeColor(const QColor &color) { setDisplayedValue(strokeColor_, color); }
    // 1 by default.
    qreal lineWidth() const noexcept { return lineWidth_; }
    void setLineWidth(qreal width) { setDisplayedValue(lineWidth_, width); }
    // Alternating dash and gap lengths; empty (a solid line) by default.
    void setLineDashPattern(const QList<qreal> &pattern) { setDisplayedValue(dashPattern_, pattern); }

protected:
    void draw(QPainter &painter) override;

private:
    QPen pen() const;

    QPainterPath path_;
    QColor fillColor_ = Qt::black;
    QColor strokeColor_ = Qt::transparent;
    qreal lineWidth_ = 1;
    QList<qreal> dashPattern_;
};
