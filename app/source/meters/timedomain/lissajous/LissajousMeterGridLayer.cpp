/*
 * Draws the goniometer's grid and keeps it in step with one meter. setMeter subscribes to the
 * meter's settings: the grid switch hides or shows the layer, while zoom and autozoom ask for a
 * new drawing. draw then reads the zoom afresh, so no copy of it can go stale here.
 */
#include "meters/timedomain/lissajous/LissajousMeterGridLayer.h"

#include "meters/timedomain/lissajous/LissajousFigure.h"
#include "meters/timedomain/lissajous/LissajousMeter.h"

#include <QPainter>
#include <QPen>

namespace {

// The goniometer's grid stands out a little more than the others.
constexpr double lissajousGridLift = 0.1;

} // namespace

LissajousMeterGridLayer::LissajousMeterGridLayer() : GridLayer(lissajousGridLift) {}

LissajousMeterGridLayer::~LissajousMeterGridLayer() = default;

void LissajousMeterGridLayer::setMeter(LissajousMeter *meter)
{
    // The old meter's observations go before the pointer changes, so its later changes no longer
    // reach this layer.
    observations_.clear();
    meter_ = meter;
    if (meter_) {
        setHidden(!meter_->showGrid());
        observations_.observe(*meter_, LissajousMeter::Key::showGrid,
                              [this](const ZEPObservedChange &) { setHidden(meter_ && !meter_->showGrid()); });
        observations_.observe(*meter_, {LissajousMeter::Key::zoom, LissajousMeter::Key::autozoomEnabled},
                              [this](const ZEPObservedChange &) { setNeedsDisplay(); });
    }
    setNeedsDisplay();
}

void LissajousMeterGridLayer::draw(QPainter &painter)
{
    const QRectF area = bounds();
    QPen pen(color());
    pen.setWidthF(lineWidth());
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF middle = area.center();
    // An outline is centred on its radius, so half the pen lies outside it; pulling in by a whole
    // line width keeps the full-scale circle within the layer.
    const double inset = lineWidth();
    const std::vector<double> scales =
        meter_ ? LissajousFigure::gridCircleScales(meter_->zoom(), meter_->isAutozoomEnabled())
               : LissajousFigure::gridCircleScales(0, false);
    for (double scale : scales) {
        // In a layer 200 wide with a line width of 1, scale 1 gives a radius of 99 and scale 0.5
        // one of 49. A tiny layer can bring this to zero or below, and that circle is left out.
        const double radius = area.width() / 2 * scale - inset;
        if (radius > 0)
            painter.drawEllipse(middle, radius, radius);
    }
    painter.drawLine(area.bottomLeft(), area.topRight());
    painter.drawLine(area.topLeft(), area.bottomRight());
    painter.drawLine(QPointF(area.left(), middle.y()), QPointF(area.right(), middle.y()));
    painter.drawLine(QPointF(middle.x(), area.top()), QPointF(middle.x(), area.bottom()));
}
