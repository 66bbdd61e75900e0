/*
 * Draws the panel's frame and, while the meter shows its grid, the time and frequency lines
 * computed by drawnLines. SpectrogramScale gives the positions from the area's size, the rate and
 * the meter's speed and range, and they are then moved onto pixel centres. Nothing is cached, so a
 * change in the meter shows only after a redraw is requested.
 */
#include "meters/spectrum/spectrogram/SpectrogramMeterGridLayer.h"

#include "meters/spectrum/spectrogram/SpectrogramMeter.h"
#include "meters/spectrum/spectrogram/SpectrogramScale.h"

#include <QPainter>

#include <cmath>

void SpectrogramMeterGridLayer::setMeter(const SpectrogramMeter *meter)
{
    meter_ = meter;
    setNeedsDisplay();
}

std::pair<std::vector<double>, std::vector<double>> SpectrogramMeterGridLayer::drawnLines() const
{
    if (!meter_ || !meter_->showGrid())
        return {};
    const QRectF area = bounds();
    // On a device pixel's centre, from the point the line falls in.
    const auto centred = [half = 0.5 * lineWidth()](double position) { return std::trunc(position) + half; };
    std::vector<double> xs;
    const double perSecond = SpectrogramScale::pointsPerSecond(sampleRate_, meter_->speed());
    // With lines half a point wide, a mark at 12.7 is drawn at 12.25.
    for (double x : SpectrogramScale::timeLines(area.width(), perSecond))
        xs.push_back(area.left() + centred(x));
    std::vector<double> ys;
    for (double y : SpectrogramScale::frequencyLines(area.height(), meter_->minimumFrequency(),
                                                     meter_->maximumFrequency(), sampleRate_))
        ys.push_back(area.top() + centred(y));
    return {std::move(xs), std::move(ys)};
}

void SpectrogramMeterGridLayer::draw(QPainter &painter)
{
    const QRectF area = bounds();
    const qreal width = lineWidth();
    painter.setPen(QPen(color(), width));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles the rectangle's edge, so insetting by half its width keeps the whole frame
    // inside the bounds.
    painter.drawRect(area.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    const auto [xs, ys] = drawnLines();
    for (double x : xs)
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    // Lines above or below the area are dropped here, while drawnLines still reports them.
    for (double y : ys)
        if (y >= area.top() && y <= area.bottom())
            painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
}
