/*
 * Keeps one bars layer placed inside the root layer of the meter's view. A change in the bars only
 * marks the root for layout, while a change of direction swaps the layer's transform first; the
 * frame is then computed in one place, when the root lays out its sublayers. Nothing is placed or
 * updated until createLayers has made the layer, so setMeter may run before it.
 */
#include "meters/level/bars/LevelMeterViewController.h"

#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterBarsLayer.h"
#include "ui/layers/ZEPLayerGeometry.h"
#include "ui/layers/ZEPLayerView.h"

#include <cmath>

REGISTER_METER_VIEW_CONTROLLER(LevelMeterViewController)

namespace {
// The stack stops this far short of each end of the view.
constexpr qreal endMargin = 16;
} // namespace

LevelMeterViewController::~LevelMeterViewController() = default;

LevelMeter *LevelMeterViewController::levelMeter() const noexcept
{
    return dynamic_cast<LevelMeter *>(meter());
}

void LevelMeterViewController::setMeter(Meter *meter)
{
    // The old meter's observations end before the base switches, so no callback meant for the old
    // meter runs against the new one.
    observations_.clear();
    MeterViewController::setMeter(meter);
    if (!meter)
        return;
    observations_.observe(*meter, LevelMeter::Key::bars, [this](const ZEPObservedChange &) {
        if (view() && view()->layer())
            view()->layer()->setNeedsLayout();
    });
    observations_.observe(*meter, LevelMeter::Key::vertical, [this](const ZEPObservedChange &) { applyOrientation(); });
}

void LevelMeterViewController::createLayers()
{
    if (!view() || !view()->layer())
        return;
    barsLayer_ = std::make_shared<LevelMeterBarsLayer>();
    barsLayer_->setMeter(levelMeter());
    view()->layer()->addSublayer(barsLayer_);
    applyOrientation();
}

void LevelMeterViewController::destroyLayers()
{
    // Only the meter is taken away; the layer object stays in barsLayer_ until createLayers
    // replaces it.
    if (barsLayer_)
        barsLayer_->setMeter(nullptr);
}

void LevelMeterViewController::updateWithDuration(double)
{
    if (barsLayer_)
        barsLayer_->updateBars();
}

// Vertical bars are horizontal bars turned a quarter counter-clockwise.
void LevelMeterViewController::applyOrientation()
{
    if (!barsLayer_)
        return;
    const LevelMeter *meter = levelMeter();
    // The plain QTransform is the identity, so going back to horizontal undoes the quarter turn.
    barsLayer_->setTransform(meter && meter->isVertical() ? ZEPLayerGeometry::quarterTurn(1) : QTransform());
    if (ZEPLayer *root = barsLayer_->superlayer())
        root->setNeedsLayout();
}

QRectF LevelMeterViewController::barsFrame(const QRectF &bounds, quint64 count, bool vertical) noexcept
{
    const double size = LevelMeter::sizeForNumberOfBars(count);
    const QPointF middle = bounds.center();
    if (vertical) {
        const double length = bounds.height() - 2 * endMargin;
        return {std::round(middle.x() - size / 2), std::round(middle.y() - length / 2), size, length};
    }
    const double length = bounds.width() - 2 * endMargin;
    // In a view 400 wide the length is 400 - 32 = 368 and x is 200 - 184 = 16. Only the origin is
    // rounded, not the size.
    return {std::round(middle.x() - length / 2), std::round(middle.y() - size / 2), length, size};
}

void LevelMeterViewController::layoutSublayersOfLayer(ZEPLayer *layer)
{
    const LevelMeter *meter = levelMeter();
    if (!barsLayer_ || !layer || !meter)
        return;
    barsLayer_->setFrame(barsFrame(layer->bounds(), meter->countOfBars(), meter->isVertical()));
}
