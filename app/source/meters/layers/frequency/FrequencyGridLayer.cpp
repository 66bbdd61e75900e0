/*
 * Turns the positions a caller's function gives into pixel-aligned vertical lines, adds evenly
 * spaced rows, and strokes both in the border's colour. drawnLines works the geometry out anew on
 * each call, so nothing derived from the bounds is kept. The grey follows the brightness default
 * through an observer held as long as the layer lives.
 */
#include "meters/layers/frequency/FrequencyGridLayer.h"

#include "meters/layers/frequency/FrequencyScale.h"
#include "meters/settings/DefaultsKey.h"

#include <QPainter>

#include <algorithm>

FrequencyGridLayer::FrequencyGridLayer()
{
    brightnessObserver_ = ZEPUserDefaults::standardUserDefaults().addObserver(
        DefaultsKey::gridBrightness, [this](const QVariant &, const QVariant &) { updateBorderColor(); });
    updateBorderColor();
}

FrequencyGridLayer::~FrequencyGridLayer()
{
    // The callback captures this, so it must be gone before the layer is.
    ZEPUserDefaults::standardUserDefaults().removeObserver(brightnessObserver_);
}

void FrequencyGridLayer::setLines(Lines lines)
{
    lines_ = std::move(lines);
    setNeedsDisplay();
}

void FrequencyGridLayer::setDisplayScale(double scale)
{
    // Zero, negative and NaN scales become 1. The scale is stored first because updateBorderColor
    // reads it.
    displayScale_ = scale > 0 ? scale : 1;
    setBorderWidth(1 / displayScale_);
    updateBorderColor();
}

QColor FrequencyGridLayer::gridColor(double brightness, double displayScale)
{
    // A brightness of 0.7 gives a level of 0.5 at scale 1 and stays 0.7 at scale 2.
    const double level = displayScale == 1.0 ? brightness / 1.4 : brightness;
    return QColor::fromRgbF(float(level), float(level), float(level));
}

void FrequencyGridLayer::updateBorderColor()
{
    setBorderColor(
        gridColor(ZEPUserDefaults::standardUserDefaults().doubleForKey(DefaultsKey::gridBrightness), displayScale_));
    setNeedsDisplay();
}

void FrequencyGridLayer::setRowDivisions(int divisions)
{
    rowDivisions_ = std::max(divisions, 1);
    setNeedsDisplay();
}

std::optional<std::pair<std::vector<double>, std::vector<double>>> FrequencyGridLayer::drawnLines() const
{
    const double width = bounds().width();
    const double height = bounds().height();
    const auto positions = lines_ ? lines_(width) : std::nullopt;
    // No value drops the rows too, while an empty vector still gets them.
    if (!positions)
        return std::nullopt;
    std::vector<double> xs;
    xs.reserve(positions->size());
    for (double position : *positions)
        xs.push_back(FrequencyScale::snapped(position * width, displayScale_));
    std::vector<double> ys;
    // Eight divisions of a 400 point height put rows just past 50, 100 and so on to 350; the edges
    // are left to the border.
    for (int row = 1; row < rowDivisions_; ++row)
        ys.push_back(FrequencyScale::snapped(row / double(rowDivisions_) * height, displayScale_));
    return std::pair{std::move(xs), std::move(ys)};
}

void FrequencyGridLayer::draw(QPainter &painter)
{
    const auto lines = drawnLines();
    if (!lines)
        return;
    painter.setPen(QPen(borderColor(), 1 / displayScale_));
    const QRectF area = bounds();
    // Positions are not clamped to 0 to 1, so lines beyond the plot are dropped here, with one
    // point of leeway.
    for (double x : lines->first)
        if (x >= area.left() - 1 && x <= area.right() + 1)
            painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    for (double y : lines->second)
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
}
