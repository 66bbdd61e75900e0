/*
 * Paints the time and level lines with QPainter and leaves the border to the layer's own
 * properties. A brightness change and a new contents scale both end in `updateBorder`, which
 * renews the border and asks for a redraw. `draw` reads brightness, scale and axis afresh, so no
 * grid state is kept between draws.
 */
#include "meters/layers/history/HistoryGridLayer.h"

#include "foundation/observation/ZEPUserDefaults.h"
#include "meters/layers/history/HistoryAxis.h"
#include "meters/settings/DefaultsKey.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// More lines than pixels of any screen: a guard against a step of nothing.
constexpr int mostTimeLines = 4096;
} // namespace

HistoryGridLayer::HistoryGridLayer(const HistoryAxis &axis) : axis_(axis)
{
    brightnessObserver_ = ZEPUserDefaults::standardUserDefaults().addObserver(
        DefaultsKey::gridBrightness, [this](const QVariant &, const QVariant &) { updateBorder(); });
    updateBorder();
}

HistoryGridLayer::~HistoryGridLayer()
{
    // The callback captures `this`, so it must not outlive the layer.
    ZEPUserDefaults::standardUserDefaults().removeObserver(brightnessObserver_);
}

void HistoryGridLayer::setGridContentsScale(qreal scale)
{
    setContentsScale(scale);
    updateBorder();
}

QColor HistoryGridLayer::currentLineColor() const
{
    const double brightness = ZEPUserDefaults::standardUserDefaults().doubleForKey(DefaultsKey::gridBrightness);
    return lineColor(brightness, contentsScale() > 0 ? contentsScale() : 1);
}

void HistoryGridLayer::updateBorder()
{
    const qreal scale = contentsScale() > 0 ? contentsScale() : 1;
    setBorderWidth(1 / scale);
    setBorderColor(currentLineColor());
    setNeedsDisplay();
}

QColor HistoryGridLayer::lineColor(double brightness, qreal contentsScale)
{
    // At a scale of 1 a brightness of 0.7 gives a level of 0.5; at 2 it stays 0.7.
    const double level = std::clamp(contentsScale == 1 ? brightness / 1.4 : brightness, 0.0, 1.0);
    return QColor::fromRgbF(float(level), float(level), float(level));
}

void HistoryGridLayer::draw(QPainter &painter)
{
    if (!axis_.showsGrid())
        return;
    const double brightness = ZEPUserDefaults::standardUserDefaults().doubleForKey(DefaultsKey::gridBrightness);
    const qreal scale = contentsScale() > 0 ? contentsScale() : 1;
    painter.setPen(QPen(lineColor(brightness, scale), 1 / scale));
    const QRectF area = bounds();
    const double step = axis_.pointsPerSecond() * axis_.secondsPerTimeStep();
    // A step under one point, or one that is not a number, draws no time lines. A step of 250 on
    // an area ending at 600 puts x at 600, 350 and 100.
    if (step >= 1) {
        int lines = 0;
        for (double x = area.right(); x > 0 && lines < mostTimeLines; x -= step, ++lines) {
            // Half a device pixel past a whole point centres the pen on one pixel: at a scale of
            // 2, 350.7 becomes 350.25 and the line covers 350 to 350.5.
            const qreal at = std::trunc(x) + 0.5 / scale;
            painter.drawLine(QPointF(at, 0), QPointF(at, area.height()));
        }
    }
    for (const double position : axis_.gridPositions()) {
        const qreal at = std::trunc(area.height() * position) + 0.5 / scale;
        painter.drawLine(QPointF(0, at), QPointF(area.width(), at));
    }
}
