/*
 * Draws the border and the evenly spaced lines behind the oscilloscope's traces, repainting when
 * the followed meter's grid type changes.
 */
#include "meters/timedomain/oscilloscope/OscilloscopeMeterGridLayer.h"

#include "meters/timedomain/oscilloscope/OscilloscopeMeter.h"

#include <QPainter>
#include <QPen>

#include <cmath>

OscilloscopeMeterGridLayer::OscilloscopeMeterGridLayer() = default;

OscilloscopeMeterGridLayer::~OscilloscopeMeterGridLayer() = default;

void OscilloscopeMeterGridLayer::setMeter(OscilloscopeMeter *meter)
{
    // Dropped before the pointer changes, so the former meter no longer triggers repaints here.
    observations_.clear();
    meter_ = meter;
    if (meter_)
        observations_.observe(*meter_, OscilloscopeMeter::Key::gridType,
                              [this](const ZEPObservedChange &) { setNeedsDisplay(); });
    setNeedsDisplay();
}

std::vector<double> OscilloscopeMeterGridLayer::linePositions(double extent, int divisions, qreal lineWidth)
{
    std::vector<double> positions;
    // Written as a negation so that a NaN extent also gives no lines.
    if (!(extent > 0) || divisions <= 0)
        return positions;
    // An extent of 100 in 8 parts with line width 1 gives 0.5, 12.5, 25.5 and so on up to 87.5. No
    // line is made for the far edge, where the border already runs.
    for (int k = 0; k < divisions; ++k)
        positions.push_back(std::trunc(double(k) * extent / divisions) + lineWidth / 2);
    return positions;
}

void OscilloscopeMeterGridLayer::draw(QPainter &painter)
{
    const QRectF area = bounds();
    QPen pen(color());
    pen.setWidthF(lineWidth());
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Half the pen's width inward keeps the whole border stroke inside the bounds.
    const qreal inset = lineWidth() / 2;
    painter.drawRect(area.adjusted(inset, inset, -inset, -inset));
    // "time" and "frequency" draw the same lines; only "none" stops at the border.
    if (!meter_ || meter_->gridType() == QLatin1String("none"))
        return;
    for (double x : linePositions(area.width(), 10, lineWidth()))
        painter.drawLine(QPointF(area.left() + x, area.top()), QPointF(area.left() + x, area.bottom()));
    for (double y : linePositions(area.height(), 8, lineWidth()))
        painter.drawLine(QPointF(area.left(), area.top() + y), QPointF(area.right(), area.top() + y));
}
